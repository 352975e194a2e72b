/*
 * Checks the text form of unit settings: FIELD=VALUE assignments, the names of inputs and modes,
 * and gain in decibels. ParseAssignment writes an accepted value into the given SettingsChange and
 * returns nothing, or returns a refusal and leaves the change alone. The accepting test lists the
 * fields that were set and compares that list, while the refusing test looks for words in the
 * English message. The last two tests walk through gain steps and enum values to show that
 * converting there and back loses nothing.
 */
#include <QTest>

#include "Services/EnglishReasons.h"
#include "Services/GainDecibels.h"
#include "Services/UnitFields.h"

using namespace KelmControl;
using namespace KelmControl::Services;
using Model::EButtonMode;
using Model::EInputSel;

class tst_UnitFields : public QObject {
    Q_OBJECT

private slots:
    void acceptedAssignments_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The 256 steps have no exact middle: halfway between 0 and 255 is 127.5, and 0 dB is
        // fixed at 128.
        QTest::newRow("gain 0 dB is the middle step") << "gain-db=0"
                                                      << "gain 128";
        QTest::newRow("gain -18 dB") << "gain-db=-18"
                                     << "gain 0";
        QTest::newRow("gain 18 dB") << "gain-db=18"
                                    << "gain 255";
        QTest::newRow("gain 5.5 dB") << "gain-db=5.5"
                                     << "gain 167";
        // The number after input or a mode is the enum's own value, so reordering the enum breaks
        // these rows.
        QTest::newRow("input phantom") << "input=phantom"
                                       << "input 2";
        QTest::newRow("manual input on") << "manual-input=on"
                                         << "manual 1";
        QTest::newRow("talkback always-off") << "talkback-mode=always-off"
                                             << "talkback-mode 5";
        QTest::newRow("program cough") << "program-mode=cough"
                                       << "program-mode 3";
        QTest::newRow("talkback mutes program") << "talkback-mutes-program=on"
                                                << "tb-mutes 1";
        QTest::newRow("program mutes talkback off") << "program-mutes-talkback=off"
                                                    << "pgm-mutes 0";
        QTest::newRow("feedback pot not limited") << "feedback-pot-limited=off"
                                                  << "feedback 0";
        QTest::newRow("cue pot limited") << "cue-pot-limited=on"
                                         << "cue 1";
    }

    void acceptedAssignments() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        Model::SettingsChange change;
        QCOMPARE(UnitFields::ParseAssignment(text, change), std::nullopt);
        // Each field that is set adds an entry, so a parser that also touched another of these
        // nine would give a longer list.
        QStringList set;
        if (change.InputGain) set << QStringLiteral("gain %1").arg(*change.InputGain);
        if (change.InputType) set << QStringLiteral("input %1").arg(int(*change.InputType));
        if (change.ManualInputControlEnabled)
            set << QStringLiteral("manual %1").arg(*change.ManualInputControlEnabled);
        if (change.TalkbackButtonMode)
            set << QStringLiteral("talkback-mode %1").arg(int(*change.TalkbackButtonMode));
        if (change.ProgramButtonMode)
            set << QStringLiteral("program-mode %1").arg(int(*change.ProgramButtonMode));
        if (change.TalkbackMutesPgm)
            set << QStringLiteral("tb-mutes %1").arg(*change.TalkbackMutesPgm);
        if (change.ProgramMutesTb)
            set << QStringLiteral("pgm-mutes %1").arg(*change.ProgramMutesTb);
        if (change.FeedbackPotLimited)
            set << QStringLiteral("feedback %1").arg(*change.FeedbackPotLimited);
        if (change.CuePotLimited) set << QStringLiteral("cue %1").arg(*change.CuePotLimited);
        QCOMPARE(set, QStringList{expected});
    }

    // A refusal names the field and what it accepts, and changes nothing.
    void refusedAssignments_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("mentions");
        QTest::newRow("gain above range") << "gain-db=18.5" << QStringList{"gain-db", "-18 to 18"};
        QTest::newRow("gain not a number") << "gain-db=loud" << QStringList{"gain-db", "-18 to 18"};
        // nan can pass as a number and is neither below nor above a limit, so a test for being
        // outside the range would not catch it.
        QTest::newRow("gain not finite") << "gain-db=nan" << QStringList{"gain-db"};
        QTest::newRow("unknown input") << "input=usb" << QStringList{"input", "line|mic|phantom"};
        QTest::newRow("mode in the simulator's spelling")
            << "talkback-mode=alwayson"
            << QStringList{"talkback-mode",
                           "intelligent|momentary|latching|cough|always-on|always-off"};
        // Flags are on or off in this form, while an OSC message takes 1 or 0.
        QTest::newRow("flag as a number")
            << "cue-pot-limited=1" << QStringList{"cue-pot-limited", "on|off"};
        // An unknown field is answered with the known ones; two of them stand for the list.
        QTest::newRow("unknown field")
            << "volume=3" << QStringList{"volume", "gain-db", "cue-pot-limited"};
        QTest::newRow("no equals sign") << "gain-db" << QStringList{"FIELD=VALUE", "gain-db"};
        QTest::newRow("empty field") << "=on" << QStringList{"FIELD=VALUE"};
        QTest::newRow("letter case matters") << "input=Mic" << QStringList{"input"};
    }

    void refusedAssignments() {
        QFETCH(QString, text);
        QFETCH(QStringList, mentions);
        Model::SettingsChange change;
        const auto problem = UnitFields::ParseAssignment(text, change);
        QVERIFY(problem);
        const QString message = EnglishText(*problem);
        for (const QString& word : mentions) QVERIFY2(message.contains(word), qPrintable(message));
        QVERIFY(change.IsEmpty());
    }

    // Every raw step survives the way through decibels and back, so a preset
    // saved in dB gives the unit's exact gain again.
    void gainStepsRoundTrip() {
        // raw is an int because a std::uint8_t can never exceed 255 and the loop would not end.
        for (int raw = 0; raw <= 255; ++raw) {
            const double db = GainDbFromRaw(static_cast<std::uint8_t>(raw));
            QVERIFY(db >= GAIN_MIN_DB && db <= GAIN_MAX_DB);
            // 255 steps share 36 dB, about 0.14 dB each, so the way back has to land on the same
            // step and not on a neighbour.
            QCOMPARE(int(RawFromGainDb(db)), raw);
        }
    }

    void namesRoundTrip() {
        // The bounds here and below are the numbers of enum values written out, so a new input or
        // mode is not covered until they are raised.
        for (int i = 0; i < 3; ++i) {
            const auto input = static_cast<EInputSel>(i);
            QCOMPARE(UnitFields::ParseInput(UnitFields::InputName(input)), input);
        }
        for (int i = 0; i < 6; ++i) {
            const auto mode = static_cast<EButtonMode>(i);
            QCOMPARE(UnitFields::ParseMode(UnitFields::ModeName(mode)), mode);
        }
        // 3 is one past the last input tested above; such a value gets a fixed name instead of an
        // error.
        QCOMPARE(UnitFields::InputName(static_cast<EInputSel>(3)), QStringLiteral("invalid"));
    }
};

QTEST_GUILESS_MAIN(tst_UnitFields)
#include "tst_UnitFields.moc"
