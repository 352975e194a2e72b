#include "MainPage/MainPage.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QHash>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QStackedWidget>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "Common/Settings.h"
#include "MainPage/AddUnitDialog.h"
#include "MainPage/LogView.h"
#include "MainPage/OnAirLockSwitch.h"
#include "MainPage/OpenPanelMemory.h"
#include "MainPage/OverviewPanel.h"
#include "MainPage/OverviewTile.h"
#include "MainPage/PanelFlowLayout.h"
#include "MainPage/PanelShortcuts.h"
#include "MainPage/SettingsPane.h"
#include "MainPage/SplitView.h"
#include "MainPage/StatusBarMessages.h"
#include "Platform/CompositeFormat.h"
#include "Platform/DisplayText.h"
#include "Platform/PackageIdentity.h"
#include "Platform/ResourceLoader.h"
#include "Services/ShowLogFiles.h"
#include "View/FocusRing.h"
#include "View/KelmPanel.h"
#include "View/MarkupLoader.h"

namespace KelmControl {

using Common::Settings;
using Platform::CollectionChangedAction;
using ViewModels::IMainViewModel;

namespace {

IMainViewModel& Required(IMainViewModel* viewModel) {
    if (!viewModel) throw std::runtime_error("MainPage: no main view model");
    return *viewModel;
}

constexpr int DNSSD_PROBLEM_CHECK_MS = 1000;
constexpr qsizetype SHOWN_SETTING_LENGTH = 60;

// The condition of discovery, which the page asks for itself.
const QString DNSSD_CONDITION = QStringLiteral("dnssd");
// OSC's: the port it could not have, a client list that admits nobody.
const QString OSC_LISTEN_CONDITION = QStringLiteral("osc-listen");
const QString HTTP_LISTEN_CONDITION = QStringLiteral("http-listen");
const QString OSC_CLIENTS_CONDITION = QStringLiteral("osc-clients");

QString Text(const char* key) {
    return Platform::ResourceLoader::GetString(QString::fromLatin1(key));
}

// Shown once a condition has ended, by condition key; none: the line just goes.
QString RestoredText(const QString& key) {
    if (key == QLatin1String("socket")) return Text("SocketRestoredText");
    if (key == QLatin1String("silence")) return Text("SilenceRestoredText");
    if (key == DNSSD_CONDITION) return Text("DnssdRestoredText");
    if (key == OSC_LISTEN_CONDITION) return Text("OscListeningText");
    return {};
}

// A stored value as the operator may see it: whatever the file held, short.
QString ShownSetting(const QString& stored) {
    QString text = Platform::VisibleText(stored);
    if (text.size() > SHOWN_SETTING_LENGTH) text = text.left(SHOWN_SETTING_LENGTH) + u'…';
    return text;
}

QString SettingName(const QString& key) {
    if (key == Settings::keyMulticastIp) return Text("MulticastIpLabel");
    if (key == Settings::keyMulticastPort) return Text("MulticastPortLabel");
    if (key == Settings::keyMulticastInterfaces) return Text("InterfacesLabel");
    return key;
}

QStringList NameAndVersion() {
    const auto version = Platform::PackageIdentity::Version();
    return {Platform::PackageIdentity::DisplayName(), QString::number(version.Major),
            QString::number(version.Minor), QString::number(version.Build),
            QString::number(version.Revision)};
}

}  // namespace

MainPage::MainPage(MainPageParts parts, QWidget* parent)
    : QWidget(parent), m_parts(std::move(parts)), m_viewModel(Required(m_parts.ViewModel)) {
    m_resources.emplace(QStringLiteral("OpenPane"), DeviceItemTemplate{true});
    m_resources.emplace(QStringLiteral("CompactPane"), DeviceItemTemplate{false});

    ConnectElements();

    m_itemListSubscription = m_viewModel.ItemList().CollectionChanged.Subscribe(
        [this](void* sender, const ViewModels::DeviceItemList::ChangedArgs& e) {
            OnDeviceListChanged(sender, e);
        });
    m_errorSubscription = m_viewModel.OnError().Subscribe(
        [this](void* sender, const QString& message) { OnError(sender, message); });
    m_conditionSubscription = m_viewModel.OnCondition().Subscribe(
        [this](void* sender, const Model::NetworkCondition& condition) {
            OnCondition(sender, condition);
        });

    m_dnssdProblemTimer.setInterval(DNSSD_PROBLEM_CHECK_MS);
    connect(&m_dnssdProblemTimer, &QTimer::timeout, this, &MainPage::ShowDnssdProblem);
    connect(&m_dnssdProblemTimer, &QTimer::timeout, this, &MainPage::ShowOscConditions);

    const auto paneOpen = Settings::Store()->Get(keyPaneOpen);
    // The settings file keeps no types: a Boolean read back is text.
    if (paneOpen && paneOpen->toString() == QLatin1String("false")) {
        splitView->SetIsPaneOpen(false);
    }
}

MainPage::~MainPage() {
    if (m_loaded) {
        m_loaded = false;
        Page_Unloaded();
    }
    m_viewModel.ItemList().CollectionChanged.Unsubscribe(m_itemListSubscription);
    m_viewModel.OnError().Unsubscribe(m_errorSubscription);
    m_viewModel.OnCondition().Unsubscribe(m_conditionSubscription);
}

template <typename T>
T* MainPage::Element(const char* name) const {
    T* element = markup->findChild<T*>(QString::fromLatin1(name));
    if (!element) {
        throw std::runtime_error(std::string("MainPage markup has no element ") + name);
    }
    return element;
}

void MainPage::ConnectElements() {
    markup = View::MarkupLoader::LoadMarkup(QStringLiteral("MainPage"), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(markup);

    splitView = new SplitView(Element<QWidget>("pane"), this);
    statusBar = Element<QWidget>("statusBar");
    statusText = Element<QLabel>("statusText");
    textStatus = Element<QLabel>("textStatus");
    deviceList = Element<QListView>("deviceList");
    panelSettings = Element<QWidget>("panelSettings");
    hyperLarge = Element<QAbstractButton>("hyperLarge");
    hyperSmall = Element<QAbstractButton>("hyperSmall");
    textVersion = Element<QLabel>("textVersion");
    textNoPanels = Element<QLabel>("textNoPanels");
    devicePanels = Element<QWidget>("devicePanels");
    paneFooter = markup->findChild<QBoxLayout*>(QStringLiteral("paneFooter"));
    if (!paneFooter) throw std::runtime_error("MainPage markup: no pane footer");
    // A preset for every open panel's unit at once (the ticked ones).
    if (m_parts.PresetButton) {
        m_presetButton = m_parts.PresetButton(
            [this] {
                std::vector<Services::PresetUnit> units;
                const auto& panels = m_viewModel.PanelList();
                for (int i = 0; i < panels.Count(); ++i)
                    units.push_back({panels[i]->Name(), panels[i]->Id()});
                return units;
            },
            this);
        paneFooter->addWidget(m_presetButton);
    }
    m_onAirLock = new OnAirLockSwitch(
        Element<QAbstractButton>("switchOnAirLock"),
        [this](bool locked) { ApplyOnAirLock(locked); }, this);
    if (m_presetButton) m_presetButton->setEnabled(!m_onAirLock->IsOn());
    // Panels flow into rows: the markup's layout gives the margins and the gap.
    QLayout* markupLayout = devicePanels->layout();
    if (!markupLayout) throw std::runtime_error("MainPage markup: devicePanels has no layout");
    const QMargins panelMargins = markupLayout->contentsMargins();
    const int panelGap = markupLayout->spacing();
    delete markupLayout;
    devicePanelsLayout = new PanelFlowLayout(devicePanels);
    devicePanelsLayout->setContentsMargins(panelMargins);
    devicePanelsLayout->setSpacing(panelGap);

    auto* conditionsLayout =
        markup->findChild<QBoxLayout*>(QStringLiteral("statusConditionsLayout"));
    if (!conditionsLayout) throw std::runtime_error("MainPage markup: no status conditions layout");
    m_statusMessages =
        new StatusBarMessages(statusBar, Element<QWidget>("statusConditions"), conditionsLayout,
                              Element<QWidget>("statusMessage"), statusText, this);
    panelSettings->setVisible(false);
    hyperSmall->setVisible(false);
    // Apply and Cancel go back to the list; the pane keeps its width.
    m_settingsPane = new SettingsPane(
        panelSettings, m_viewModel, m_parts.Settings, [this] { CloseSettings(); }, this);

    m_deviceListBinding = new DeviceListBinding(
        deviceList, [this](const ViewModels::DeviceItemPtr& item) { deviceCheckBox_Click(item); },
        this);
    m_deviceListBinding->SetItemTemplate(m_resources.at(QStringLiteral("OpenPane")));
    splitView->PaneClosing.Subscribe(
        [this](void*, const Platform::EventArgs&) { splitView_PaneClosing(); });

    connect(Element<QAbstractButton>("buttonStatusBarClose"), &QAbstractButton::clicked, this,
            &MainPage::buttonStatusBarClose_Click);
    connect(Element<QAbstractButton>("buttonSettings"), &QAbstractButton::clicked, this,
            &MainPage::buttonSettings_Click);
    connect(Element<QAbstractButton>("buttonPanel"), &QAbstractButton::clicked, this,
            &MainPage::buttonPanel_Click);
    connect(hyperLarge, &QAbstractButton::clicked, this, &MainPage::hyper_Click);
    connect(Element<QAbstractButton>("buttonAddUnit"), &QAbstractButton::clicked, this,
            &MainPage::buttonAddUnit_Click);
    connect(Element<QAbstractButton>("buttonLog"), &QAbstractButton::clicked, this,
            &MainPage::buttonLog_Click);
    auto* logShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    connect(logShortcut, &QShortcut::activated, this, &MainPage::buttonLog_Click);
    deviceList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(deviceList, &QWidget::customContextMenuRequested, this,
            &MainPage::deviceList_ContextMenu);
    connect(hyperSmall, &QAbstractButton::clicked, this, &MainPage::hyper_Click);

    // The overview takes the panels' place while it is on.
    panelScroll = Element<QScrollArea>("panelScroll");
    auto* panelsOrOverview = new QStackedWidget(panelScroll->parentWidget());
    panelsOrOverview->setObjectName(QStringLiteral("panelsOrOverview"));
    delete panelScroll->parentWidget()->layout()->replaceWidget(panelScroll, panelsOrOverview);
    m_overview = new OverviewPanel(m_viewModel.PanelList(), panelsOrOverview);
    panelsOrOverview->addWidget(panelScroll);
    panelsOrOverview->addWidget(m_overview);
    connect(m_overview, &OverviewPanel::PanelRequested, this, &MainPage::ShowPanel);
    switchOverview = Element<QAbstractButton>("switchOverview");
    switchOverview->setCheckable(true);
    connect(switchOverview, &QAbstractButton::toggled, this, &MainPage::SetOverview);
    auto* overviewShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), this);
    overviewShortcut->setObjectName(QStringLiteral("overviewShortcut"));
    connect(overviewShortcut, &QShortcut::activated, switchOverview, &QAbstractButton::click);
    switchBigTally = Element<QAbstractButton>("switchBigTally");
    switchBigTally->setCheckable(true);
    connect(switchBigTally, &QAbstractButton::toggled, this, [this](bool big) {
        m_overview->SetBig(big);
        if (big && !switchOverview->isChecked()) switchOverview->setChecked(true);
    });

