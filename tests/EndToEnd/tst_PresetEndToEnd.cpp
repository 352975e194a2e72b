// Presets with kelmctl against three simulated units: saved from one unit,
// applied to all three at once while one of them refuses, and a damaged
// preset refused before anything is sent.

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include "E2eKelmctl.h"
#include "E2eModelGraph.h"
#include "support/E2eLab.h"
#include "support/E2eSimProcess.h"

using namespace KelmControl;
using namespace KelmControl::Tests;

namespace {

constexpr int SIM_HOST = 2;
constexpr int TIMEOUT_MS = 10000;

QString Id(int n) { return UnitId(n == 0 ? E2eLab::HostAddress(SIM_HOST) : E2eLab::ExtraAddress(n)); }

}  // namespace

class tst_PresetEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!E2eLab::SkipReason().isEmpty()) QSKIP(qPrintable(E2eLab::SkipReason()));
        QVERIFY(m_data.isValid());
        // kelmctl, run from here, keeps its presets in this folder.
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
        QVERIFY(E2eLab::AddAddress(SIM_HOST, E2eLab::ExtraAddress(1)));
        QVERIFY(E2eLab::AddAddress(SIM_HOST, E2eLab::ExtraAddress(2)));
        m_sim = std::make_unique<E2eSimProcess>();
        QVERIFY2(m_sim->Start(SIM_HOST,
                              {QStringLiteral("--dnssd-backend"), E2eLab::Backend(),
                               QStringLiteral("--unit"), QStringLiteral("A@") + E2eLab::HostAddress(SIM_HOST),
                               QStringLiteral("--unit"), QStringLiteral("B@") + E2eLab::ExtraAddress(1),
                               QStringLiteral("--unit"), QStringLiteral("C@") + E2eLab::ExtraAddress(2)}),
                 qPrintable(m_sim->Errors()));
        for (const char* line : {"set A gain 150", "set A input phantom", "set A manual on",
                                 "set A talkback-mode latching", "set A program-mode cough",
                                 "set A talkback-mutes-pgm on", "set A feedback-limited off",
                                 "set A talkback on"}) {
            QVERIFY(m_sim->Control(QString::fromLatin1(line)));
        }
    }

    void cleanupTestCase() { m_sim.reset(); }

    void presetAppliedToThreeUnitsOneRefusing() {
        const auto saved = RunKelmctl({"preset", "save", "studio", "A", "--wait", "8"});
        QCOMPARE(saved.Exit, 0);
        QVERIFY2(saved.Err.isEmpty(), saved.Err.constData());
        // Saved again, it is kept unless replacing it is asked for.
        const auto again = RunKelmctl({"preset", "save", "studio", "B"});
        QCOMPARE(again.Exit, 2);
        QVERIFY2(again.Err.contains("exists already"), again.Err.constData());
        QCOMPARE(RunKelmctl({"preset", "save", "studio", "A", "--force"}).Exit, 0);
        const QString file = m_data.path() + QStringLiteral("/kelmcontrol/presets/studio.json");
        QVERIFY2(QFile::exists(file), qPrintable(file));
        // The unit's own step beside its figure.
        QFile stored(file);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        const QJsonObject kept = QJsonDocument::fromJson(stored.readAll()).object().value("settings").toObject();
        QCOMPARE(kept.value("gain_raw").toInt(), 150);
        QCOMPARE(kept.value("gain_db").toDouble(), 3.15);
        const auto listed = RunKelmctl({"preset", "list"});
        QCOMPARE(listed.Out, QByteArray("studio\n"));

        QVERIFY(m_sim->Control(QStringLiteral("refuse-control C on")));
        m_sim->ClearPackets();
        const auto applied = RunKelmctl({"preset", "apply", "studio", "A", "B", "C", "--json", "--timeout", "4",
                                         "--wait", "8"});
        QVERIFY(m_sim->Control(QStringLiteral("refuse-control C off")));
        QCOMPARE(applied.Exit, 3);
        QVERIFY(applied.Err.contains("not confirmed by every unit"));
        const QJsonArray results = QJsonDocument::fromJson(applied.Out).array();
        QCOMPARE(results.size(), 3);
        QCOMPARE(results[0].toObject().value("result").toString(), QStringLiteral("applied"));
        QCOMPARE(results[1].toObject().value("result").toString(), QStringLiteral("applied"));
        QCOMPARE(results[2].toObject().value("result").toString(), QStringLiteral("not confirmed"));
        QCOMPARE(results[2].toObject().value("id").toString(), Id(2));
        QCOMPARE(results[2].toObject().value("name").toString(), QStringLiteral("C"));

        // B was sent A's settings, and never the talkback that was on at A.
        QVERIFY(m_sim->WaitForPacket(
            [](const QJsonObject& p) {
                return p.value("unit").toString() == "B" && p.value("command").toString() == "SetControl";
            },
            TIMEOUT_MS));
        const QJsonObject b = m_sim->PacketsOf("B", "SetControl").first();
        QCOMPARE(b.value("inputGain").toInt(), 150);
        QCOMPARE(b.value("inputType").toString(), QStringLiteral("Phantom"));
        QCOMPARE(b.value("manualInputControl").toBool(), true);
        QCOMPARE(b.value("talkbackButtonMode").toString(), QStringLiteral("Latching"));
        QCOMPARE(b.value("programButtonMode").toString(), QStringLiteral("Cough"));
        QCOMPARE(b.value("talkbackMutesPgm").toBool(), true);
        QCOMPARE(b.value("feedbackPotLimited").toBool(), false);
        QCOMPARE(b.value("cuePotLimited").toBool(), true);
        QCOMPARE(b.value("talkbackState").toBool(), false);

        // C was asked, kept its own settings, and says so.
        QVERIFY(!m_sim->PacketsOf("C", "SetControl").isEmpty());
        const auto shown = RunKelmctl({"show", "C", "--json", "--wait", "8"});
        QCOMPARE(shown.Exit, 0);
        const QJsonObject c = QJsonDocument::fromJson(shown.Out).object();
        QCOMPARE(c.value("input").toString(), QStringLiteral("line"));
        QCOMPARE(c.value("talkback_mode").toString(), QStringLiteral("intelligent"));
    }

    // A preset of two fields changes those two at the units found, leaves
    // the rest as it is, and tells of the unit that is not there.
    void partialPresetWithKeepGoing() {
        QTemporaryDir elsewhere;
        const QString file = elsewhere.path() + QStringLiteral("/talk.json");
        QFile partial(file);
        QVERIFY(partial.open(QIODevice::WriteOnly));
        partial.write(R"({"format":"kelm-preset","version":2,"settings":{"talkback_mode":"momentary","program_mutes_talkback":true}})");
        partial.close();
        QVERIFY(m_sim->Control(QStringLiteral("set B gain 40")));
        m_sim->ClearPackets();
        // Without --keep-going: nothing is sent, and the error is JSON too.
        const auto refused = RunKelmctl({"preset", "apply", "--file", file, "B", "Nobody", "--json", "--wait", "3"});
        QCOMPARE(refused.Exit, 4);
        QCOMPARE(QJsonDocument::fromJson(refused.Err).object().value("code").toInt(), 4);
        const QJsonArray notSent = QJsonDocument::fromJson(refused.Out).array();
        QCOMPARE(notSent.size(), 2);
        QCOMPARE(notSent[0].toObject().value("result").toString(), QStringLiteral("not sent"));
        QCOMPARE(notSent[1].toObject().value("result").toString(), QStringLiteral("not found"));
        QTest::qWait(500);
        QVERIFY(m_sim->PacketsOf("B", "SetControl").isEmpty());

        const auto applied = RunKelmctl({"preset", "apply", "--file", file, "A", "B", "Nobody",
                                         "--keep-going", "--json", "--wait", "3"});
        QCOMPARE(applied.Exit, 4);
        const QJsonArray results = QJsonDocument::fromJson(applied.Out).array();
        QCOMPARE(results.size(), 3);
        QCOMPARE(results[0].toObject().value("result").toString(), QStringLiteral("applied"));
        QCOMPARE(results[1].toObject().value("result").toString(), QStringLiteral("applied"));
        QCOMPARE(results[2].toObject().value("name").toString(), QStringLiteral("Nobody"));
        QVERIFY(results[2].toObject().value("id").isNull());
        QCOMPARE(results[2].toObject().value("result").toString(), QStringLiteral("not found"));
        const QJsonObject error = QJsonDocument::fromJson(applied.Err).object();
        QCOMPARE(error.value("missing").toArray(), QJsonArray{"Nobody"});
        QVERIFY(m_sim->WaitForPacket(
            [](const QJsonObject& p) {
                return p.value("unit").toString() == "B" && p.value("command").toString() == "SetControl";
            },
            TIMEOUT_MS));
        const QJsonObject b = m_sim->PacketsOf("B", "SetControl").first();
        QCOMPARE(b.value("talkbackButtonMode").toString(), QStringLiteral("Momentary"));
        QCOMPARE(b.value("programMutesTb").toBool(), true);
        // The gain was not in the preset: B keeps its own.
        QCOMPARE(b.value("inputGain").toInt(), 40);
    }

    // A preset that is a device or a FIFO is refused at once, without
    // reading from it.
    void presetThatIsNoRegularFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to /dev/zero") << "zero";
        QTest::newRow("FIFO") << "fifo";
    }

    void presetThatIsNoRegularFile() {
        QFETCH(QString, kind);
        const QString folder = m_data.path() + QStringLiteral("/kelmcontrol/presets");
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + u'/' + kind + QStringLiteral(".json");
        QFile::remove(path);
        if (kind == "zero") {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        m_sim->ClearPackets();
        for (const QStringList& how : {QStringList{"preset", "apply", kind, "A"},
                                       QStringList{"preset", "apply", "--file", path, "A"}}) {
            const auto result = RunKelmctl(how);
            QCOMPARE(result.Exit, 2);
            QVERIFY2(result.Err.contains("not a regular file"), result.Err.constData());
        }
        QVERIFY(m_sim->PacketsOf("A", "SetControl").isEmpty());
        QFile::remove(path);
    }

    // A damaged preset is refused whole: nothing reaches any unit.
    void damagedPresetSendsNothing() {
        QDir().mkpath(m_data.path() + QStringLiteral("/kelmcontrol/presets"));
        QFile broken(m_data.path() + QStringLiteral("/kelmcontrol/presets/broken.json"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(R"({"format":"kelm-preset","version":1,"settings":{"gain-db":3,"input":"usb"}})");
        broken.close();
        m_sim->ClearPackets();
        const auto result = RunKelmctl({"preset", "apply", "broken", "A", "B"});
        QCOMPARE(result.Exit, 2);
        QVERIFY2(result.Err.contains("preset \"broken\" refused"), result.Err.constData());
        QTest::qWait(500);
        QVERIFY(m_sim->PacketsOf("A", "SetControl").isEmpty());
        QVERIFY(m_sim->PacketsOf("B", "SetControl").isEmpty());

        const auto escape = RunKelmctl({"preset", "save", "../outside", "A"});
        QCOMPARE(escape.Exit, 2);
        QVERIFY(!QFile::exists(m_data.path() + QStringLiteral("/kelmcontrol/outside.json")));
    }

private:
    QTemporaryDir m_data;
    std::unique_ptr<E2eSimProcess> m_sim;
};

int main(int argc, char* argv[]) { return RunE2eTests<tst_PresetEndToEnd>(argc, argv); }

#include "tst_PresetEndToEnd.moc"
