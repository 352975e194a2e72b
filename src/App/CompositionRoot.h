#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "MainPage/MainPageParts.h"
#include "Services/PresetApplication.h"
#include "ViewModels/IKelmPanelViewModel.h"
#include "ViewModels/IMainViewModel.h"

class QWidget;

namespace KelmControl::Services {
class Engine;
class OscService;
class ShowLogRecorder;
class UnitRegistry;
}  // namespace KelmControl::Services

namespace KelmControl {

// The one place that knows the concrete classes of the window: builds the
// engine (Services::Engine) and the main view model on it once, on the UI
// thread, and the per-unit objects on demand. The graph has one owner here
// and goes whole, last built, first destroyed.
class CompositionRoot {
public:
    // Interfaces for this run instead of the setting "multicastInterfaces"
    // (the command line's); empty: the setting. Call before MainViewModel.
    static void UseInterfaces(QStringList names);
    // The command line's interfaces; empty when the setting holds.
    static QStringList InterfaceOverride();
    // The interfaces the transport and discovery are limited to; empty: all.
    static QStringList MulticastInterfaces();

    // Builds whatever of the object graph does not exist yet.
    static ViewModels::IMainViewModel* MainViewModel();
    // The engine under the window: the connections, the change feed, OSC.
    static Services::Engine& Engine();
    // Absent when the unit cannot be set up (the monitor has no record of it).
    static QCoro::Task<std::shared_ptr<ViewModels::IKelmPanelViewModel>> CreateDevicePanelViewModel(
        QString name, QString id);
    // A new control panel for the view model, owned by the caller.
    static QWidget* CreateDevicePanelView(
        std::shared_ptr<ViewModels::IKelmPanelViewModel> viewModel);
    // The process's one connection per unit, shared by the panels and OSC.
    static Services::UnitRegistry& Units();
    // The OSC service; started from the settings when the graph is built.
    static Services::OscService& Osc();
    // Starts, restarts or stops OSC as the stored settings say; the reason
    // when it could not start (it then tries again every second).
    static QString ApplyOscSettings();
    // What the status bar says about OSC while it lasts. Nothing is built to answer.
    using OscConditionTexts = KelmControl::OscConditionTexts;
    static OscConditionTexts OscConditions();

    // The HTTP API on `port` for this run, whatever the settings say (none:
    // as they say). Call before MainViewModel.
    static void UseHttpPort(std::optional<int> port);
    // The command line's --http-port, when it gave one.
    static std::optional<int> HttpPortOverride();
    // Starts, restarts or stops the API as the settings (and the command line)
    // say; the reason when its port cannot be had. A running server whose
    // settings did not change keeps its clients.
    static QString ApplyHttpSettings();
    // What the status bar says while the API's port cannot be had; empty when fine.
    static QString HttpCondition();

    // A presets button: apply a preset to the units `units` gives at the
    // moment, and, with `offersSave`, save the first one's settings. The
    // results are shown per unit in a message box over `parent`.
    static QWidget* CreatePresetButton(std::function<std::vector<Services::PresetUnit>()> units,
                                       bool offersSave, QWidget* parent);

    // What the window's main page is given: its panels, presets button and
    // conditions, around `viewModel`.
    static MainPageParts PageParts(ViewModels::IMainViewModel& viewModel);
    // What the settings pane is given: the machine's interfaces, the command
    // line's choices and the services' restarts.
    static SettingsPaneParts SettingsParts();
    // The window's main page on the main view model, which it builds first
    // (the frame's activator of the page).
    static QWidget* CreateMainPage();

    // At the end of the run, on the UI thread, with the event loop left and
    // the page gone: closes the panels, stops discovery and the transport,
    // waits for their threads, and destroys the services in the reverse order
    // of building. A later read of MainViewModel builds a new graph.
    static void Shutdown();

    // The show log's recorder: logs the window's changes, and tells the
    // panels of those made elsewhere.
    static Services::ShowLogRecorder& ShowLog();
};

}  // namespace KelmControl