    m_panelShortcuts = new PanelShortcuts(
        this, [this] { return ShownPanels(); },
        [this](QWidget* panel) { panelScroll->ensureWidgetVisible(panel, 0, 0); });
    findUnit = Element<QLineEdit>("findUnit");
    connect(findUnit, &QLineEdit::textChanged, this, &MainPage::FindUnit);
    connect(findUnit, &QLineEdit::returnPressed, deviceList, [this] { deviceList->setFocus(); });
    auto* findShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    findShortcut->setObjectName(QStringLiteral("findUnitShortcut"));
    connect(findShortcut, &QShortcut::activated, this, &MainPage::StartFinding);
    new View::FocusRing(this);
    m_openPanels = std::make_unique<OpenPanelMemory>(
        m_viewModel.ItemList(), m_viewModel.PanelList(),
        [this](const ViewModels::DeviceItemPtr& item) { deviceCheckBox_Click(item); });
}

void MainPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window coming back from being minimised is still loaded.
    if (event->spontaneous() || m_loaded) return;
    m_loaded = true;
    Page_Loaded();
}

void MainPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous() || !m_loaded) return;
    m_loaded = false;
    Page_Unloaded();
}

void MainPage::Page_Loaded() {
    m_settingsPane->ShowStored();
    DisplayNumberOfDevices();
    textVersion->setText(
        Platform::FormatComposite(QStringLiteral("{0} v{1}.{2}.{3}.{4}"), NameAndVersion()));
    m_deviceListBinding->SetItemsSource(&m_viewModel.ItemList());
    m_panelListSubscription = m_viewModel.PanelList().CollectionChanged.Subscribe(
        [this](void* sender, const ViewModels::PanelViewModelList::ChangedArgs& e) {
            OnPanelListChanged(sender, e);
        });
    m_viewModel.Activate();
    m_openPanels->Start();
    ShowReplacedSettings();
    ShowDnssdProblem();
    ShowOscConditions();
    m_dnssdProblemTimer.start();
}

