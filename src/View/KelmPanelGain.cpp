// The gain box: the figure in dB, the knob, and the typed gain.
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include "Platform/Culture.h"
#include "View/Dial.h"
#include "View/KelmPanel.h"

namespace KelmControl::View {

namespace {

// Converts between the percent the view model takes and the dB figure the operator reads, on a
// straight line: 0 % is -18 dB, 50 % is 0 dB and 100 % is +18 dB. A turn of the dial and a typed
// figure both pass through UpdateInputGain, which moves the cache and the box, before the percent
// is sent.
constexpr double GAIN_MIN_DB = -18.0;
constexpr double GAIN_MAX_DB = 18.0;
// Has to stay GAIN_MAX_DB minus GAIN_MIN_DB, or a typed 18 would no longer give 100 %.
constexpr double GAIN_RANGE_DB = 36.0;

QString GainFigure(double percent) {
    return Platform::Culture::FormatOneDecimal(percent * GAIN_RANGE_DB / 100.0 + GAIN_MIN_DB);
}

}  // namespace

// dialToo is false when the dial itself is the source, so that it is not written back while being
// turned.
bool KelmPanel::UpdateInputGain(double percent, bool dialToo) {
    if (percent == m_deviceState.inputGainPercent) return false;
    m_deviceState.inputGainPercent = percent;
    const QString figure = GainFigure(percent);
    if (gainText->text() != figure) gainText->setText(figure);
    if (dialToo) {
        gainDial->Value(gainDial->Minimum() +
                        (gainDial->Maximum() - gainDial->Minimum()) * percent / 100.0);
    }
    return true;
}

QString KelmPanel::ShownGainFigure() const {
    return m_valuesShown ? GainFigure(m_deviceState.inputGainPercent) : NoValueText();
}

bool KelmPanel::GainTyped() const { return gainText->text() != ShownGainFigure(); }

void KelmPanel::StopWaitingForClick() {
    if (m_gainCommitPending) qApp->removeEventFilter(this);
    m_gainCommitPending = false;
    m_gainClickReleased = false;
}

void KelmPanel::RestoreGainFigure() {
    StopWaitingForClick();
    const QString figure = ShownGainFigure();
    if (gainText->text() != figure) gainText->setText(figure);
}

void KelmPanel::OnDialRotated(void*, const Platform::PropertyChangedArgs&) {
    if (!CanSend() || m_locked) return;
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

// Leaving the box takes what was typed; the text as the panel showed it is no
// change (it would resend a figure the unit may since have left). The box
// keeps its focus while the window is inactive or a popup is open, so that
// is not leaving it. A click elsewhere takes the text only once it is over,
// with whatever it opened: a click that closes the panel (its close button,
// unticking its entry, removing it from the list) drops what was typed.
void KelmPanel::GainBox_FocusOut(Qt::FocusReason reason) {
    if (m_ignoreGuiEvents) return;
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return;
    if (!GainTyped()) return;
    if (reason == Qt::MouseFocusReason && QGuiApplication::mouseButtons() != Qt::NoButton) {
        if (!m_gainCommitPending) {
            m_gainCommitPending = true;
            m_gainClickReleased = false;
            qApp->installEventFilter(this);
        }
        return;
    }
    gainText_LostFocus();
}

void KelmPanel::GainBox_ClickOver() {
    if (m_gainCheckScheduled) return;
    m_gainCheckScheduled = true;
    // After the click's own handling, which may open a menu or a question.
    QTimer::singleShot(0, this, [this] {
        m_gainCheckScheduled = false;
        if (!m_gainCommitPending) return;
        if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) return;
        StopWaitingForClick();
        if (GainTyped()) gainText_LostFocus();
    });
}

QCoro::Task<> KelmPanel::gainText_LostFocus() {
    if (m_ignoreGuiEvents) co_return;
    StopWaitingForClick();
    // Typed but not taken while the panel closes, is locked or cannot send: dropped.
    if (!CanSend() || m_locked) {
        if (!m_closing) RestoreGainFigure();
        co_return;
    }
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
    if (key == Qt::Key_Escape) {
        // Escape takes back what was typed; with nothing typed it is not ours.
        if (!GainTyped()) return false;
        RestoreGainFigure();
        return true;
    }
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    gainText_LostFocus();
    return true;
}

}  // namespace KelmControl::View
