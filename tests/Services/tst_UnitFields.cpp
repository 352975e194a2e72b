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
        QTest::newRow("gain 0 dB is the step at 0.05") << "gain_db=0"
                                                       << "gain 128";
        QTest::newRow("gain -18 dB") << "gain_db=-18"
                                     << "gain 0";
        QTest::newRow("gain 18 dB") << "gain_db=18"
                                    << "gain 255";
        QTest::newRow("gain 5.5 dB") << "gain_db=5.5"
                                     << "gain 167";
        // The nearest step, not the one a rounded figure suggests.
        QTest::newRow("gain -3 dB is the step at -3.05") << "gain_db=-3"
                                                         << "gain 106";
        QTest::newRow("gain 4.5 dB is the step at 4.56") << "gain_db=4.5"
                                                         << "gain 160";
        QTest::newRow("gain as reported") << "gain_db=-3.05"
                                          << "gain 106";
        QTest::newRow("gain step") << "gain_raw=106"
                                   << "gain 106";
        QTest::newRow("gain end steps") << "gain_raw=255"
                                        << "gain 255";
        QTest::newRow("input phantom") << "input=phantom"
                                       << "input 2";
        QTest::newRow("input in capitals") << "input=MIC"
                                           << "input 1";
        QTest::newRow("manual input on") << "manual_input=on"
                                         << "manual 1";
        QTest::newRow("talkback always-off") << "talkback_mode=always-off"
                                             << "talkback-mode 5";
        QTest::newRow("talkback always_on") << "talkback_mode=always_on"
                                            << "talkback-mode 4";
        QTest::newRow("program cough") << "program_mode=Cough"
                                       << "program-mode 3";
        QTest::newRow("talkback mutes program, true") << "talkback_mutes_program=true"
                                                      << "tb-mutes 1";
        QTest::newRow("program mutes talkback, false") << "program_mutes_talkback=false"
                                                       << "pgm-mutes 0";
        QTest::newRow("feedback pot, 0") << "feedback_pot_limited=0"
                                         << "feedback 0";
        QTest::newRow("cue pot, 1") << "cue_pot_limited=1"
                                    << "cue 1";
        QTest::newRow("cue pot, TRUE") << "cue_pot_limited=TRUE"
                                       << "cue 1";
        QTest::newRow("cue pot, Off") << "cue_pot_limited=Off"
                                      << "cue 0";
        // The spelling of release 1.0, still accepted.
        QTest::newRow("kebab-case gain") << "gain-db=0"
                                         << "gain 128";
        QTest::newRow("kebab-case flag") << "talkback-mutes-program=on"
                                         << "tb-mutes 1";
        QTest::newRow("field in capitals") << "Manual_Input=off"
                                           << "manual 0";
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
        QTest::newRow("gain above range") << "gain_db=18.5" << QStringList{"gain_db", "-18 to 18"};
        QTest::newRow("gain not a number") << "gain_db=loud" << QStringList{"gain_db", "-18 to 18"};
        QTest::newRow("gain not finite") << "gain_db=nan" << QStringList{"gain_db"};
        QTest::newRow("old spelling named as it is now")
            << "gain-db=19" << QStringList{"gain_db", "-18 to 18"};
        QTest::newRow("step above range") << "gain_raw=256" << QStringList{"gain_raw", "0 to 255"};
        QTest::newRow("step not whole") << "gain_raw=1.5" << QStringList{"gain_raw"};
        QTest::newRow("step negative") << "gain_raw=-1" << QStringList{"gain_raw"};
        QTest::newRow("unknown input") << "input=usb" << QStringList{"input", "line|mic|phantom"};
        QTest::newRow("mode in the simulator's spelling")
            << "talkback_mode=alwayson"
            << QStringList{"talkback_mode",
                           "intelligent|momentary|latching|cough|always-on|always-off"};
        QTest::newRow("flag as yes")
            << "cue_pot_limited=yes" << QStringList{"cue_pot_limited", "true|false", "on|off"};
        QTest::newRow("flag as 2") << "cue_pot_limited=2" << QStringList{"cue_pot_limited"};
        QTest::newRow("flag empty") << "cue_pot_limited=" << QStringList{"cue_pot_limited"};
        QTest::newRow("unknown field")
            << "volume=3" << QStringList{"volume", "gain_db", "cue_pot_limited"};
        QTest::newRow("read-only field") << "talkback=on" << QStringList{"talkback", "gain_db"};
        QTest::newRow("no equals sign") << "gain_db" << QStringList{"FIELD=VALUE", "gain_db"};
        QTest::newRow("empty field") << "=on" << QStringList{"FIELD=VALUE"};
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

    // Every step survives the way through decibels and back, exact or as
    // reported with two decimals, so what `show` prints can be sent again.
    void gainStepsRoundTrip() {
        for (int raw = 0; raw <= 255; ++raw) {
            const auto step = static_cast<std::uint8_t>(raw);
            const double db = GainDbFromRaw(step);
            QVERIFY(db >= GAIN_MIN_DB && db <= GAIN_MAX_DB);
            QCOMPARE(int(RawFromGainDb(db)), raw);
            QCOMPARE(int(RawFromGainDb(ReportedGainDb(step))), raw);
            QCOMPARE(int(RawFromGainDb(GainDbText(step).toDouble())), raw);
        }
    }

    // The step chosen for a figure is the nearest one: no other step lies closer.
    void gainFigureGivesTheNearestStep() {
        for (int centi = -1800; centi <= 1800; ++centi) {
            const double db = centi / 100.0;
            const auto chosen = RawFromGainDb(db);
            double nearest = 1e9;
            for (int raw = 0; raw <= 255; ++raw) {
                nearest = std::min(nearest, std::abs(GainDbFromRaw(static_cast<std::uint8_t>(raw)) - db));
            }
            if (std::abs(GainDbFromRaw(chosen) - db) > nearest + 1e-12) {
                QFAIL(qPrintable(QStringLiteral("%1 dB: step %2 is not the nearest").arg(db).arg(int(chosen))));
            }
        }
    }

    void gainText_data() {
        QTest::addColumn<int>("raw");
        QTest::addColumn<QString>("text");
        QTest::newRow("lowest") << 0 << "-18.00";
        QTest::newRow("step at -3.05") << 106 << "-3.05";
        QTest::newRow("middle") << 128 << "0.05";
        QTest::newRow("step at 4.56") << 160 << "4.56";
        QTest::newRow("highest") << 255 << "17.96";
    }

    void gainText() {
        QFETCH(int, raw);
        QFETCH(QString, text);
        QCOMPARE(GainDbText(static_cast<std::uint8_t>(raw)), text);
        QCOMPARE(ReportedGainDb(static_cast<std::uint8_t>(raw)), text.toDouble());
    }

    void booleans_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");  // -1: refused
        for (const char* word : {"true", "on", "1", "True", "ON"}) QTest::newRow(word) << word << 1;
        for (const char* word : {"false", "off", "0", "FALSE", "Off"}) {
            QTest::newRow(word) << word << 0;
        }
        for (const char* word : {"yes", "no", "", "2", "01", " on", "truee"}) {
            QTest::newRow(qPrintable(QStringLiteral("refused '%1'").arg(word))) << word << -1;
        }
    }

    void booleans() {
        QFETCH(QString, text);
        QFETCH(int, value);
        const auto parsed = UnitFields::ParseBool(text);
        QCOMPARE(parsed.has_value() ? int(*parsed) : -1, value);
        // The printed form is read back as itself.
        if (parsed) QCOMPARE(UnitFields::ParseBool(UnitFields::BoolName(*parsed)), parsed);
    }

    void canonicalFields_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("field");
        QTest::newRow("snake") << "talkback_mutes_program"
                               << "talkback_mutes_program";
        QTest::newRow("kebab") << "talkback-mutes-program"
                               << "talkback_mutes_program";
        QTest::newRow("capitals") << "GAIN_DB"
                                  << "gain_db";
        QTest::newRow("mixed") << "gain-RAW"
                               << "gain_raw";
        QTest::newRow("state is not a setting") << "talkback" << QString();
        QTest::newRow("unknown") << "gain" << QString();
        QTest::newRow("spaces") << "gain db" << QString();
    }

    void canonicalFields() {
        QFETCH(QString, name);
        QFETCH(QString, field);
        QCOMPARE(UnitFields::CanonicalField(name).value_or(QString()), field);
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