void MainPage::Page_Unloaded() {
    m_dnssdProblemTimer.stop();
    // Before the panels close on quitting: they stay remembered.
    m_openPanels->Stop();
    m_viewModel.Deactivate();
    m_deviceListBinding->SetItemsSource(nullptr);
    m_viewModel.PanelList().CollectionChanged.Unsubscribe(m_panelListSubscription);
}

void MainPage::OnDeviceListChanged(void* sender, const ViewModels::DeviceItemList::ChangedArgs&) {
    m_deviceCount = static_cast<ViewModels::DeviceItemList*>(sender)->Count();
    if (!m_settingsOpened) DisplayNumberOfDevices();
}

void MainPage::DisplayNumberOfDevices() {
    // With nothing in the list, ticking is no advice: say how units get there.
    const char* hint = m_deviceCount == 0 ? "NoUnitsHelpText" : "NoPanelsText";
    if (textNoPanels->property("shownKey").toByteArray() != hint) {
        textNoPanels->setProperty("shownKey", QByteArray(hint));
        textNoPanels->setText(Text(hint));
    }
    if (m_deviceCount == 0) {
        textStatus->setText(Text("No devices"));
    } else {
        textStatus->setText(
            Platform::FormatComposite(Text("X devices"), {QString::number(m_deviceCount)}));
    }
}

