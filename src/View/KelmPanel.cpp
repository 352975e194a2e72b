#include "View/KelmPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "Platform/DisplayText.h"
#include "View/AccessibleParts.h"
#include "View/DeliberateChoice.h"
#include "View/Dial.h"
#include "View/DimVeil.h"
#include "View/InfoTable.h"
#include "View/InputMeter.h"
#include "View/LedPainter.h"
#include "View/MarkupLoader.h"
#include "View/MultimodeButton.h"
#include "View/PanelHeader.h"
#include "View/PanelLook.h"
#include "View/ToggleSwitchStyle.h"
#include "View/UnconfirmedMarks.h"
#include "View/UnitNames.h"

namespace KelmControl::View {

using Platform::ResourceLoader;
using ViewModels::EButtonMode;
using ViewModels::EInputType;
using ViewModels::EPanelField;
using ViewModels::FieldBit;

namespace {

// These must be solid because single colours are taken from the surface brushes, and a gradient or
// pattern has no one colour to give.
const char* const SOLID_BRUSH_KEYS[] = {
    "brushLedGreenOff", "brushLedGreenOn", "brushLedYellowOff", "brushLedYellowOn",
    "brushLedRedOff",   "brushLedRedOn",   "brushPanelSurface", "brushSubPanelSurface"};
const char* const ALIVE_BRUSH_KEYS[] = {"brushAlive", "brushDead"};

// DimVeil paints the surface colour at alpha 1 - 0.4 = 0.6 over the part.
constexpr double DIMMED_OPACITY = 0.4;

}  // namespace

KelmPanel::KelmDeviceState::KelmDeviceState(bool)
    : inputGainPercent(-1.0),
      inputType(EInputType::Invalid),
      manualInputControlEnabled(false),
      programButtonMode(EButtonMode::Invalid),
      programMutesTb(false),
      programState(false),
      talkbackButtonMode(EButtonMode::Invalid),
      talkbackMutesPgm(false),
      talkbackState(false) {}

// Nothing is subscribed here; the view-model is first read when the panel is shown.
KelmPanel::KelmPanel(std::shared_ptr<ViewModels::IKelmPanelViewModel> viewModel,
                     ViewModels::IMainViewModel* mainViewModel, QWidget* parent)
    : QWidget(parent), m_viewModel(std::move(viewModel)), m_mainViewModel(mainViewModel) {
    InitializeComponent();
}

KelmPanel::KelmPanel(QWidget* parent) : QWidget(parent) { InitializeComponent(); }

KelmPanel::~KelmPanel() {
    StopFollowingOutsideChanges();
    if (m_loaded) KelmPanel_Unloaded();
    // The controls go while the panel is whole and deaf to their events.
    m_ignoreGuiEvents = true;
    m_closing = true;
    delete m_content;
}

template <typename T>
T* KelmPanel::Part(const char* name) const {
    // Needs m_content to be loaded. The search covers nested children and returns null for a
    // missing name as well as for a name on another class, hence the one message for both.
    T* part = m_content->findChild<T*>(QLatin1String(name));
    if (!part) {
        throw std::runtime_error(std::string("KelmPanel markup: element \"") + name +
                                 "\" is missing or of the wrong class");
    }
    return part;
}

QVariant KelmPanel::FindResource(const QString& key) const {
    // Resources are dynamic properties of the markup's root widget. An unknown key gives an
    // invalid QVariant, and so does a call before the markup is loaded.
    return m_content ? m_content->property(key.toLatin1().constData()) : QVariant();
}

QString KelmPanel::NoValueText() {
    return Platform::ResourceLoader::GetString(QStringLiteral("NoValueText"));
}

// A failed view-model call whose caller does not wait must neither get lost
// in a dropped task nor end the program; the unit's next status shows the truth.
void KelmPanel::ReportFailure(const char* operation, const std::exception_ptr& failure) {
    try {
        // Rethrowing is the way to get at the message inside an exception_ptr. The pointer must
        // hold an exception, since rethrowing a null one is undefined; the second handler takes
        // types not derived from std::exception.
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        qWarning("KelmPanel: %s failed: %s", operation, e.what());
    } catch (...) {
        qWarning("KelmPanel: %s failed", operation);
    }
}

void KelmPanel::InitializeComponent() {
    if (_contentLoaded) return;
    _contentLoaded = true;
    // The markup starts with keys for texts; nobody hears of the panel
    // before it is shown whole.
    AccessibleParts::QuietWhileBuilding quiet(this);

    m_content = MarkupLoader::LoadMarkup(QStringLiteral("KelmPanel"), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
    setSizePolicy(m_content->sizePolicy());

    butDeviceSettings = Part<QAbstractButton>("butDeviceSettings");
    labelInput = Part<QLabel>("labelInput");
    gridInput = Part<QWidget>("gridInput");
    ledTalkback = Part<QWidget>("ledTalkback");
    butTalkback = Part<MultimodeButton>("butTalkback");
    comboTalkbackMode = Part<QComboBox>("comboTalkbackMode");
    talkbackMutes = Part<QCheckBox>("talkbackMutes");
    ledProgram = Part<QWidget>("ledProgram");
    butProgram = Part<MultimodeButton>("butProgram");
    comboProgramMode = Part<QComboBox>("comboProgramMode");
    programMutes = Part<QCheckBox>("programMutes");
    gridDeviceInfo = Part<QWidget>("gridDeviceInfo");
    gridDeviceSettings = Part<QWidget>("gridDeviceSettings");
    switchFeedback = Part<QCheckBox>("switchFeedback");
    switchCue = Part<QCheckBox>("switchCue");
    manualInputControl = Part<QCheckBox>("manualInputControl");
    comboInputSel = Part<QComboBox>("comboInputSel");
    gainDial = Part<Dial>("gainDial");
    gainText = Part<QLineEdit>("gainText");
    textWarningIcon = Part<QLabel>("textWarningIcon");
    textDeviceName = Part<QLabel>("textDeviceName");
    textAliveState = Part<QLabel>("textAliveState");
    butInfo = Part<QAbstractButton>("butInfo");
    buttonClose = Part<QAbstractButton>("buttonClose");
    tableDeviceInfo = Part<QWidget>("tableDeviceInfo");

    for (const char* key : SOLID_BRUSH_KEYS) {
        const QVariant value = FindResource(QLatin1String(key));
        if (value.typeId() != QMetaType::QBrush ||
            value.value<QBrush>().style() != Qt::SolidPattern) {
            throw std::runtime_error(std::string("KelmPanel markup: resource \"") + key +
                                     "\" must be a solid colour brush");
        }
    }
    for (const char* key : ALIVE_BRUSH_KEYS) {
        if (!FindResource(QLatin1String(key)).isValid()) {
            throw std::runtime_error(std::string("KelmPanel markup: resource \"") + key +
                                     "\" is missing");
        }
    }

    // The markup's start state: LEDs and tallies off, no values, input sub-panel shown.
    const auto brush = [this](const char* key) {
        return FindResource(QLatin1String(key)).value<QBrush>();
    };
    // The meter stands on the sub-panels' surface, the tallies on the panel's.
    const QColor panelSurface = brush("brushPanelSurface").color();
    const QColor subPanelSurface = brush("brushSubPanelSurface").color();
    new PanelLook(m_content, panelSurface, subPanelSurface);
    m_ledPainter = new LedPainter(this);
    m_ledPainter->Attach(ledTalkback, panelSurface, brush("brushLedYellowOff"));
    m_ledPainter->Attach(ledProgram, panelSurface, brush("brushLedRedOff"));
    meter = Part<QWidget>("meter");
    // One widget paints the meter's four LEDs and their marks.
    m_meter = std::make_unique<InputMeter>(
        meter, subPanelSurface,
        std::array<InputMeter::Led, 4>{
            InputMeter::Led{brush("brushLedGreenOff"), brush("brushLedGreenOn")},
            InputMeter::Led{brush("brushLedGreenOff"), brush("brushLedGreenOn")},
            InputMeter::Led{brush("brushLedYellowOff"), brush("brushLedYellowOn")},
            InputMeter::Led{brush("brushLedRedOff"), brush("brushLedRedOn")}});
    m_choice = new DeliberateChoice(this);
    for (QComboBox* combo : {comboInputSel, comboProgramMode, comboTalkbackMode}) {
        combo->setPlaceholderText(NoValueText());
        combo->setCurrentIndex(-1);
        m_choice->Attach(combo);
    }
    gainText->setText(NoValueText());
    gainDial->SetValueShown(false);
    // The knob reads in the gain box's unit; its limits map onto -18 to +18 dB.
    gainDial->SetScale(-18.0, 18.0, 1.0,
                       ResourceLoader::GetString(QStringLiteral("KelmPanel.labelDb.text")));
    // A tally reads as a check box that nobody ticks: checked while lit,
    // "Talkback on" or "off" in its name.
    for (QWidget* tally : {ledTalkback, ledProgram}) {
        AccessibleParts::SetRole(tally, QAccessible::CheckBox);
        AccessibleParts::SetChecked(tally, false);
    }
    ledTalkback->setAccessibleName(ResourceLoader::GetString(QStringLiteral("TalkbackOffText")));
    ledProgram->setAccessibleName(ResourceLoader::GetString(QStringLiteral("ProgramOffText")));

    m_header = new PanelHeader(textDeviceName, textWarningIcon, textAliveState, this);
    m_infoTable = std::make_unique<InfoTable>(tableDeviceInfo);

    m_unconfirmed = new UnconfirmedMarks(this);
    m_unconfirmed->Add(FieldBit(EPanelField::InputGain), {gainText});
    m_unconfirmed->Add(FieldBit(EPanelField::InputType), {comboInputSel});
    m_unconfirmed->Add(FieldBit(EPanelField::ManualInputControl), {manualInputControl});
    m_unconfirmed->Add(FieldBit(EPanelField::ProgramButtonMode), {comboProgramMode});
    m_unconfirmed->Add(FieldBit(EPanelField::ProgramMutesTb), {programMutes});
    m_unconfirmed->Add(FieldBit(EPanelField::ProgramState), {butProgram});
    m_unconfirmed->Add(FieldBit(EPanelField::TalkbackButtonMode), {comboTalkbackMode});
    m_unconfirmed->Add(FieldBit(EPanelField::TalkbackMutesPgm), {talkbackMutes});
    m_unconfirmed->Add(FieldBit(EPanelField::TalkbackState), {butTalkback});
    m_unconfirmed->Add(FieldBit(EPanelField::FeedbackPotLimited), {switchFeedback});
    m_unconfirmed->Add(FieldBit(EPanelField::CuePotLimited), {switchCue});
    SetUpOutsideMarks();

    for (QCheckBox* toggle : {switchFeedback, switchCue, manualInputControl})
        toggle->setStyle(ToggleSwitchStyle::Shared());

    // Everything but the header and the info fades while the unit is not live.
    m_dimmed = {new DimVeil(gridInput, subPanelSurface, DIMMED_OPACITY),
                new DimVeil(gridDeviceSettings, subPanelSurface, DIMMED_OPACITY),
                new DimVeil(Part<QWidget>("buttons"), panelSurface, DIMMED_OPACITY)};

    const Platform::ResourceLoader loader;
    OpenPanel(EPanelType::Input, loader);
    ClosePanel(EPanelType::Info, loader);
    ClosePanel(EPanelType::Settings, loader);
    // The sub-panels share one area the size of the input sub-panel, so that
    // switching between them does not make the page jump.
    if (auto* area = m_content->findChild<QWidget*>(QStringLiteral("subPanels"))) {
        area->setFixedHeight(area->sizeHint().height());
    }

    InitializeLock();
    ConnectHandlers();
    m_unitNames =
        std::make_unique<UnitNames>(m_content, QList<QWidget*>{ledTalkback, ledProgram, meter});
    if (m_viewModel) ShowUnitName(m_viewModel->Name());
}

void KelmPanel::ShowUnitName(const QString& name) {
    const QString visible = Platform::VisibleText(name);
    if (accessibleName() != visible) setAccessibleName(visible);
    m_unitNames->Show(visible);
}

void KelmPanel::ConnectHandlers() {
    connect(butDeviceSettings, &QAbstractButton::clicked, this,
            [this] { butDeviceSettings_Click(); });
    connect(butInfo, &QAbstractButton::clicked, this, [this] { buttonInfo_Click(); });
    connect(buttonClose, &QAbstractButton::clicked, this, [this] { buttonClose_Click(); });
    for (MultimodeButton* button : {butTalkback, butProgram}) {
        connect(button, &MultimodeButton::Changed, this,
                [this](MultimodeButton* sender, bool state) {
                    MultimodeButton_Changed(sender, state);
                });
    }
    // Only a deliberate pick is a choice, never a programmatic change.
    connect(comboTalkbackMode, &QComboBox::activated, this,
            [this](int index) { comboTalkbackMode_SelectionChanged(index); });
    connect(comboProgramMode, &QComboBox::activated, this,
            [this](int index) { comboProgramMode_SelectionChanged(index); });
    connect(comboInputSel, &QComboBox::activated, this,
            [this](int index) { comboInputSel_SelectionChanged(index); });
    connect(talkbackMutes, &QCheckBox::clicked, this, [this] { talkbackMutes_Click(); });
    connect(programMutes, &QCheckBox::clicked, this, [this] { programMutes_Click(); });
    for (QCheckBox* toggle : {switchFeedback, switchCue}) {
        connect(toggle, &QCheckBox::toggled, this,
                [this, toggle](bool on) { switchLimited_Toggled(toggle, on); });
    }
    connect(manualInputControl, &QCheckBox::toggled, this,
            [this](bool on) { manualInputControl_Toggled(on); });
    gainText->installEventFilter(this);
    buttonClose->installEventFilter(this);
}

void KelmPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous() || m_loaded) return;
    // Its first values come before readers learn that it shows.
    std::optional<AccessibleParts::QuietWhileBuilding> quiet;
    if (!m_shownBefore) quiet.emplace(this);
    m_shownBefore = true;
    KelmPanel_Loaded();
}

void KelmPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Minimising the window is spontaneous as well and keeps the subscriptions; hiding by the
    // program ends them.
    if (!event->spontaneous() && m_loaded) KelmPanel_Unloaded();
}

bool KelmPanel::eventFilter(QObject* watched, QEvent* event) {
    // Watched on the whole application only while a click elsewhere is
    // pending. What the click opened (a list's popup, a menu and the question
    // it leads to) is part of it: the click is over when they are closed.
    if (m_gainCommitPending) {
        if (event->type() == QEvent::MouseButtonRelease) m_gainClickReleased = true;
        if (m_gainClickReleased && !QApplication::activePopupWidget() &&
            !QApplication::activeModalWidget())
            GainBox_ClickOver();
    }
    if (watched == gainText) {
        switch (event->type()) {
            case QEvent::FocusOut:
                GainBox_FocusOut(static_cast<QFocusEvent*>(event)->reason());
                break;
            case QEvent::FocusIn:
                // Back in the box before the click was over: still typing.
                StopWaitingForClick();
                break;
            case QEvent::KeyPress:
                return gainText_KeyDown(static_cast<QKeyEvent*>(event)->key());
            default:
                break;
        }
    } else if (watched == buttonClose && event->type() == QEvent::MouseButtonPress) {
        // A press on the close button drops what was typed, whether or not
        // the click goes on to close the panel.
        if (!m_ignoreGuiEvents && GainTyped()) RestoreGainFigure();
    }
    return QWidget::eventFilter(watched, event);
}

