#include "Common/CompositionRoot.h"
#include "View/KelmPanel.h"

namespace KelmControl::Common {

QWidget* CompositionRoot::CreateDevicePanelView(
    std::shared_ptr<ViewModels::IKelmPanelViewModel> viewModel) {
    return new View::KelmPanel(std::move(viewModel), CompositionRoot::MainViewModel());
}

}  // namespace KelmControl::Common
