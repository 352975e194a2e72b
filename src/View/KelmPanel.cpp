#include "View/KelmPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "Platform/Culture.h"
#include "View/Dial.h"
#include "View/LedPainter.h"
#include "View/MarkupLoader.h"
#include "View/MultimodeButton.h"
#include "View/ToggleSwitchStyle.h"

namespace KelmControl::View {

using ViewModels::EButtonMode;
using ViewModels::EInputType;

namespace {

// Meter thresholds: 2^23 x 10^((L - 18.5) / 20) for the marks -12, -6, 0 and +6 dB.
constexpr std::uint32_t LED_M12_THRESHOLD = 250432;
constexpr std::uint32_t LED_M6_THRESHOLD = 499677;
constexpr std::uint32_t LED_0_THRESHOLD = 996987;
constexpr std::uint32_t LED_P6_THRESHOLD = 1989252;

constexpr double GAIN_MIN_DB = -18.0;
constexpr double GAIN_MAX_DB = 18.0;
constexpr double GAIN_RANGE_DB = 36.0;

const char* const LED_BRUSH_KEYS[] = {"brushLedGreenOff", "brushLedGreenOn", "brushLedYellowOff",
                                      "brushLedYellowOn", "brushLedRedOff",  "brushLedRedOn"};
const char* const ALIVE_BRUSH_KEYS[] = {"brushAlive", "brushDead"};

// A failed view-model call whose caller does not wait must neither get lost
// in a dropped task nor end the program; the unit's next status shows the truth.
void ReportFailure(const char* operation, const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        qWarning("KelmPanel: %s failed: %s", operation, e.what());
    } catch (...) {
        qWarning("KelmPanel: %s failed", operation);
    }
}

// The info text is lines of "caption<TAB>value"; shown as a two-column table.
QString FormatInfo(const QString& info) {
    if (info.isEmpty()) return {};
    QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"3\">");
    for (const QString& line : info.split(QLatin1Char('\n'))) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab < 0) {
            html += QStringLiteral("<tr><td colspan=\"2\">%1</td></tr>").arg(line.toHtmlEscaped());
        } else {
            html += QStringLiteral(
                        "<tr><td style=\"color:#5f6670; padding-right:14px\">%1</td>"
                        "<td><b>%2</b></td></tr>")
                        .arg(line.left(tab).toHtmlEscaped(),
                             line.mid(tab + 1).trimmed().toHtmlEscaped());
        }
    }
    return html + QStringLiteral("</table>");
}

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
      talkbackState(false),
      ledM12On(false),
      ledM6On(false),
      led0On(false),
      ledP6On(false) {}

KelmPanel::KelmPanel(std::shared_ptr<ViewModels::IKelmPanelViewModel> viewModel,
                     ViewModels::IMainViewModel* mainViewModel, QWidget* parent)
    : QWidget(parent), m_viewModel(std::move(viewModel)), m_mainViewModel(mainViewModel) {
    InitializeComponent();
}

KelmPanel::KelmPanel(QWidget* parent) : QWidget(parent) { InitializeComponent(); }

KelmPanel::~KelmPanel() {
    if (m_loaded) KelmPanel_Unloaded();
    // The controls go while the panel is whole and deaf to their events.
    m_ignoreGuiEvents = true;
    delete m_content;
}

template <typename T>
T* KelmPanel::Part(const char* name) const {
    T* part = m_content->findChild<T*>(QLatin1String(name));
    if (!part) {
        throw std::runtime_error(std::string("KelmPanel markup: element \"") + name +
                                 "\" is missing or of the wrong class");
    }
    return part;
}

QVariant KelmPanel::FindResource(const QString& key) const {
    return m_content ? m_content->property(key.toLatin1().constData()) : QVariant();
}

