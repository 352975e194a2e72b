#pragma once

#include <QCoroTask>
#include <QString>
#include <memory>

#include "ViewModels/IKelmPanelViewModel.h"
#include "ViewModels/IMainViewModel.h"

class QWidget;

namespace KelmControl::Common {

// The one place that knows the concrete classes. Builds the long-lived
// services once, on the UI thread, and the per-unit objects on demand.
class CompositionRoot {
public:
    // Builds whatever of the object graph does not exist yet.
    static ViewModels::IMainViewModel* MainViewModel();
    // Absent when the unit cannot be set up (the monitor has no record of it).
    static QCoro::Task<std::shared_ptr<ViewModels::IKelmPanelViewModel>> CreateDevicePanelViewModel(
        QString name, QString id);
    // A new control panel for the view model, owned by the caller.
    static QWidget* CreateDevicePanelView(std::shared_ptr<ViewModels::IKelmPanelViewModel> viewModel);
};

}  // namespace KelmControl::Common
