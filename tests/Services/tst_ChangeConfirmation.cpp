#include <QTest>

#include "Services/ChangeConfirmation.h"
#include "Services/ServiceFakes.h"

using namespace KelmControl;
using namespace KelmControl::Services;
using namespace std::chrono_literals;
using Testing::ServiceFakeUnit;

namespace {

Model::SettingsChange TwoFields() {
    Model::SettingsChange change;
    change.InputGain = 200;
    change.TalkbackButtonMode = Model::EButtonMode::Latching;
    return change;
}

}  // namespace

class tst_ChangeConfirmation : public QObject {
    Q_OBJECT

private slots:
    // Both fields leave in one send, and the unit's next status confirms them.
    void adoptedChangeIsConfirmed() {
        auto unit = std::make_shared<ServiceFakeUnit>();
        unit->status.valid = true;
        const auto result = QCoro::waitFor(ApplyAndConfirm(unit, TwoFields(), 5s));
        QCOMPARE(result, EApplyResult::Confirmed);
        QCOMPARE(unit->sent.size(), 1);
        QCOMPARE(unit->sent.first(), TwoFields());
    }

    // The connection's outgoing word is not the unit's until a status came:
    // nothing may be sent before, or the other settings would be reset.
    void silentUnitGetsNothing() {
        auto unit = std::make_shared<ServiceFakeUnit>();
        const auto result = QCoro::waitFor(ApplyAndConfirm(unit, TwoFields(), 300ms));
        QCOMPARE(result, EApplyResult::NotAnswering);
        QVERIFY(unit->sent.isEmpty());
    }

    // A unit that keeps its old state is asked three more times, then the
    // change counts as not confirmed.
    void refusingUnitIsAskedAgainThenNotConfirmed() {
        auto unit = std::make_shared<ServiceFakeUnit>();
        unit->status.valid = true;
        unit->refuses = true;
        const auto result = QCoro::waitFor(ApplyAndConfirm(unit, TwoFields(), 8s));
        QCOMPARE(result, EApplyResult::NotConfirmed);
        QCOMPARE(unit->sent.size(), 4);
        for (const auto& change : unit->sent) QCOMPARE(change, TwoFields());
    }

    // Only part of the change shown is not a confirmation.
    void partlyShownIsNotConfirmed() {
        auto unit = std::make_shared<ServiceFakeUnit>();
        unit->status.valid = true;
        unit->refuses = true;
        unit->status.inputGain = 200;
        QVERIFY(!StatusShows(unit->status, TwoFields()));
        unit->status.talkbackButtonMode = Model::EButtonMode::Latching;
        QVERIFY(StatusShows(unit->status, TwoFields()));
        unit->status.valid = false;
        QVERIFY(!StatusShows(unit->status, TwoFields()));
    }

    void failedSendIsReported() {
        auto unit = std::make_shared<ServiceFakeUnit>();
        unit->status.valid = true;
        unit->failure = QStringLiteral("no stream");
        QCOMPARE(QCoro::waitFor(ApplyAndConfirm(unit, TwoFields(), 1s)), EApplyResult::SendFailed);
    }
};

QTEST_GUILESS_MAIN(tst_ChangeConfirmation)
#include "tst_ChangeConfirmation.moc"