bool KelmPanel::CanSend() const {
    // Every condition has to hold. m_live is empty until the state is known, and value_or counts
    // that as not live, so nothing can be sent before then.
    return !m_ignoreGuiEvents && m_loaded && !m_closing && m_viewModel && m_live.value_or(false);
}

void KelmPanel::KelmPanel_Loaded() {
    m_loaded = true;
    m_ignoreGuiEvents = true;
    // A panel made from markup alone has nothing to show and sends nothing.
    if (!m_viewModel) return;
    m_dataContext = m_viewModel;
    m_brushLedGreenOff = FindResource(QStringLiteral("brushLedGreenOff")).value<QBrush>();
    m_brushLedGreenOn = FindResource(QStringLiteral("brushLedGreenOn")).value<QBrush>();
    m_brushLedYellowOff = FindResource(QStringLiteral("brushLedYellowOff")).value<QBrush>();
    m_brushLedYellowOn = FindResource(QStringLiteral("brushLedYellowOn")).value<QBrush>();
    m_brushLedRedOff = FindResource(QStringLiteral("brushLedRedOff")).value<QBrush>();
    m_brushLedRedOn = FindResource(QStringLiteral("brushLedRedOn")).value<QBrush>();
    m_brushAlive = FindResource(QStringLiteral("brushAlive"));
    m_brushDead = FindResource(QStringLiteral("brushDead"));
    // The dial's own move to its minimum must happen before we listen, or it
    // would be taken for the operator's and sent as gain 0%.
    gainDial->ApplyTemplate();
    m_viewModelSubscription = m_viewModel->PropertyChanged().Subscribe(
        [this](void* sender, const Platform::PropertyChangedArgs& e) {
            OnViewmodelChanged(sender, e);
        });
    m_dialSubscription = gainDial->PropertyChanged().Subscribe(
        [this](void* sender, const Platform::PropertyChangedArgs& e) { OnDialRotated(sender, e); });
    UpdateInfo();
    // Without a valid status this writes no value: it shows that there is none.
    UpdateAll();
    m_ignoreGuiEvents = false;
}

