#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "Platform/NetworkInterfaces.h"
#include "Services/PresetApplication.h"
#include "ViewModels/IKelmPanelViewModel.h"
#include "ViewModels/IMainViewModel.h"

class QWidget;

namespace KelmControl {

// What the status bar says about OSC while it lasts, each empty when fine:
// the port that could not be had, a client list that admits nobody.
struct OscConditionTexts {
    QString Listen;
    QString Clients;
};

// What the settings pane is given: the machine's interfaces, the command
// line's choices for the run, and how the services take new settings. A part
// left out: the machine's interfaces as the platform lists them, no choice
// on the command line, nothing to restart.
struct SettingsPaneParts {
    std::function<std::vector<Platform::NetworkInterface>()> Interfaces;
    // The interfaces given for this run instead of the setting; empty: none.
    std::function<QStringList()> InterfaceOverride;
    // The HTTP port given for this run instead of the setting.
    std::function<std::optional<int>()> HttpPortOverride;
    // Start, restart or stop OSC and the HTTP API as now stored; why they
    // cannot listen ("" when they can).
    std::function<QString()> ApplyOsc;
    std::function<QString()> ApplyHttp;
};

// What the main page is given by whoever builds it: the window's composition
// root, or a test with its fakes. Only the view model and the panel views are
// needed; a part left out shows nothing.
struct MainPageParts {
    // Outlives the page.
    ViewModels::IMainViewModel* ViewModel = nullptr;
    // A new control panel for the view model, owned by the page.
    std::function<QWidget*(ViewModels::PanelViewModelPtr)> PanelView;
    // The presets button over the units the function gives at the moment,
    // a child of `parent`.
    std::function<QWidget*(std::function<std::vector<Services::PresetUnit>()>, QWidget* parent)>
        PresetButton;
    // What keeps discovery from working; "" while it works. Asked once a
    // second while the page is shown.
    std::function<QString()> DnssdProblem;
    std::function<OscConditionTexts()> OscConditions;
    // Why the HTTP API cannot listen; "" when it can or is off.
    std::function<QString()> HttpCondition;
    SettingsPaneParts Settings;
};

}  // namespace KelmControl