void MainPage::OnPanelListChanged(void*, const ViewModels::PanelViewModelList::ChangedArgs& e) {
    switch (e.Action) {
        case CollectionChangedAction::Add: {
            if (e.NewItems.empty()) return;
            QWidget* view = m_parts.PanelView ? m_parts.PanelView(e.NewItems.front()) : nullptr;
            if (!view) return;
            if (view->objectName().isEmpty()) view->setObjectName(e.NewItems.front()->Id());
            const int index = std::clamp(e.NewStartingIndex, 0, devicePanelsLayout->count());
            devicePanelsLayout->insertWidget(index, view);
            view->show();
            LockPanel(view, m_onAirLock->IsOn());
            OrderPanelsForTab();
            textNoPanels->hide();
            break;
        }
        case CollectionChangedAction::Remove: {
            if (e.OldStartingIndex < 0 || e.OldStartingIndex >= devicePanelsLayout->count()) return;
            QLayoutItem* item = devicePanelsLayout->takeAt(e.OldStartingIndex);
            if (QWidget* view = item->widget()) {
                // The panel's own close button may be what is being handled.
                view->hide();
                view->deleteLater();
            }
            delete item;
            textNoPanels->setVisible(devicePanelsLayout->count() == 0);
            break;
        }
        case CollectionChangedAction::Replace:
        case CollectionChangedAction::Move:
        case CollectionChangedAction::Reset:
            break;
    }
}

