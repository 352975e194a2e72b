#include <QHBoxLayout>

#include "App/CompositionRoot.h"
#include "Services/ShowLogRecorder.h"
#include "View/AccessibleParts.h"
#include "View/KelmPanel.h"

namespace KelmControl {

QWidget* CompositionRoot::CreateDevicePanelView(
    std::shared_ptr<ViewModels::IKelmPanelViewModel> viewModel) {
    std::weak_ptr<ViewModels::IKelmPanelViewModel> weak = viewModel;
    auto* panel = new View::KelmPanel(std::move(viewModel), CompositionRoot::MainViewModel());
    // What is added to it is heard of when it shows.
    const View::AccessibleParts::QuietWhileBuilding quiet(panel);
    panel->FollowOutsideChanges(ShowLog().OnOutsideChange);
    // The presets button sits in the header, before the close button.
    if (auto* header = panel->findChild<QHBoxLayout*>(QStringLiteral("headerLayout"))) {
        auto* close = panel->findChild<QWidget*>(QStringLiteral("buttonClose"));
        const int at = close ? header->indexOf(close) : header->count();
        header->insertWidget(at, CreatePresetButton(
                                     [weak] {
                                         std::vector<Services::PresetUnit> units;
                                         if (const auto vm = weak.lock())
                                             units.push_back({vm->Name(), vm->Id()});
                                         return units;
                                     },
                                     true, panel));
    }
    return panel;
}

}  // namespace KelmControl