void KelmPanel::KelmPanel_Unloaded() {
    m_ignoreGuiEvents = true;
    // A panel that goes takes nothing typed with it.
    RestoreGainFigure();
    m_dataContext.reset();
    if (m_viewModel && m_viewModelSubscription)
        m_viewModel->PropertyChanged().Unsubscribe(m_viewModelSubscription);
    if (m_dialSubscription) gainDial->PropertyChanged().Unsubscribe(m_dialSubscription);
    m_viewModelSubscription = 0;
    m_dialSubscription = 0;
    m_loaded = false;
    m_ignoreGuiEvents = false;
}

void KelmPanel::OnViewmodelChanged(void*, const Platform::PropertyChangedArgs& e) {
    namespace Properties = ViewModels::PanelProperties;
    static const QString none;
    const QString& name = e ? e->PropertyName : none;
    // The meter first: it is what nearly every status changes.
    const bool meter = name == Properties::METER;
    if (!meter) {
        if (name == Properties::INFO) {
            UpdateInfo();
            return;
        }
        if (name == Properties::CONFIRMATION) {
            UpdateConfirmation();
            return;
        }
    }
    // A part of the values touches only its controls, once values are shown;
    // liveness, and anything before the first valid status, shows all anew.
    const bool part =
        meter || name == Properties::BUTTON_STATES || name == Properties::SETTINGS;
    if (!part || !m_valuesShown) {
        UpdateAll();
        return;
    }
    const auto& vm = *m_viewModel;
    const bool ignoring = m_ignoreGuiEvents;
    m_ignoreGuiEvents = true;
    // A unit that does not answer has no meter or tallies to show.
    if (meter) {
        UpdateMeterLevel(vm.IsDeviceAlive() ? vm.MeterLevel() : 0);
    } else if (name == Properties::BUTTON_STATES) {
        UpdateButtonStates();
    } else {
        UpdateSettings();
    }
    m_ignoreGuiEvents = ignoring;
}

