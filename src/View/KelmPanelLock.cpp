// The on-air lock: every control but the program and talkback presses is read
// only, and a lock in the header says so.
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "Platform/ResourceLoader.h"
#include "View/Dial.h"
#include "View/KelmPanel.h"
#include "View/LockBadge.h"
#include "View/LockedControls.h"
#include "View/PresetMenuButton.h"

namespace KelmControl::View {

using Platform::ResourceLoader;
using ViewModels::EInputType;

void KelmPanel::InitializeLock() {
    m_lockedControls = new LockedControls(
        m_content, ResourceLoader::GetString(QStringLiteral("OnAirLockedControlTooltip")), this);
    for (QWidget* control : std::initializer_list<QWidget*>{
             gainText, gainDial, comboInputSel, manualInputControl, comboProgramMode, programMutes,
             comboTalkbackMode, talkbackMutes, switchFeedback, switchCue})
        m_lockedControls->Add(control);

    m_lockMarker = new QWidget(m_content);
    m_lockMarker->setObjectName(QStringLiteral("lockMarker"));
    auto* layout = new QHBoxLayout(m_lockMarker);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(new LockBadge(m_lockMarker, 16));
    auto* text =
        new QLabel(ResourceLoader::GetString(QStringLiteral("OnAirLockPanelText")), m_lockMarker);
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(text);
    const QString explanation = ResourceLoader::GetString(QStringLiteral("OnAirLockPanelTooltip"));
    m_lockMarker->setToolTip(explanation.toHtmlEscaped());
    m_lockMarker->setAccessibleName(explanation);
    m_lockMarker->hide();
    if (auto* header = m_content->findChild<QHBoxLayout*>(QStringLiteral("headerLayout")))
        header->insertWidget(header->indexOf(butInfo), m_lockMarker);
}

void KelmPanel::SetLocked(bool locked) {
    if (locked == m_locked) return;
    const bool ignoring = m_ignoreGuiEvents;
    m_ignoreGuiEvents = true;
    m_locked = locked;
    // A figure typed but not taken is dropped, not sent when the box is left.
    if (locked) RestoreGainFigure();
    gainText->setReadOnly(locked);
    gainDial->SetReadOnly(locked);
    m_lockedControls->SetLocked(locked);
    for (auto* presets : findChildren<PresetMenuButton*>()) presets->setEnabled(!locked);
    m_lockMarker->setVisible(locked);
    m_ignoreGuiEvents = ignoring;
}

// A change that reached a locked control anyway (assistive technology acts on
// a control directly) is taken back: the controls show what the panel shows.
void KelmPanel::ShowCachedControls() {
    const bool ignoring = m_ignoreGuiEvents;
    m_ignoreGuiEvents = true;
    int input = -1;
    switch (m_deviceState.inputType) {
        case EInputType::Phantom:
            input = 0;
            break;
        case EInputType::Mic:
            input = 1;
            break;
        case EInputType::Line:
            input = 2;
            break;
        default:
            break;
    }
    if (comboInputSel->currentIndex() != input) comboInputSel->setCurrentIndex(input);
    const int program = ConvertButtonMode(m_deviceState.programButtonMode);
    if (comboProgramMode->currentIndex() != program) comboProgramMode->setCurrentIndex(program);
    const int talkback = ConvertButtonMode(m_deviceState.talkbackButtonMode);
    if (comboTalkbackMode->currentIndex() != talkback) comboTalkbackMode->setCurrentIndex(talkback);
    const auto check = [](QCheckBox* box, bool on) {
        if (box->checkState() != (on ? Qt::Checked : Qt::Unchecked)) box->setChecked(on);
    };
    check(manualInputControl, m_deviceState.manualInputControlEnabled);
    check(programMutes, m_deviceState.programMutesTb);
    check(talkbackMutes, m_deviceState.talkbackMutesPgm);
    UpdateBoundParts();
    m_ignoreGuiEvents = ignoring;
}

}  // namespace KelmControl::View