void MainPage::OnError(void*, const QString& message) { m_statusMessages->ShowMessage(message); }

void MainPage::OnCondition(void*, const Model::NetworkCondition& condition) {
    m_statusMessages->SetCondition(condition.Key, condition.Text, RestoredText(condition.Key));
}

void MainPage::ShowOscConditions() {
    const auto texts = m_parts.OscConditions ? m_parts.OscConditions() : OscConditionTexts{};
    m_statusMessages->SetCondition(OSC_LISTEN_CONDITION, texts.Listen,
                                   RestoredText(OSC_LISTEN_CONDITION));
    m_statusMessages->SetCondition(OSC_CLIENTS_CONDITION, texts.Clients);
    m_statusMessages->SetCondition(HTTP_LISTEN_CONDITION,
                                   m_parts.HttpCondition ? m_parts.HttpCondition() : QString());
}

void MainPage::ShowDnssdProblem() {
    m_statusMessages->SetCondition(DNSSD_CONDITION,
                                   m_parts.DnssdProblem ? m_parts.DnssdProblem() : QString(),
                                   RestoredText(DNSSD_CONDITION));
}

// Told once per run: the settings hand each replacement out only once.
void MainPage::ShowReplacedSettings() {
    QStringList lines;
    for (const auto& replacement : Settings::TakeReplacements()) {
        lines << Platform::FormatComposite(
            Text("SettingReplacedText"),
            {SettingName(replacement.Key), ShownSetting(replacement.Stored),
             replacement.Replacement.isEmpty() ? Text("AllInterfacesText")
                                               : replacement.Replacement});
    }
    if (!lines.isEmpty()) OnError(this, lines.join(u'\n'));
}

void MainPage::buttonStatusBarClose_Click() { m_statusMessages->DismissMessage(); }

void MainPage::buttonSettings_Click() {
    // A compact pane has no room for the settings: open it first.
    if (!splitView->IsPaneOpen()) buttonPanel_Click();
    if (m_settingsOpened) {
        CloseSettings();
        return;
    }
    m_settingsOpened = true;
    textStatus->setText(Text("SettingsText"));
    deviceList->setVisible(false);
    findUnit->setVisible(false);
    m_settingsPane->Load(deviceList, Element<QWidget>("buttonSettings"), m_presetButton);
    panelSettings->setVisible(true);
    m_settingsPane->Open();
}

void MainPage::CloseSettings() {
    m_settingsOpened = false;
    m_settingsPane->Reset();
    DisplayNumberOfDevices();
    deviceList->setVisible(true);
    findUnit->setVisible(splitView->IsPaneOpen());
    panelSettings->setVisible(false);
}

void MainPage::buttonPanel_Click() {
    splitView->SetIsPaneOpen(!splitView->IsPaneOpen());
    if (splitView->IsPaneOpen()) {
        m_deviceListBinding->SetItemTemplate(m_resources.at(QStringLiteral("OpenPane")));
        textStatus->setVisible(true);
        hyperLarge->setVisible(true);
        hyperSmall->setVisible(false);
        findUnit->setVisible(!m_settingsOpened);
        ArrangePane();
        StorePaneState();
    }
}

void MainPage::splitView_PaneClosing() {
    m_deviceListBinding->SetItemTemplate(m_resources.at(QStringLiteral("CompactPane")));
    textStatus->setVisible(false);
    hyperLarge->setVisible(false);
    hyperSmall->setVisible(true);
    ArrangePane();

    m_settingsOpened = false;
    deviceList->setVisible(true);
    // A compact pane is one button wide: finding opens it first.
    findUnit->setVisible(false);
    panelSettings->setVisible(false);

    m_settingsPane->Reset();
    DisplayNumberOfDevices();
    StorePaneState();
}

void MainPage::deviceCheckBox_Click(const ViewModels::DeviceItemPtr& item) {
    if (item) m_viewModel.OnDeviceSelection(item);
}

void MainPage::hyper_Click() {
    QMessageBox::about(this, Text("AboutText"),
                       Platform::FormatComposite(Text("AboutBody"), NameAndVersion()));
}