void KelmPanel::UpdateAll() {
    const auto& vm = *m_viewModel;
    const bool ignoring = m_ignoreGuiEvents;
    m_ignoreGuiEvents = true;
    const bool alive = vm.IsDeviceAlive();
    const bool valid = vm.IsDeviceStatusValid();
    UpdateAliveState(alive, valid);
    if (!valid) {
        ShowNoValues();
    } else {
        m_valuesShown = true;
        gainDial->SetValueShown(true);
        UpdateSettings();
        UpdateButtonStates();
        UpdateMeterLevel(alive ? vm.MeterLevel() : 0);
    }
    if (m_dataContext) {
        m_header->ShowName(m_dataContext->Name());
        ShowUnitName(m_dataContext->Name());
    }
    UpdateConfirmation();
    m_ignoreGuiEvents = ignoring;
}

void KelmPanel::UpdateSettings() {
    const auto& vm = *m_viewModel;
    UpdateInputGain(vm.InputGainPercent(), true);
    UpdateInputType(vm.InputType(), true);
    UpdateManualControlInputEnable(vm.ManualInputControlEnabled(), true);
    UpdateProgramButtonMode(vm.ProgramButtonMode(), true);
    UpdateProgramMutesTB(vm.ProgramMutesTb(), true);
    UpdateTalkbackButtonMode(vm.TalkbackButtonMode(), true);
    UpdateTalkbackMutesPgm(vm.TalkbackMutesPgm(), true);
    UpdateBoundParts();
}