void KelmPanel::InitializeComponent() {
    if (_contentLoaded) return;
    _contentLoaded = true;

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
    ledM12 = Part<QWidget>("ledM12");
    ledM6 = Part<QWidget>("ledM6");
    led0 = Part<QWidget>("led0");
    ledP6 = Part<QWidget>("ledP6");
    comboInputSel = Part<QComboBox>("comboInputSel");
    gainDial = Part<Dial>("gainDial");
    gainText = Part<QLineEdit>("gainText");
    textWarningIcon = Part<QLabel>("textWarningIcon");
    textDeviceName = Part<QLabel>("textDeviceName");
    butInfo = Part<QAbstractButton>("butInfo");
    buttonClose = Part<QAbstractButton>("buttonClose");
    textDeviceInfo = Part<QLabel>("textDeviceInfo");

    for (const char* key : LED_BRUSH_KEYS) {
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

    // The markup's start state: LEDs and tallies off, no selection, input sub-panel shown.
    m_ledPainter = new LedPainter(this);
    for (QWidget* led : {ledM12, ledM6, led0, ledP6, ledTalkback, ledProgram})
        m_ledPainter->Attach(led);
    const auto brush = [this](const char* key) {
        return FindResource(QLatin1String(key)).value<QBrush>();
    };
    LedPainter::SetFill(ledM12, brush("brushLedGreenOff"));
    LedPainter::SetFill(ledM6, brush("brushLedGreenOff"));
    LedPainter::SetFill(led0, brush("brushLedYellowOff"));
    LedPainter::SetFill(ledP6, brush("brushLedRedOff"));
    LedPainter::SetFill(ledTalkback, brush("brushLedYellowOff"));
    LedPainter::SetFill(ledProgram, brush("brushLedRedOff"));
    for (QComboBox* combo : {comboInputSel, comboProgramMode, comboTalkbackMode})
        combo->setCurrentIndex(-1);

    // Created after the controls, so it outlives them.
    auto* switchStyle = new ToggleSwitchStyle();
    switchStyle->setParent(this);
    for (QCheckBox* toggle : {switchFeedback, switchCue, manualInputControl})
        toggle->setStyle(switchStyle);

    const Platform::ResourceLoader loader;
    OpenPanel(EPanelType::Input, loader);
    ClosePanel(EPanelType::Info, loader);
    ClosePanel(EPanelType::Settings, loader);
    // The sub-panels share one area the size of the input sub-panel, so that
    // switching between them does not make the page jump.
    if (auto* area = m_content->findChild<QWidget*>(QStringLiteral("subPanels"))) {
        area->setFixedHeight(area->sizeHint().height());
    }

    ConnectHandlers();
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
    connect(comboTalkbackMode, &QComboBox::currentIndexChanged, this,
            [this](int index) { comboTalkbackMode_SelectionChanged(index); });
    connect(comboProgramMode, &QComboBox::currentIndexChanged, this,
            [this](int index) { comboProgramMode_SelectionChanged(index); });
    connect(comboInputSel, &QComboBox::currentIndexChanged, this,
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
    for (QComboBox* combo : {comboInputSel, comboProgramMode, comboTalkbackMode}) {
        combo->setFocusPolicy(Qt::StrongFocus);
        combo->installEventFilter(this);
    }
}

void KelmPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous() && !m_loaded) KelmPanel_Loaded();
}

void KelmPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous() && m_loaded) KelmPanel_Unloaded();
}