void MainPage::buttonAddUnit_Click() {
    auto* dialog = new AddUnitDialog(
        [this](const QString& address, const QString& name) {
            return m_viewModel.AddUnitByAddress(address, name);
        },
        this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// The show log in a window of its own, made when first asked for.
void MainPage::buttonLog_Click() {
    if (!m_logView) m_logView = new LogView(Services::ShowLogFiles::DefaultFolder(), this);
    m_logView->show();
    m_logView->raise();
    m_logView->activateWindow();
}

// Adding is offered anywhere in the list; removing on an entry added by address.
void MainPage::deviceList_ContextMenu(const QPoint& position) {
    auto* menu = new QMenu(deviceList);
    menu->setObjectName(QStringLiteral("deviceListMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QModelIndex index = deviceList->indexAt(position);
    if (index.isValid() && index.data(DeviceListModel::AddedByHandRole).toBool()) {
        const ViewModels::DeviceItemPtr item = m_deviceListBinding->ItemAt(index.row());
        QAction* remove =
            menu->addAction(Text("RemoveUnitText"), this, [this, item] { AskToRemove(item); });
        remove->setEnabled(!m_onAirLock->IsOn());
    }
    menu->addAction(Text("AddUnitText"), this, &MainPage::buttonAddUnit_Click);
    menu->popup(deviceList->viewport()->mapToGlobal(position));
}

// A new panel joins the end of the focus chain; Tab goes through the panels
// in the order they are shown, each with its controls.
void MainPage::OrderPanelsForTab() {
    // One walk of the window's focus chain, each control put with its panel:
    // a walk per panel made opening many panels quadratic.
    QHash<const QWidget*, int> panelIndex;
    for (int i = 0; i < devicePanelsLayout->count(); ++i) {
        if (QWidget* panel = devicePanelsLayout->itemAt(i)->widget()) panelIndex.insert(panel, i);
    }
    if (panelIndex.isEmpty()) return;
    struct Control {
        QWidget* widget;
        int position;  // in the walk
    };
    const auto panels = static_cast<std::size_t>(devicePanelsLayout->count());
    std::vector<std::vector<Control>> controls(panels);
    std::vector<int> panelPosition(panels, 0);
    int position = 0;
    QWidget* w = devicePanels;
    do {
        const auto own = panelIndex.constFind(w);
        if (own != panelIndex.constEnd()) {
            panelPosition[static_cast<std::size_t>(*own)] = position;
        } else if (w->focusPolicy() & Qt::TabFocus) {
            for (const QWidget* p = w->parentWidget(); p && p != devicePanels;
                 p = p->parentWidget()) {
                const auto found = panelIndex.constFind(p);
                if (found == panelIndex.constEnd()) continue;
                controls[static_cast<std::size_t>(*found)].push_back({w, position});
                break;
            }
        }
        ++position;
        w = w->nextInFocusChain();
    } while (w && w != devicePanels);
    // Each panel's own controls in the order its focus chain has them, from
    // the panel on.
    const int length = position;
    std::vector<QWidget*> sequence;
    for (std::size_t i = 0; i < panels; ++i) {
        auto& own = controls[i];
        const int from = panelPosition[i];
        const auto after = [from, length](const Control& c) {
            return (c.position - from + length) % length;
        };
        std::stable_sort(own.begin(), own.end(), [&after](const Control& a, const Control& b) {
            return after(a) < after(b);
        });
        for (const Control& control : own) sequence.push_back(control.widget);
    }
    // Controls already in order are left alone: a new panel moves its own.
    for (std::size_t i = 1; i < sequence.size(); ++i) {
        if (sequence[i - 1]->nextInFocusChain() != sequence[i])
            QWidget::setTabOrder(sequence[i - 1], sequence[i]);
    }
}

// A compact pane is one button wide: the footer stacks, the version line goes.
void MainPage::ArrangePane() {
    const bool open = splitView->IsPaneOpen();
    textVersion->setVisible(open);
    paneFooter->setDirection(open ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

// Removing an entry closes its panel too: asked first, naming the unit.
void MainPage::AskToRemove(const ViewModels::DeviceItemPtr& item) {
    if (!item) return;
    const bool open = static_cast<bool>(m_viewModel.PanelList().Find(
        [&item](const ViewModels::PanelViewModelPtr& panel) { return panel->Id() == item->Id(); }));
    auto* question =
        new QMessageBox(QMessageBox::Question, Text("RemoveUnitText"),
                        Platform::FormatComposite(
                            Text(open ? "RemoveOpenUnitQuestionText" : "RemoveUnitQuestionText"),
                            {Platform::VisibleText(item->Name())}),
                        QMessageBox::Cancel, this);
    question->setObjectName(QStringLiteral("removeUnitQuestion"));
    // The name comes from the network or the operator's typing.
    question->setTextFormat(Qt::PlainText);
    QAbstractButton* remove =
        question->addButton(Text("RemoveUnitConfirm"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("removeUnitConfirm"));
    question->setDefaultButton(QMessageBox::Cancel);
    question->setAttribute(Qt::WA_DeleteOnClose);
    connect(question, &QMessageBox::buttonClicked, this,
            [this, item, remove](QAbstractButton* clicked) {
                // The lock may have come on while the question was open.
                if (clicked == remove && !m_onAirLock->IsOn())
                    m_viewModel.RemoveUnitAddedByHand(item);
            });
    question->open();
}

void MainPage::ApplyOnAirLock(bool locked) {
    if (m_presetButton) m_presetButton->setEnabled(!locked);
    for (int i = 0; i < devicePanelsLayout->count(); ++i)
        LockPanel(devicePanelsLayout->itemAt(i)->widget(), locked);
}

void MainPage::LockPanel(QWidget* view, bool locked) {
    if (auto* panel = qobject_cast<View::KelmPanel*>(view)) panel->SetLocked(locked);
}

std::vector<QWidget*> MainPage::ShownPanels() const {
    std::vector<QWidget*> panels;
    for (int i = 0; i < devicePanelsLayout->count(); ++i) {
        QWidget* panel = devicePanelsLayout->itemAt(i)->widget();
        if (panel && !panel->isHidden()) panels.push_back(panel);
    }
    return panels;
}

void MainPage::SetOverview(bool on) {
    if (!on && switchBigTally->isChecked()) switchBigTally->setChecked(false);
    qobject_cast<QStackedWidget*>(m_overview->parentWidget())
        ->setCurrentWidget(on ? static_cast<QWidget*>(m_overview) : panelScroll);
    if (on && m_overview->TileCount() > 0) m_overview->TileAt(0)->setFocus(Qt::OtherFocusReason);
}

void MainPage::ShowPanel(const QString& id) {
    switchOverview->setChecked(false);
    const auto& panels = m_viewModel.PanelList();
    for (int i = 0; i < panels.Count(); ++i) {
        if (panels[i]->Id() == id) {
            m_panelShortcuts->FocusPanel(i);
            return;
        }
    }
}

void MainPage::StartFinding() {
    if (!splitView->IsPaneOpen()) buttonPanel_Click();
    if (m_settingsOpened) CloseSettings();
    findUnit->setFocus(Qt::ShortcutFocusReason);
    findUnit->selectAll();
}

// The first entry whose name holds the text, as shown (case aside), becomes current.
void MainPage::FindUnit(const QString& text) {
    const QString wanted = text.trimmed();
    if (wanted.isEmpty() || !deviceList->model()) return;
    const auto& items = m_viewModel.ItemList();
    for (int i = 0; i < items.Count() && i < deviceList->model()->rowCount(); ++i) {
        if (Platform::VisibleText(items[i]->Name()).contains(wanted, Qt::CaseInsensitive)) {
            const QModelIndex index = deviceList->model()->index(i, 0);
            deviceList->setCurrentIndex(index);
            deviceList->scrollTo(index);
            return;
        }
    }
}

void MainPage::StorePaneState() { Settings::Store()->Set(keyPaneOpen, splitView->IsPaneOpen()); }

}  // namespace KelmControl
