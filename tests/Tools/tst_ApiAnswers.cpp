// What kelmctl makes of the answers of a running instance's API: the result
// and exit status of a change, the exit status of anything else, the unit
// states it prints, and the change it sends.

#include <QJsonDocument>
#include <QTest>

#include "ApiAnswers.h"
#include "CtlRun.h"
#include "Services/UnitFields.h"

using namespace KelmControl;
using namespace KelmControl::Tools;

namespace {

ApiAnswer Answer(int status, const QByteArray& body) {
    ApiAnswer answer;
    answer.Status = status;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    answer.Body = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    if (status == 0) answer.Failure = QStringLiteral("Connection refused");
    return answer;
}

// The value of a field as PATCH reads it (the API's reading of JSON values).
QString ValueText(const QJsonValue& value) {
    if (value.isBool()) return value.toBool() ? QStringLiteral("on") : QStringLiteral("off");
    if (value.isDouble()) return QString::number(value.toDouble());
    return value.toString();
}

}  // namespace

class tst_ApiAnswers : public QObject {
    Q_OBJECT

private slots:
    void changeResult_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("exit");
        QTest::newRow("confirmed") << 200 << QByteArray("{\"result\":\"applied\"}")
                                   << "applied" << int(EXIT_DONE);
        QTest::newRow("not confirmed") << 504 << QByteArray("{\"result\":\"not confirmed\"}")
                                       << "not confirmed" << int(EXIT_NOT_CONFIRMED);
        QTest::newRow("not answering") << 409 << QByteArray("{\"result\":\"not answering\"}")
                                       << "not answering" << int(EXIT_NOT_CONFIRMED);
        QTest::newRow("unknown unit") << 404 << QByteArray("{\"error\":\"unit \\\"x\\\" not found\"}")
                                      << "not found" << int(EXIT_NOT_FOUND);
        QTest::newRow("not opened") << 502 << QByteArray("{\"error\":\"the unit could not be opened\"}")
                                    << "refused" << int(EXIT_NETWORK);
        QTest::newRow("instance gone") << 0 << QByteArray() << "refused" << int(EXIT_NETWORK);
        QTest::newRow("token refused") << 401 << QByteArray("{\"error\":\"a token is needed\"}")
                                       << "refused" << int(EXIT_NETWORK);
        QTest::newRow("view only") << 403 << QByteArray("{\"error\":\"this token may only view\"}")
                                   << "refused" << int(EXIT_NETWORK);
        QTest::newRow("too many") << 429 << QByteArray("{\"error\":\"more than 50\"}")
                                  << "refused" << int(EXIT_NETWORK);
        QTest::newRow("stopping") << 500 << QByteArray("{\"error\":\"stopping\"}") << "refused"
                                  << int(EXIT_NETWORK);
        // A status and a result that disagree confirm nothing.
        QTest::newRow("200 without applied") << 200 << QByteArray("{\"result\":\"not confirmed\"}")
                                             << "refused" << int(EXIT_NETWORK);
        QTest::newRow("applied with 504") << 504 << QByteArray("{\"result\":\"applied\"}")
                                          << "refused" << int(EXIT_NETWORK);
        QTest::newRow("200 without a body") << 200 << QByteArray() << "refused" << int(EXIT_NETWORK);
    }

    void changeResult() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, result);
        QFETCH(int, exit);
        const UnitResult got = ApiAnswers::ChangeResult(QStringLiteral("Booth 1"),
                                                        QStringLiteral("10.0.0.1:41161"),
                                                        Answer(status, body));
        QCOMPARE(got.Result, result);
        QCOMPARE(got.Exit, exit);
        QCOMPARE(got.Name, QStringLiteral("Booth 1"));
        QCOMPARE(got.Id, QStringLiteral("10.0.0.1:41161"));
    }

    void presetResult_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("exit");
        QTest::newRow("applied") << "applied" << "applied" << int(EXIT_DONE);
        QTest::newRow("not confirmed") << "not confirmed" << "not confirmed" << int(EXIT_NOT_CONFIRMED);
        QTest::newRow("not answering") << "not answering" << "not answering" << int(EXIT_NOT_CONFIRMED);
        QTest::newRow("refused") << "refused" << "refused" << int(EXIT_NETWORK);
        // The unit missing from the answer: the preset did not reach it.
        QTest::newRow("no result") << "" << "refused" << int(EXIT_NETWORK);
    }

    void presetResult() {
        QFETCH(QString, given);
        QFETCH(QString, result);
        QFETCH(int, exit);
        const UnitResult got = ApiAnswers::PresetResult(QStringLiteral("A"), QStringLiteral("a:1"), given);
        QCOMPARE(got.Result, result);
        QCOMPARE(got.Exit, exit);
    }

    void exitOfOtherAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("exit");
        QTest::newRow("ok") << 200 << int(EXIT_DONE);
        QTest::newRow("bad request") << 400 << int(EXIT_BAD_ARGUMENTS);
        QTest::newRow("unknown") << 404 << int(EXIT_NOT_FOUND);
        QTest::newRow("no answer") << 0 << int(EXIT_NETWORK);
        QTest::newRow("unauthorized") << 401 << int(EXIT_NETWORK);
        QTest::newRow("forbidden") << 403 << int(EXIT_NETWORK);
        QTest::newRow("server error") << 500 << int(EXIT_NETWORK);
    }

    void exitOfOtherAnswers() {
        QFETCH(int, status);
        QFETCH(int, exit);
        QCOMPARE(ApiAnswers::Exit(Answer(status, "{}")), exit);
    }

    // Whatever went wrong is said in words a user can act on, without the token.
    void problems() {
        QVERIFY(ApiAnswers::Problem(Answer(0, {})).contains(QStringLiteral("does not answer")));
        QVERIFY(ApiAnswers::Problem(Answer(0, {})).contains(QStringLiteral("Connection refused")));
        QVERIFY(ApiAnswers::Problem(Answer(401, "{}")).contains(QStringLiteral("refuses kelmctl's token")));
        QCOMPARE(ApiAnswers::Problem(Answer(400, "{\"error\":\"\\\"b\\\" fits 2 units\"}")),
                 QStringLiteral("\"b\" fits 2 units"));
        QCOMPARE(ApiAnswers::Problem(Answer(502, "{}")),
                 QStringLiteral("the running KelmControl answered HTTP 502"));
    }

    // A unit read back from the API prints as the unit it was: every field,
    // the gain by its step.
    void snapshotRoundTrip_data() {
        QTest::addColumn<int>("gain");
        QTest::addColumn<int>("input");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("flags");
        QTest::newRow("low, line, intelligent, off") << 0 << int(Model::EInputSel::Line)
                                                     << int(Model::EButtonMode::Intelligent) << false;
        QTest::newRow("odd step, mic, latching, on") << 137 << int(Model::EInputSel::Mic)
                                                     << int(Model::EButtonMode::Latching) << true;
        QTest::newRow("top, phantom, always-off") << 255 << int(Model::EInputSel::Phantom)
                                                  << int(Model::EButtonMode::AlwaysOff) << true;
    }

    void snapshotRoundTrip() {
        QFETCH(int, gain);
        QFETCH(int, input);
        QFETCH(int, mode);
        QFETCH(bool, flags);
        Services::UnitSnapshot s;
        s.Name = QStringLiteral("Booth\t1");
        s.Id = QStringLiteral("10.0.0.1:41161");
        s.HostName = QStringLiteral("booth-1.local");
        s.Model = QStringLiteral("0020");
        s.FirmwareVersion = QStringLiteral("1.2");
        s.MulticastAddress = QStringLiteral("239.1.2.3");
        s.MulticastPort = QStringLiteral("41162");
        s.Alive = flags;
        s.StatusValid = true;
        s.InputGain = static_cast<std::uint8_t>(gain);
        s.InputType = static_cast<Model::EInputSel>(input);
        s.ManualInputControlEnabled = flags;
        s.TalkbackButtonMode = static_cast<Model::EButtonMode>(mode);
        s.ProgramButtonMode = Model::EButtonMode::Cough;
        s.TalkbackMutesPgm = flags;
        s.ProgramMutesTb = !flags;
        s.FeedbackPotLimited = flags;
        s.CuePotLimited = !flags;
        s.TalkbackState = flags;
        s.ProgramState = !flags;
        s.MeterLevel = 0x1234;
        // Through the wire as JSON text, as the client gets it.
        const QJsonObject sent = QJsonDocument::fromJson(
                                     QJsonDocument(s.ToJson()).toJson()).object();
        const Services::UnitSnapshot back = ApiAnswers::Snapshot(sent);
        QCOMPARE(back.ToJson(), s.ToJson());
        QVERIFY(back.SameBesidesMeter(s));
        QCOMPARE(back.MeterLevel, s.MeterLevel);
        QVERIFY(back.PresetSettings() == s.PresetSettings());
    }

    // What PATCH reads from the body is the change asked for, nothing more.
    void changeBodyRoundTrip_data() {
        QTest::addColumn<QStringList>("assignments");
        QTest::newRow("gain in dB") << QStringList{QStringLiteral("gain_db=6")};
        QTest::newRow("gain step") << QStringList{QStringLiteral("gain_raw=201")};
        QTest::newRow("modes and input")
            << QStringList{QStringLiteral("input=phantom"), QStringLiteral("talkback_mode=always-on"),
                           QStringLiteral("program_mode=momentary")};
        QTest::newRow("flags") << QStringList{QStringLiteral("manual_input=on"),
                                              QStringLiteral("talkback_mutes_program=false"),
                                              QStringLiteral("program_mutes_talkback=1"),
                                              QStringLiteral("feedback_pot_limited=off"),
                                              QStringLiteral("cue_pot_limited=true")};
    }

    void changeBodyRoundTrip() {
        QFETCH(QStringList, assignments);
        Model::SettingsChange asked;
        for (const QString& assignment : assignments) {
            QVERIFY(!Services::UnitFields::ParseAssignment(assignment, asked));
        }
        const QJsonObject body = ApiAnswers::ChangeBody(asked);
        QCOMPARE(body.size(), assignments.size());
        Model::SettingsChange read;
        for (auto it = body.begin(); it != body.end(); ++it) {
            QVERIFY2(!Services::UnitFields::ParseField(it.key(), ValueText(it.value()), read),
                     qPrintable(it.key()));
        }
        QVERIFY(read == asked);
    }
};

QTEST_GUILESS_MAIN(tst_ApiAnswers)
#include "tst_ApiAnswers.moc"