bool KelmPanel::eventFilter(QObject* watched, QEvent* event) {
    // Scrolling the page across a combo box must not change a setting on air:
    // the wheel picks an entry only in the combo box that has the focus.
    if (event->type() == QEvent::Wheel) {
        auto* combo = qobject_cast<QComboBox*>(watched);
        if (combo && !combo->hasFocus() && combo->parentWidget()) {
            QCoreApplication::sendEvent(combo->parentWidget(), event);
            return true;
        }
    }
    if (watched == gainText) {
        if (event->type() == QEvent::FocusOut) {
            gainText_LostFocus();
        } else if (event->type() == QEvent::KeyPress) {
            return gainText_KeyDown(static_cast<QKeyEvent*>(event)->key());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void KelmPanel::KelmPanel_Loaded() {
    m_loaded = true;
    m_ignoreGuiEvents = true;
    // A panel made from markup alone has nothing to show and sends nothing.
    if (!m_viewModel) return;
    m_dataContext = m_viewModel;
    UpdateBoundParts();
    m_brushLedGreenOff = FindResource(QStringLiteral("brushLedGreenOff")).value<QBrush>();
    m_brushLedGreenOn = FindResource(QStringLiteral("brushLedGreenOn")).value<QBrush>();
    m_brushLedYellowOff = FindResource(QStringLiteral("brushLedYellowOff")).value<QBrush>();
    m_brushLedYellowOn = FindResource(QStringLiteral("brushLedYellowOn")).value<QBrush>();
    m_brushLedRedOff = FindResource(QStringLiteral("brushLedRedOff")).value<QBrush>();
    m_brushLedRedOn = FindResource(QStringLiteral("brushLedRedOn")).value<QBrush>();
    // The dial's own move to its minimum must happen before we listen, or it
    // would be taken for the operator's and sent as gain 0%.
    gainDial->ApplyTemplate();
    m_viewModelSubscription = m_viewModel->PropertyChanged().Subscribe(
        [this](void* sender, const Platform::PropertyChangedArgs& e) {
            OnViewmodelChanged(sender, e);
        });
    m_dialSubscription = gainDial->PropertyChanged().Subscribe(
        [this](void* sender, const Platform::PropertyChangedArgs& e) { OnDialRotated(sender, e); });
    if (m_viewModel->IsDeviceStatusValid()) OnViewmodelChanged(this, nullptr);
    m_ignoreGuiEvents = false;
}

void KelmPanel::KelmPanel_Unloaded() {
    m_ignoreGuiEvents = true;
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
    if (e && !e->PropertyName.isEmpty()) return;
    const auto& vm = *m_viewModel;
    m_ignoreGuiEvents = true;
    UpdateAliveState(vm.IsDeviceAlive());
    UpdateInputGain(vm.InputGainPercent(), true);
    UpdateInputType(vm.InputType(), true);
    UpdateManualControlInputEnable(vm.ManualInputControlEnabled(), true);
    UpdateProgramButtonMode(vm.ProgramButtonMode(), true);
    UpdateProgramMutesTB(vm.ProgramMutesTb(), true);
    UpdateProgramState(vm.ProgramState());
    UpdateTalkbackButtonMode(vm.TalkbackButtonMode(), true);
    UpdateTalkbackMutesPgm(vm.TalkbackMutesPgm(), true);
    UpdateTalkbackState(vm.TalkbackState());
    UpdateMeterLevel(vm.MeterLevel());
    UpdateBoundParts();
    m_ignoreGuiEvents = false;
}

void KelmPanel::UpdateBoundParts() {
    if (!m_dataContext) return;
    const bool ignoring = m_ignoreGuiEvents;
    m_ignoreGuiEvents = true;
    const QString name = m_dataContext->Name();
    if (textDeviceName->text() != name) textDeviceName->setText(name);
    const QString info = FormatInfo(m_dataContext->DeviceInfo());
    if (textDeviceInfo->text() != info) textDeviceInfo->setText(info);
    switchFeedback->setChecked(m_dataContext->FeedbackPotLimited());
    switchCue->setChecked(m_dataContext->CuePotLimited());
    m_ignoreGuiEvents = ignoring;
}

void KelmPanel::OnDialRotated(void*, const Platform::PropertyChangedArgs&) {
    if (m_ignoreGuiEvents) return;
    const double percent = (gainDial->Value() - gainDial->Minimum()) * 100.0 /
                           (gainDial->Maximum() - gainDial->Minimum());
    if (UpdateInputGain(percent, false)) {
        SendInputGain(percent);
    }
}

QCoro::Task<> KelmPanel::SendInputGain(double percent) {
    auto vm = m_viewModel;
    try {
        co_await vm->SetInputGainPercent(percent);
    } catch (...) {
        ReportFailure("SetInputGainPercent", std::current_exception());
    }
}

bool KelmPanel::UpdateInputGain(double percent, bool dialToo) {
    if (percent == m_deviceState.inputGainPercent) return false;
    m_deviceState.inputGainPercent = percent;
    gainText->setText(
        Platform::Culture::FormatOneDecimal(percent * GAIN_RANGE_DB / 100.0 + GAIN_MIN_DB));
    if (dialToo) {
        gainDial->Value(gainDial->Minimum() +
                        (gainDial->Maximum() - gainDial->Minimum()) * percent / 100.0);
    }
    return true;
}

bool KelmPanel::UpdateInputType(EInputType inputType, bool updateGui) {
    if (inputType == m_deviceState.inputType) return false;
    if (updateGui) {
        switch (inputType) {
            case EInputType::Phantom:
                comboInputSel->setCurrentIndex(0);
                break;
            case EInputType::Mic:
                comboInputSel->setCurrentIndex(1);
                break;
            case EInputType::Line:
                comboInputSel->setCurrentIndex(2);
                break;
            default:
                return false;
        }
    }
    m_deviceState.inputType = inputType;
    return true;
}

bool KelmPanel::UpdateManualControlInputEnable(bool enabled, bool updateGui) {
    if (enabled == m_deviceState.manualInputControlEnabled) return false;
    m_deviceState.manualInputControlEnabled = enabled;
    if (updateGui) manualInputControl->setChecked(enabled);
    return true;
}

bool KelmPanel::UpdateProgramButtonMode(EButtonMode mode, bool updateGui) {
    if (mode == m_deviceState.programButtonMode) return false;
    if (updateGui) {
        const int index = ConvertButtonMode(mode);
        if (index < 0) return false;
        comboProgramMode->setCurrentIndex(index);
    }
    m_deviceState.programButtonMode = mode;
    return true;
}

bool KelmPanel::UpdateTalkbackButtonMode(EButtonMode mode, bool updateGui) {
    if (mode == m_deviceState.talkbackButtonMode) return false;
    if (updateGui) {
        const int index = ConvertButtonMode(mode);
        if (index < 0) return false;
        comboTalkbackMode->setCurrentIndex(index);
    }
    m_deviceState.talkbackButtonMode = mode;
    return true;
}

bool KelmPanel::UpdateProgramMutesTB(bool enabled, bool updateGui) {
    if (enabled == m_deviceState.programMutesTb) return false;
    m_deviceState.programMutesTb = enabled;
    if (updateGui) programMutes->setChecked(enabled);
    return true;
}

bool KelmPanel::UpdateTalkbackMutesPgm(bool enabled, bool updateGui) {
    if (enabled == m_deviceState.talkbackMutesPgm) return false;
    m_deviceState.talkbackMutesPgm = enabled;
    if (updateGui) talkbackMutes->setChecked(enabled);
    return true;
}

void KelmPanel::UpdateProgramState(bool state) {
    if (state == m_deviceState.programState) return;
    m_deviceState.programState = state;
    LedPainter::SetFill(ledProgram, state ? m_brushLedRedOn : m_brushLedRedOff);
}

void KelmPanel::UpdateTalkbackState(bool state) {
    if (state == m_deviceState.talkbackState) return;
    m_deviceState.talkbackState = state;
    LedPainter::SetFill(ledTalkback, state ? m_brushLedYellowOn : m_brushLedYellowOff);
}

void KelmPanel::UpdateMeterLevel(std::uint32_t meterLevel) {
    const auto update = [](QWidget* led, bool& cached, bool on, const QBrush& onBrush,
                           const QBrush& offBrush) {
        if (on == cached) return;
        cached = on;
        LedPainter::SetFill(led, on ? onBrush : offBrush);
    };
    update(ledM12, m_deviceState.ledM12On, meterLevel > LED_M12_THRESHOLD, m_brushLedGreenOn,
           m_brushLedGreenOff);
    update(ledM6, m_deviceState.ledM6On, meterLevel > LED_M6_THRESHOLD, m_brushLedGreenOn,
           m_brushLedGreenOff);
    update(led0, m_deviceState.led0On, meterLevel > LED_0_THRESHOLD, m_brushLedYellowOn,
           m_brushLedYellowOff);
    update(ledP6, m_deviceState.ledP6On, meterLevel > LED_P6_THRESHOLD, m_brushLedRedOn,
           m_brushLedRedOff);
}

void KelmPanel::UpdateAliveState(bool isDeviceAlive) {
    const QVariant resource =
        FindResource(isDeviceAlive ? QStringLiteral("brushAlive") : QStringLiteral("brushDead"));
    if (resource.typeId() == QMetaType::QBrush) {
        QPalette palette = textDeviceName->palette();
        palette.setBrush(QPalette::WindowText, resource.value<QBrush>());
        textDeviceName->setPalette(palette);
    } else {
        textDeviceName->setPalette(QPalette());
    }
    textWarningIcon->setVisible(!isDeviceAlive);
}

int KelmPanel::ConvertButtonMode(EButtonMode mode) {
    switch (mode) {
        case EButtonMode::Intelligent:
            return 0;
        case EButtonMode::Momentary:
            return 1;
        case EButtonMode::Latching:
            return 2;
        case EButtonMode::Cough:
            return 3;
        case EButtonMode::AlwaysOn:
            return 4;
        case EButtonMode::AlwaysOff:
            return 5;
        default:
            return -1;
    }
}

EButtonMode KelmPanel::ConvertButtonMode(int sel) {
    switch (sel) {
        case 0:
            return EButtonMode::Intelligent;
        case 1:
            return EButtonMode::Momentary;
        case 2:
            return EButtonMode::Latching;
        case 3:
            return EButtonMode::Cough;
        case 4:
            return EButtonMode::AlwaysOn;
        case 5:
            return EButtonMode::AlwaysOff;
        default:
            return EButtonMode::Invalid;
    }
}

void KelmPanel::OpenPanel(EPanelType panel, const Platform::ResourceLoader& loader) {
    switch (panel) {
        case EPanelType::Input:
            labelInput->setText(loader.GetString(QStringLiteral("InputText")));
            gridInput->show();
            break;
        case EPanelType::Info:
            labelInput->setText(loader.GetString(QStringLiteral("DeviceInfoText")));
            butInfo->setToolTip(loader.GetString(QStringLiteral("CloseInfoTooltip")));
            gridDeviceInfo->show();
            break;
        case EPanelType::Settings:
            labelInput->setText(loader.GetString(QStringLiteral("DeviceSettingsText")));
            butDeviceSettings->setToolTip(
                loader.GetString(QStringLiteral("CloseDeviceSettingsTooltip")));
            gridDeviceSettings->show();
            break;
    }
}

void KelmPanel::ClosePanel(EPanelType panel, const Platform::ResourceLoader& loader) {
    switch (panel) {
        case EPanelType::Input:
            gridInput->hide();
            break;
        case EPanelType::Info:
            butInfo->setToolTip(loader.GetString(QStringLiteral("OpenInfoTooltip")));
            gridDeviceInfo->hide();
            break;
        case EPanelType::Settings:
            butDeviceSettings->setToolTip(
                loader.GetString(QStringLiteral("OpenDeviceSettingsTooltip")));
            gridDeviceSettings->hide();
            break;
    }
}

QCoro::Task<> KelmPanel::comboInputSel_SelectionChanged(int index) {
    if (m_ignoreGuiEvents) co_return;
    EInputType type = EInputType::Invalid;
    switch (index) {
        case 0:
            type = EInputType::Phantom;
            break;
        case 1:
            type = EInputType::Mic;
            break;
        case 2:
            type = EInputType::Line;
            break;
        default:
            co_return;
    }
    if (!UpdateInputType(type, false)) co_return;
    auto vm = m_viewModel;
    try {
        co_await vm->SetInputType(type);
    } catch (...) {
        ReportFailure("SetInputType", std::current_exception());
    }
}

QCoro::Task<> KelmPanel::manualInputControl_Toggled(bool on) {
    if (m_ignoreGuiEvents) co_return;
    if (!UpdateManualControlInputEnable(on, false)) co_return;
    auto vm = m_viewModel;
    try {
        co_await vm->SetManualInputControlEnabled(on);
    } catch (...) {
        ReportFailure("SetManualInputControlEnabled", std::current_exception());
    }
}

QCoro::Task<> KelmPanel::comboProgramMode_SelectionChanged(int index) {
    if (m_ignoreGuiEvents) co_return;
    const EButtonMode mode = ConvertButtonMode(index);
    if (mode == EButtonMode::Invalid || mode == m_deviceState.programButtonMode) co_return;
    m_deviceState.programButtonMode = mode;
    auto vm = m_viewModel;
    try {
        co_await vm->SetProgramButtonMode(mode);
    } catch (...) {
        ReportFailure("SetProgramButtonMode", std::current_exception());
    }
}

QCoro::Task<> KelmPanel::comboTalkbackMode_SelectionChanged(int index) {
    if (m_ignoreGuiEvents) co_return;
    const EButtonMode mode = ConvertButtonMode(index);
    if (mode == EButtonMode::Invalid || mode == m_deviceState.talkbackButtonMode) co_return;
    m_deviceState.talkbackButtonMode = mode;
    auto vm = m_viewModel;
    try {
        co_await vm->SetTalkbackButtonMode(mode);
    } catch (...) {
        ReportFailure("SetTalkbackButtonMode", std::current_exception());
    }
}

QCoro::Task<> KelmPanel::programMutes_Click() {
    if (m_ignoreGuiEvents) co_return;
    const bool checked = programMutes->checkState() == Qt::Checked;
    if (!UpdateProgramMutesTB(checked, false)) co_return;
    auto vm = m_viewModel;
    try {
        co_await vm->SetProgramMutesTb(checked);
    } catch (...) {
        ReportFailure("SetProgramMutesTb", std::current_exception());
    }
}

QCoro::Task<> KelmPanel::talkbackMutes_Click() {
    if (m_ignoreGuiEvents) co_return;
    const bool checked = talkbackMutes->checkState() == Qt::Checked;
    if (!UpdateTalkbackMutesPgm(checked, false)) co_return;
    auto vm = m_viewModel;
    try {
        co_await vm->SetTalkbackMutesPgm(checked);
    } catch (...) {
        ReportFailure("SetTalkbackMutesPgm", std::current_exception());
    }
}

QCoro::Task<> KelmPanel::MultimodeButton_Changed(MultimodeButton* sender, bool state) {
    if (m_ignoreGuiEvents) co_return;
    if (sender == butProgram) {
        auto vm = m_viewModel;
        try {
            co_await vm->SetProgramState(state);
        } catch (...) {
            ReportFailure("SetProgramState", std::current_exception());
        }
    } else if (sender == butTalkback) {
        auto vm = m_viewModel;
        try {
            co_await vm->SetTalkbackState(state);
        } catch (...) {
            ReportFailure("SetTalkbackState", std::current_exception());
        }
    }
}

QCoro::Task<> KelmPanel::switchLimited_Toggled(QObject* sender, bool on) {
    if (m_ignoreGuiEvents) co_return;
    if (sender == switchFeedback) {
        auto vm = m_viewModel;
        try {
            co_await vm->SetFeedbackPotLimited(on);
        } catch (...) {
            ReportFailure("SetFeedbackPotLimited", std::current_exception());
        }
    } else if (sender == switchCue) {
        auto vm = m_viewModel;
        try {
            co_await vm->SetCuePotLimited(on);
        } catch (...) {
            ReportFailure("SetCuePotLimited", std::current_exception());
        }
    }
}

QCoro::Task<> KelmPanel::gainText_LostFocus() {
    if (m_ignoreGuiEvents) co_return;
    QPointer<KelmPanel> self(this);
    auto vm = m_viewModel;
    bool failed = false;
    try {
        const auto value = Platform::Culture::ParseDecimal(gainText->text());
        if (!value || *value < GAIN_MIN_DB || *value > GAIN_MAX_DB) {
            failed = true;
        } else {
            const double percent = (*value - GAIN_MIN_DB) * 100.0 / GAIN_RANGE_DB;
            if (UpdateInputGain(percent, true)) co_await vm->SetInputGainPercent(percent);
        }
    } catch (const std::exception& e) {
        qWarning("KelmPanel: SetInputGainPercent failed: %s", e.what());
        failed = true;
    } catch (...) {
        failed = true;
    }
    // What was typed is dropped: the text and the dial show the cached gain again.
    if (failed && self) {
        const double percent = m_deviceState.inputGainPercent;
        m_deviceState.inputGainPercent = -1.0;
        UpdateInputGain(percent, true);
    }
}

bool KelmPanel::gainText_KeyDown(int key) {
    if (m_ignoreGuiEvents) return false;
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    gainText_LostFocus();
    return true;
}

void KelmPanel::buttonInfo_Click() {
    if (m_ignoreGuiEvents) return;
    const Platform::ResourceLoader loader;
    if (gridDeviceInfo->isHidden()) {
        OpenPanel(EPanelType::Info, loader);
        ClosePanel(EPanelType::Input, loader);
        ClosePanel(EPanelType::Settings, loader);
    } else {
        OpenPanel(EPanelType::Input, loader);
        ClosePanel(EPanelType::Info, loader);
        ClosePanel(EPanelType::Settings, loader);
    }
}

void KelmPanel::butDeviceSettings_Click() {
    if (m_ignoreGuiEvents) return;
    const Platform::ResourceLoader loader;
    if (gridDeviceSettings->isHidden()) {
        OpenPanel(EPanelType::Settings, loader);
        ClosePanel(EPanelType::Input, loader);
        ClosePanel(EPanelType::Info, loader);
    } else {
        OpenPanel(EPanelType::Input, loader);
        ClosePanel(EPanelType::Info, loader);
        ClosePanel(EPanelType::Settings, loader);
    }
}

void KelmPanel::buttonClose_Click() {
    if (m_ignoreGuiEvents) return;
    if (m_mainViewModel) m_mainViewModel->RemovePanel(m_viewModel);
}

}  // namespace KelmControl::View
