#pragma once

#include <utility>

#include "App/CompositionRoot.h"
#include "MainPage/MainPage.h"

namespace KelmControl::Testing {

// What the window's composition root gives its main page, around the test's
// view model and with the test's panel views.
inline MainPageParts PagePartsWith(ViewModels::IMainViewModel& viewModel,
                                   MainPage::PanelViewFactory panels) {
    MainPageParts parts = CompositionRoot::PageParts(viewModel);
    parts.PanelView = std::move(panels);
    return parts;
}

}  // namespace KelmControl::Testing