void KelmPanel::UpdateButtonStates() {
    const auto& vm = *m_viewModel;
    const bool alive = vm.IsDeviceAlive();
    UpdateProgramState(alive && vm.ProgramState());
    UpdateTalkbackState(alive && vm.TalkbackState());
}

void KelmPanel::UpdateBoundParts() {
    if (!m_dataContext) return;
    const bool ignoring = m_ignoreGuiEvents;
    // setChecked emits toggled, which is connected to switchLimited_Toggled; without the flag a
    // value just received would look like the operator's own switch.
    m_ignoreGuiEvents = true;
    const bool feedback = m_dataContext->FeedbackPotLimited();
    if (switchFeedback->isChecked() != feedback) switchFeedback->setChecked(feedback);
    const bool cue = m_dataContext->CuePotLimited();
    if (switchCue->isChecked() != cue) switchCue->setChecked(cue);
    m_ignoreGuiEvents = ignoring;
}

void KelmPanel::UpdateInfo() {
    if (!m_dataContext) return;
    const auto& vm = *m_dataContext;
    // A unit that names no model of a known kind still gets a row that says so.
    const QString model = vm.DeviceModel().isEmpty()
                              ? Platform::ResourceLoader::GetString(QStringLiteral("UnknownModelText"))
                              : vm.DeviceModel();
    m_infoTable->Show(Platform::ResourceLoader::GetString(QStringLiteral("DevicePropertiesText")),
                      {vm.UnicastIpAddress(), vm.UnicastPort(), vm.MulticastIpAddress(),
                       vm.MulticastPort(), vm.HostName(), model, vm.FirmwareVersion()});
}

void KelmPanel::UpdateConfirmation() {
    if (!m_dataContext) return;
    m_unconfirmed->Show(m_dataContext->UnconfirmedFields());
}

}  // namespace KelmControl::View
