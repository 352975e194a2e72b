#pragma once

#include <QCoroTask>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "MainPage/DeviceListBinding.h"
#include "MainPage/InterfaceChoice.h"
#include "View/OscSettingsBox.h"
#include "Model/NetworkCondition.h"
#include "Platform/Event.h"
#include "ViewModels/IMainViewModel.h"

class QBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QAbstractButton;

namespace KelmControl {

class PanelFlowLayout;
class SplitView;
class StatusBarMessages;

// The application's only page: the unit list and the multicast settings in a
// pane beside the stacked control panels, an error bar, the version line. It
// forwards the operator's actions to the main view model and mirrors its two
// lists; it holds no model logic.
class MainPage : public QWidget {
    Q_OBJECT
public:
    using ViewModelSource = std::function<ViewModels::IMainViewModel*()>;
    using PanelViewFactory = std::function<QWidget*(ViewModels::PanelViewModelPtr)>;

    // Settings-store keys of the pane state kept between runs.
    static inline const QString keyPaneOpen = QStringLiteral("paneOpen");

    // Where pages built without arguments (by the frame, through the type
    // information) get their view model and panels; the composition root's
    // unless set. Null functions restore the composition root.
    static void UseViewModel(ViewModelSource source, PanelViewFactory panelFactory);
    // Where pages ask what keeps discovery from working ("" while it works);
    // Platform::CurrentDnssdProblem unless set. A null function restores it.
    static void UseDnssdProblemSource(std::function<QString()> source);
    // Where pages list the machine's interfaces; Platform::ListNetworkInterfaces
    // unless set. A null function restores it.
    static void UseInterfaceSource(std::function<std::vector<Platform::NetworkInterface>()> source);

    explicit MainPage(QWidget* parent = nullptr);
    MainPage(ViewModels::IMainViewModel& viewModel, PanelViewFactory panelFactory,
             QWidget* parent = nullptr);
    ~MainPage() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    template <typename T>
    T* Element(const char* name) const;
    void ConnectElements();
    // Most starts never open the settings: their markup is loaded on first need.
    void LoadSettingsPane();

    void Page_Loaded();
    void Page_Unloaded();
    void OnDeviceListChanged(void* sender, const ViewModels::DeviceItemList::ChangedArgs& e);
    void DisplayNumberOfDevices();
    void OnPanelListChanged(void* sender, const ViewModels::PanelViewModelList::ChangedArgs& e);
    void OnError(void* sender, const QString& message);
    void OnCondition(void* sender, const Model::NetworkCondition& condition);

    void buttonStatusBarClose_Click();
    void buttonSettings_Click();
    void buttonPanel_Click();
    void splitView_PaneClosing();
    void deviceCheckBox_Click(const ViewModels::DeviceItemPtr& item);
    void buttonOk_Click();
    void buttonCancel_Click();
    void hyper_Click();
    void buttonAddUnit_Click();
    void deviceList_ContextMenu(const QPoint& position);

    QCoro::Task<> ApplyMulticastSettings();
    void ShowStoredMulticastSettings();
    void ShowInterfaces();
    // Shows why the box next to the label refused its input; "" hides it.
    void ShowRefusal(QLabel* label, const QString& reason);
    void StorePaneState();
    void ShowDnssdProblem();
    void ShowReplacedSettings();
    void ArrangePane();
    void OrderPanelsForTab();

    ViewModels::IMainViewModel& m_viewModel;
    PanelViewFactory m_panelFactory;
    std::int32_t m_deviceCount = 0;
    bool m_settingsOpened = false;
    bool m_loaded = false;
    bool m_applying = false;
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
    std::unique_ptr<InterfaceChoice> m_interfaceChoice;
    View::OscSettingsBox* m_oscSettings = nullptr;
    QWidget* m_presetButton = nullptr;

    // Named elements of the markup.
    QWidget* markup = nullptr;
    SplitView* splitView = nullptr;
    QWidget* statusBar = nullptr;
    QLabel* statusText = nullptr;
    QLabel* textStatus = nullptr;
    QListView* deviceList = nullptr;
    QWidget* panelSettings = nullptr;
    QLineEdit* textMulticastIp = nullptr;
    QLineEdit* textMulticastPort = nullptr;
    QLabel* textMulticastIpError = nullptr;
    QLabel* textMulticastPortError = nullptr;
    QListWidget* listInterfaces = nullptr;
    QLabel* textInterfacesHint = nullptr;
    QAbstractButton* hyperLarge = nullptr;
    QAbstractButton* hyperSmall = nullptr;
    QLabel* textVersion = nullptr;
    QWidget* devicePanels = nullptr;
    QLabel* textNoPanels = nullptr;
    PanelFlowLayout* devicePanelsLayout = nullptr;
    QBoxLayout* paneFooter = nullptr;
};

}  // namespace KelmControl
