// The panel's marks of changes made elsewhere.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "Services/ShowLogRecorder.h"
#include "Services/UnitFields.h"
#include "View/ChangeTexts.h"
#include "View/ChangedElsewhereMarks.h"
#include "View/Dial.h"
#include "View/KelmPanel.h"
#include "View/MultimodeButton.h"

namespace KelmControl::View {

namespace Fields = Services::UnitFields;

void KelmPanel::SetUpOutsideMarks() {
    m_changedElsewhere = new ChangedElsewhereMarks(this);
    m_changedElsewhere->Add(Fields::GAIN_DB, {gainText, gainDial});
    m_changedElsewhere->Add(Fields::INPUT, {comboInputSel});
    m_changedElsewhere->Add(Fields::MANUAL_INPUT, {manualInputControl});
    m_changedElsewhere->Add(Fields::PROGRAM_MODE, {comboProgramMode});
    m_changedElsewhere->Add(Fields::PROGRAM_MUTES_TALKBACK, {programMutes});
    m_changedElsewhere->Add(QStringLiteral("program"), {butProgram});
    m_changedElsewhere->Add(Fields::TALKBACK_MODE, {comboTalkbackMode});
    m_changedElsewhere->Add(Fields::TALKBACK_MUTES_PROGRAM, {talkbackMutes});
    m_changedElsewhere->Add(QStringLiteral("talkback"), {butTalkback});
    m_changedElsewhere->Add(Fields::FEEDBACK_POT_LIMITED, {switchFeedback});
    m_changedElsewhere->Add(Fields::CUE_POT_LIMITED, {switchCue});
}

void KelmPanel::FollowOutsideChanges(Platform::Event<Services::OutsideChange>& changes) {
    StopFollowingOutsideChanges();
    m_outsideChanges = &changes;
    m_outsideSubscription = changes.Subscribe(
        [this](void*, const Services::OutsideChange& change) { ShowOutsideChange(change); });
}

void KelmPanel::StopFollowingOutsideChanges() {
    if (m_outsideChanges) m_outsideChanges->Unsubscribe(m_outsideSubscription);
    m_outsideChanges = nullptr;
}

void KelmPanel::ShowOutsideChange(const Services::OutsideChange& change) {
    if (!m_viewModel || m_closing || change.Seen.UnitId != m_viewModel->Id()) return;
    // Logs of release 1.0's tools may spell the field in kebab case.
    m_changedElsewhere->Show(Fields::CanonicalField(change.Seen.Field).value_or(change.Seen.Field),
                             ChangeTexts::MarkText(change));
}

}  // namespace KelmControl::View
