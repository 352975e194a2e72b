// The operator's edits: each goes to the unit only when the panel may send
// and the value differs from what the panel shows. Under the on-air lock only
// the program and talkback presses go.
#include <QCheckBox>

#include "View/KelmPanel.h"
#include "View/MultimodeButton.h"

namespace KelmControl::View {

using ViewModels::EButtonMode;
using ViewModels::EInputType;

QCoro::Task<> KelmPanel::comboInputSel_SelectionChanged(int index) {
    if (!CanSend()) co_return;
    if (m_locked) {
        ShowCachedControls();
        co_return;
    }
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
    if (!CanSend()) co_return;
    if (m_locked) {
        ShowCachedControls();
        co_return;
    }
    if (!UpdateManualControlInputEnable(on, false)) co_return;
    auto vm = m_viewModel;
    try {
        co_await vm->SetManualInputControlEnabled(on);
    } catch (...) {
        ReportFailure("SetManualInputControlEnabled", std::current_exception());
    }
}

QCoro::Task<> KelmPanel::comboProgramMode_SelectionChanged(int index) {
    if (!CanSend()) co_return;
    if (m_locked) {
        ShowCachedControls();
        co_return;
    }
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
    if (!CanSend()) co_return;
    if (m_locked) {
        ShowCachedControls();
        co_return;
    }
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
    if (!CanSend()) co_return;
    if (m_locked) {
        ShowCachedControls();
        co_return;
    }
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
    if (!CanSend()) co_return;
    if (m_locked) {
        ShowCachedControls();
        co_return;
    }
    const bool checked = talkbackMutes->checkState() == Qt::Checked;
    if (!UpdateTalkbackMutesPgm(checked, false)) co_return;
    auto vm = m_viewModel;
    try {
        co_await vm->SetTalkbackMutesPgm(checked);
    } catch (...) {
        ReportFailure("SetTalkbackMutesPgm", std::current_exception());
    }
}

// A press is sent without a compare, and the cached programState and talkbackState stay untouched:
// they stand for what the LEDs show, and UpdateProgramState or UpdateTalkbackState would skip the
// LED if the cache had already moved.
QCoro::Task<> KelmPanel::MultimodeButton_Changed(MultimodeButton* sender, bool state) {
    if (!CanSend()) co_return;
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
    if (!CanSend()) co_return;
    if (m_locked) {
        ShowCachedControls();
        co_return;
    }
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

void KelmPanel::buttonClose_Click() {
    // The m_closing test also drops a second click, so the removal is asked for once.
    if (m_ignoreGuiEvents || m_closing) return;
    // From here on nothing is sent, not even a gain typed and left unconfirmed
    // when the focus leaves the box as the panel goes.
    m_closing = true;
    // The main view model finds the panel by its view model. Without a main view model the panel
    // only goes deaf.
    if (m_mainViewModel) m_mainViewModel->RemovePanel(m_viewModel);
}

}  // namespace KelmControl::View
