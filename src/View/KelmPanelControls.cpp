// The panel's control updates: each compares the new value with what the
// panel shows and writes its control only when it differs.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "Platform/ResourceLoader.h"
#include "View/AccessibleParts.h"
#include "View/Dial.h"
#include "View/DimVeil.h"
#include "View/InputMeter.h"
#include "View/KelmPanel.h"
#include "View/LedPainter.h"
#include "View/PanelHeader.h"
#include "View/UnitNames.h"

namespace KelmControl::View {

using Platform::ResourceLoader;
using ViewModels::EButtonMode;
using ViewModels::EInputType;

// Brings a control and its field in m_deviceState to a new value, and turns button modes into list
// positions and back. With updateGui set the control is written too; the operator handlers pass
// false, because the control already shows the edit, and go by the bool result when deciding
// whether to send. Writing a control can raise its change signal, so updates coming from the unit
// need m_ignoreGuiEvents set around them. UpdateAliveState makes the controls deaf or live again,
// and ShowNoValues empties them.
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
                // A type without a list entry leaves both the combo and the cache as they were, so
                // the same value is tried again at the next update.
                return false;
        }
    }
    m_deviceState.inputType = inputType;
    return true;
}

bool KelmPanel::UpdateManualControlInputEnable(bool enabled, bool updateGui) {
    if (enabled == m_deviceState.manualInputControlEnabled) return false;
    // The cache moves before the box: setChecked emits its signal at once, and
    // manualInputControl_Toggled would then find the same value and send nothing.
    m_deviceState.manualInputControlEnabled = enabled;
    if (updateGui) manualInputControl->setChecked(enabled);
    return true;
}

bool KelmPanel::UpdateProgramButtonMode(EButtonMode mode, bool updateGui) {
    if (mode == m_deviceState.programButtonMode) return false;
    if (updateGui) {
        const int index = ConvertButtonMode(mode);
        if (index < 0) return false;
        // The cache still holds the old mode while setCurrentIndex runs, so an echo would pass the
        // handler's compare; CanSend has to stop it.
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
    m_unitNames->SetOwnName(ledProgram,
                            ResourceLoader::GetString(state ? QStringLiteral("ProgramOnText")
                                                            : QStringLiteral("ProgramOffText")));
    AccessibleParts::SetChecked(ledProgram, state);
}

void KelmPanel::UpdateTalkbackState(bool state) {
    if (state == m_deviceState.talkbackState) return;
    m_deviceState.talkbackState = state;
    LedPainter::SetFill(ledTalkback, state ? m_brushLedYellowOn : m_brushLedYellowOff);
    m_unitNames->SetOwnName(ledTalkback,
                            ResourceLoader::GetString(state ? QStringLiteral("TalkbackOnText")
                                                            : QStringLiteral("TalkbackOffText")));
    AccessibleParts::SetChecked(ledTalkback, state);
}

// Not compared with m_deviceState, which has no field for the level; each call goes straight on to
// the InputMeter.
void KelmPanel::UpdateMeterLevel(std::uint32_t meterLevel) { m_meter->Show(meterLevel); }

void KelmPanel::UpdateAliveState(bool isDeviceAlive, bool statusValid) {
    // The time is read only when it is shown: a local QDateTime allocates,
    // and this runs for every status.
    const QDateTime lastStatus = isDeviceAlive ? QDateTime() : m_viewModel->LastStatusTime();
    if (m_header->ShowAlive(isDeviceAlive, lastStatus, m_brushAlive, m_brushDead)) {
        // Read and announced to assistive technology as the panel's description.
        const QString state = isDeviceAlive
                                  ? ResourceLoader::GetString(QStringLiteral("AnsweringText"))
                                  : m_header->StateText();
        if (accessibleDescription() != state) {
            setAccessibleDescription(state);
            AccessibleParts::Announce(this, QAccessible::Alert);
        }
    }
    const bool live = isDeviceAlive && statusValid;
    // An empty m_live equals neither true nor false, so the first call gets past this and sets the
    // controls whichever state it finds.
    if (m_live == live) return;
    m_live = live;
    // Set before the controls are disabled: a focused box that loses the
    // focus then, or a held button that is let go, finds the panel deaf.
    for (DimVeil* veil : m_dimmed) {
        veil->parentWidget()->setEnabled(live);
        veil->SetDimmed(!live);
    }
    if (!live) RestoreGainFigure();
}

void KelmPanel::ShowNoValues() {
    if (!m_valuesShown) return;
    m_valuesShown = false;
    // These compare with the old cache, which still knows whether an LED is lit, so they have to
    // run before m_deviceState is replaced.
    UpdateProgramState(false);
    UpdateTalkbackState(false);
    UpdateMeterLevel(0);
    m_deviceState = KelmDeviceState(false);
    if (gainText->text() != NoValueText()) gainText->setText(NoValueText());
    gainDial->Value(gainDial->Minimum());
    gainDial->SetValueShown(false);
    // Index -1 leaves a combo without a selection; its handler maps that to no input type or to
    // Invalid and sends nothing.
    for (QComboBox* combo : {comboInputSel, comboProgramMode, comboTalkbackMode})
        combo->setCurrentIndex(-1);
    for (QCheckBox* box :
         {manualInputControl, programMutes, talkbackMutes, switchFeedback, switchCue})
        box->setChecked(false);
}

// The numbers are positions in both mode lists, so the entries there have to keep this order. The
// other overload is the inverse and has to change together with this one: Cough gives 3, and 3
// gives Cough.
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

// A position outside 0 to 5, such as the -1 of a cleared list, gives Invalid, which the mode
// handlers refuse to send.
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

}  // namespace KelmControl::View
