#pragma once

#include <QCoroTask>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "MainPage/DeviceListBinding.h"
#include "MainPage/MainPageParts.h"
#include "Model/NetworkCondition.h"
#include "Platform/Event.h"
#include "ViewModels/IMainViewModel.h"

class QBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QAbstractButton;
class QScrollArea;

namespace KelmControl {

class LogView;
class OnAirLockSwitch;
class OpenPanelMemory;
class OverviewPanel;
class PanelShortcuts;
class PanelFlowLayout;
class SettingsPane;
class SplitView;
class StatusBarMessages;

// The application's only page: the unit list and the settings (SettingsPane)
// in a pane beside the stacked control panels, an error bar, the version line. It
// forwards the operator's actions to the main view model and mirrors its two
// lists; it holds no model logic. What it shows of the services it is given
// (MainPageParts).
class MainPage : public QWidget {
    Q_OBJECT
public:
    using PanelViewFactory = std::function<QWidget*(ViewModels::PanelViewModelPtr)>;

    // Settings-store keys of the pane state kept between runs.
    static inline const QString keyPaneOpen = QStringLiteral("paneOpen");

    // Throws when the parts hold no view model.
    explicit MainPage(MainPageParts parts, QWidget* parent = nullptr);
    ~MainPage() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    template <typename T>
    T* Element(const char* name) const;
    void ConnectElements();

    void Page_Loaded();
    void Page_Unloaded();
    void OnDeviceListChanged(void* sender, const ViewModels::DeviceItemList::ChangedArgs& e);
    void DisplayNumberOfDevices();
    void OnPanelListChanged(void* sender, const ViewModels::PanelViewModelList::ChangedArgs& e);
    void OnError(void* sender, const QString& message);
    void OnCondition(void* sender, const Model::NetworkCondition& condition);

    void buttonStatusBarClose_Click();
    void buttonSettings_Click();
    void CloseSettings();
    void buttonPanel_Click();
    void splitView_PaneClosing();
    void deviceCheckBox_Click(const ViewModels::DeviceItemPtr& item);
    void hyper_Click();
    void buttonAddUnit_Click();
    void buttonLog_Click();
    void deviceList_ContextMenu(const QPoint& position);

    // The shown panels in reading order.
    std::vector<QWidget*> ShownPanels() const;
    void SetOverview(bool on);
    // From a tile of the overview: the full panel, with the focus on it.
    void ShowPanel(const QString& id);
    void FindUnit(const QString& text);
    void StartFinding();

    void StorePaneState();
    void ShowDnssdProblem();
    void ShowOscConditions();
    void ShowReplacedSettings();
    void ArrangePane();
    void OrderPanelsForTab();
    // The on-air lock on the panels, the presets and the list's Remove.
    void ApplyOnAirLock(bool locked);
    void LockPanel(QWidget* view, bool locked);
    void AskToRemove(const ViewModels::DeviceItemPtr& item);

    const MainPageParts m_parts;
    ViewModels::IMainViewModel& m_viewModel;
    std::int32_t m_deviceCount = 0;
    bool m_settingsOpened = false;
    bool m_loaded = false;
    // The page resources: the item templates keyed "OpenPane" and "CompactPane".
    std::map<QString, DeviceItemTemplate> m_resources;
    Platform::SubscriptionId m_itemListSubscription = 0;
    Platform::SubscriptionId m_errorSubscription = 0;
    Platform::SubscriptionId m_conditionSubscription = 0;
    Platform::SubscriptionId m_panelListSubscription = 0;
    DeviceListBinding* m_deviceListBinding = nullptr;
    // Discovery's problems arise and end on Avahi's thread; the page looks
    // once a second while it is loaded.
    QTimer m_dnssdProblemTimer;
    StatusBarMessages* m_statusMessages = nullptr;
    SettingsPane* m_settingsPane = nullptr;
    LogView* m_logView = nullptr;
    QWidget* m_presetButton = nullptr;
    OnAirLockSwitch* m_onAirLock = nullptr;
    OverviewPanel* m_overview = nullptr;
    PanelShortcuts* m_panelShortcuts = nullptr;
    std::unique_ptr<OpenPanelMemory> m_openPanels;
    QAbstractButton* switchOverview = nullptr;
    QAbstractButton* switchBigTally = nullptr;
    QLineEdit* findUnit = nullptr;
    QScrollArea* panelScroll = nullptr;

    // Named elements of the markup.
    QWidget* markup = nullptr;
    SplitView* splitView = nullptr;
    QWidget* statusBar = nullptr;
    QLabel* statusText = nullptr;
    QLabel* textStatus = nullptr;
    QListView* deviceList = nullptr;
    QWidget* panelSettings = nullptr;
    QAbstractButton* hyperLarge = nullptr;
    QAbstractButton* hyperSmall = nullptr;
    QLabel* textVersion = nullptr;
    QWidget* devicePanels = nullptr;
    QLabel* textNoPanels = nullptr;
    PanelFlowLayout* devicePanelsLayout = nullptr;
    QBoxLayout* paneFooter = nullptr;
};

}  // namespace KelmControl
