#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "Services/PresetApplication.h"
#include "support/FakeKelmDevice.h"

using namespace KelmControl;
using namespace KelmControl::Services;
using namespace std::chrono_literals;
using Testing::FakeKelmDevice;

namespace {

struct Rig {
    QTemporaryDir dir;
    std::map<QString, std::shared_ptr<FakeKelmDevice>> units;
    QStringList refusing;
    UnitRegistry registry{
        [this](QString name, QString id) -> QCoro::Task<std::shared_ptr<Model::IKelmDevice>> {
            auto unit = std::make_shared<FakeKelmDevice>(name, id.section(u':', 0, 0));
            unit->status.valid = true;
            unit->adopts = true;
            unit->refuses = refusing.contains(name);
            units[id] = unit;
            co_return unit;
        }};
    PresetStore Store() const { return PresetStore(dir.path()); }
};

// Sets the nine fields a preset holds and leaves TalkbackState and ProgramState empty, so
// comparing with it also shows that no button state slipped in.
Model::SettingsChange Studio() {
    Model::SettingsChange s;
    s.InputGain = 99;
    s.InputType = Model::EInputSel::Mic;
    s.ManualInputControlEnabled = false;
    s.TalkbackButtonMode = Model::EButtonMode::Cough;
    s.ProgramButtonMode = Model::EButtonMode::Latching;
    s.TalkbackMutesPgm = true;
    s.ProgramMutesTb = true;
    s.FeedbackPotLimited = true;
    s.CuePotLimited = false;
    return s;
}

const std::vector<PresetUnit> THREE{
    {"A", "10.0.0.1:41161"}, {"B", "10.0.0.2:41161"}, {"C", "10.0.0.3:41161"}};

}  // namespace

class tst_PresetApplication : public QObject {
    Q_OBJECT

private slots:
    // Each unit's own status decides its result; the connections are given
    // back afterwards.
    void appliedToThreeOneRefusing() {
        Rig rig;
        rig.refusing = {QStringLiteral("B")};
        QCOMPARE(rig.Store().Save(QStringLiteral("studio"), Studio()), std::nullopt);
        auto result = QCoro::waitFor(
            ApplyPreset(rig.registry, rig.Store(), QStringLiteral("studio"), THREE, 1500ms,
                        ChangeSource::EKind::Panel));
        QVERIFY(std::holds_alternative<std::vector<PresetUnitResult>>(result));
        const auto& results = std::get<std::vector<PresetUnitResult>>(result);
        QCOMPARE(results.size(), 3u);
        QCOMPARE(results[0].Result, Model::EChangeResult::Confirmed);
        QCOMPARE(results[1].Result, Model::EChangeResult::NotConfirmed);
        QCOMPARE(results[2].Result, Model::EChangeResult::Confirmed);
        QCOMPARE(PresetResultsText(results),
                 QStringLiteral("A: applied\nB: not confirmed\nC: applied"));
        // Every preset field in one packet, never a button state.
        QCOMPARE(rig.units["10.0.0.3:41161"]->sent.first(), Studio());
        QVERIFY(rig.registry.OpenIds().isEmpty());
    }

    void damagedPresetSendsNothing() {
        Rig rig;
        QFile file(rig.dir.path() + QStringLiteral("/bad.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"format":"kelm-preset","version":7,"settings":{}})");
        file.close();
        auto result = QCoro::waitFor(
            ApplyPreset(rig.registry, rig.Store(), QStringLiteral("bad"), THREE, 1s,
                        ChangeSource::EKind::Panel));
        QVERIFY(std::holds_alternative<PresetProblem>(result));
        const auto& problem = std::get<PresetProblem>(result);
        QCOMPARE(problem.Kind, PresetProblem::EKind::OtherVersion);
        QCOMPARE(problem.Preset, QStringLiteral("bad"));
        QCOMPARE(problem.Detail, QStringLiteral("7"));
        QVERIFY(rig.units.empty());
    }

    void savedFromWhatTheUnitReported() {
        Rig rig;
        auto panel = QCoro::waitFor(rig.registry.Acquire(QStringLiteral("A"), THREE[0].Id));
        rig.units[THREE[0].Id]->Adopt(Studio());
        rig.units[THREE[0].Id]->status.talkbackState = true;
        QCOMPARE(QCoro::waitFor(
                     SavePreset(rig.registry, rig.Store(), QStringLiteral("from A"), THREE[0], 1s,
                                PresetStore::EOverwrite::Refuse)),
                 std::nullopt);
        QCOMPARE(std::get<Model::SettingsChange>(rig.Store().Load(QStringLiteral("from A"))),
                 Studio());
        // The panel's hold stays.
        QCOMPARE(rig.registry.LeaseCount(THREE[0].Id), 1);
        const auto refused = QCoro::waitFor(SavePreset(rig.registry, rig.Store(),
                                                       QStringLiteral("../x"), THREE[0], 1s,
                                                       PresetStore::EOverwrite::Replace));
        QVERIFY(refused);
        QCOMPARE(refused->Kind, PresetProblem::EKind::NameLeadingDot);
    }

    // Saving under a name in use keeps the old preset unless it is to be replaced.
    void savingAgainNeedsTheChoiceToReplace() {
        Rig rig;
        auto panel = QCoro::waitFor(rig.registry.Acquire(QStringLiteral("A"), THREE[0].Id));
        rig.units[THREE[0].Id]->Adopt(Studio());
        const auto save = [&](PresetStore::EOverwrite overwrite) {
            return QCoro::waitFor(SavePreset(rig.registry, rig.Store(), QStringLiteral("studio"),
                                             THREE[0], 1s, overwrite));
        };
        QCOMPARE(save(PresetStore::EOverwrite::Refuse), std::nullopt);
        Model::SettingsChange louder = Studio();
        louder.InputGain = 200;
        rig.units[THREE[0].Id]->Adopt(louder);
        const auto refused = save(PresetStore::EOverwrite::Refuse);
        QVERIFY(refused);
        QCOMPARE(refused->Kind, PresetProblem::EKind::Exists);
        QCOMPARE(std::get<Model::SettingsChange>(rig.Store().Load(QStringLiteral("studio"))),
                 Studio());
        QCOMPARE(save(PresetStore::EOverwrite::Replace), std::nullopt);
        QCOMPARE(std::get<Model::SettingsChange>(rig.Store().Load(QStringLiteral("studio"))),
                 louder);
        // Nothing but the preset is left in the folder.
        QCOMPARE(QDir(rig.dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("studio.json")});
    }
};

QTEST_GUILESS_MAIN(tst_PresetApplication)
#include "tst_PresetApplication.moc"
