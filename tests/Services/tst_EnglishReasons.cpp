#include <QTest>

#include "Services/EnglishReasons.h"

using namespace KelmControl::Services;
using EKind = PresetProblem::EKind;
using FieldKind = UnitFields::FieldRefusal::EKind;

// The tool's and OSC's messages are matched by scripts: their words stay.
class tst_EnglishReasons : public QObject {
    Q_OBJECT

private slots:
    void presetProblems_data() {
        QTest::addColumn<PresetProblem>("problem");
        QTest::addColumn<QString>("text");
        const auto make = [](EKind kind, QString preset = {}, QString detail = {}, int number = 0) {
            PresetProblem p;
            p.Kind = kind;
            p.Preset = std::move(preset);
            p.Detail = std::move(detail);
            p.Number = number;
            return p;
        };
        QTest::newRow("empty name") << make(EKind::NameEmpty) << "a preset needs a name";
        QTest::newRow("long name")
            << make(EKind::NameTooLong, {}, {}, 100) << "a preset name has at most 100 characters";
        QTest::newRow("dot") << make(EKind::NameLeadingDot)
                             << "a preset name may not begin with a dot";
        QTest::newRow("separator")
            << make(EKind::NameSeparator) << "a preset name may not hold / or \\";
        QTest::newRow("control") << make(EKind::NameControl)
                                 << "a preset name may not hold control characters";
        QTest::newRow("settings unknown")
            << make(EKind::SettingsUnknown) << "the unit's settings are not all known";
        QTest::newRow("folder") << make(EKind::FolderNotCreated, {}, "/ro/presets")
                                << "cannot create /ro/presets";
        QTest::newRow("not opened") << make(EKind::UnitNotOpened) << "the unit cannot be opened";
        QTest::newRow("not answering")
            << make(EKind::UnitNotAnswering) << "the unit did not answer";
        QTest::newRow("not found") << make(EKind::NotFound, "Show", "/home/op/presets")
                                   << "no preset \"Show\" in /home/op/presets";
        QTest::newRow("loaded name refused")
            << make(EKind::NameLeadingDot, ".x")
            << "preset \".x\" refused: a preset name may not begin with a dot";
        QTest::newRow("too large") << make(EKind::FileTooLarge, "big")
                                   << "preset \"big\" refused: the file is larger than 64 KiB";
        QTest::newRow("not a regular file")
            << make(EKind::NotRegularFile, "zero")
            << "preset \"zero\" refused: it is not a regular file";
        QTest::newRow("exists") << make(EKind::Exists, {}, "studio")
                                << "preset \"studio\" exists already; give --force to replace it";
        QTest::newRow("settings empty") << make(EKind::SettingsEmpty, "b")
                                        << "preset \"b\" refused: its \"settings\" hold no field";
        QTest::newRow("gain mismatch")
            << make(EKind::GainMismatch, "b")
            << "preset \"b\" refused: \"gain_db\" and \"gain_raw\" are different steps; keep one of "
               "them";
        QTest::newRow("not JSON") << make(EKind::NotJson, "b")
                                  << "preset \"b\" refused: it is not a JSON object";
        QTest::newRow("not a preset")
            << make(EKind::NotPreset, "b")
            << "preset \"b\" refused: it is not a preset (no \"format\": \"kelm-preset\")";
        QTest::newRow("other version")
            << make(EKind::OtherVersion, "b", "7", 1)
            << "preset \"b\" refused: it is of version 7; this program reads version 1";
        QTest::newRow("no version")
            << make(EKind::OtherVersion, "b", {}, 1)
            << "preset \"b\" refused: it is of version (none); this program reads version 1";
        QTest::newRow("no settings") << make(EKind::NoSettings, "b")
                                     << "preset \"b\" refused: it has no \"settings\" object";
        PresetProblem notNumber = make(EKind::NotANumber, "b");
        notNumber.Refusal.Field = "gain_db";
        QTest::newRow("not a number")
            << notNumber << "preset \"b\" refused: \"gain_db\" is not a number";
        PresetProblem stray = make(EKind::BadField, "b");
        stray.Refusal = {FieldKind::UnknownField, "colour", {}};
        QTest::newRow("stray field") << stray << "preset \"b\" refused: unknown field \"colour\"";
        PresetProblem bad = make(EKind::BadField, "b");
        bad.Refusal = {FieldKind::BadValue, "input", "usb"};
        QTest::newRow("bad value")
            << bad
            << "preset \"b\" refused: bad value \"usb\" for input (accepted: line|mic|phantom)";
    }
    void presetProblems() {
        QFETCH(PresetProblem, problem);
        QFETCH(QString, text);
        QCOMPARE(EnglishText(problem), text);
    }

    void fieldRefusals_data() {
        QTest::addColumn<UnitFields::FieldRefusal>("refusal");
        QTest::addColumn<QString>("text");
        const QString fields = QStringLiteral(
            "gain_db, gain_raw, input, manual_input, talkback_mode, program_mode, "
            "talkback_mutes_program, program_mutes_talkback, feedback_pot_limited, "
            "cue_pot_limited");
        QTest::newRow("no equals sign")
            << UnitFields::FieldRefusal{FieldKind::NotAssignment, {}, "gain_db"}
            << "\"gain_db\" is not FIELD=VALUE (fields: " + fields + ")";
        QTest::newRow("unknown field")
            << UnitFields::FieldRefusal{FieldKind::UnknownField, "volume", {}}
            << "unknown field \"volume\" (fields: " + fields + ")";
        QTest::newRow("gain") << UnitFields::FieldRefusal{FieldKind::BadValue, "gain_db", "19"}
                              << "bad value \"19\" for gain_db (accepted: a number of dB from -18 "
                                 "to 18)";
        QTest::newRow("step") << UnitFields::FieldRefusal{FieldKind::BadValue, "gain_raw", "256"}
                              << "bad value \"256\" for gain_raw (accepted: a step from 0 to 255)";
        QTest::newRow("mode") << UnitFields::FieldRefusal{FieldKind::BadValue, "talkback_mode", "x"}
                              << "bad value \"x\" for talkback_mode (accepted: "
                                 "intelligent|momentary|latching|cough|always-on|always-off)";
        QTest::newRow("switch")
            << UnitFields::FieldRefusal{FieldKind::BadValue, "cue_pot_limited", "yes"}
            << "bad value \"yes\" for cue_pot_limited (accepted: true|false, on|off or 1|0)";
    }
    void fieldRefusals() {
        QFETCH(UnitFields::FieldRefusal, refusal);
        QFETCH(QString, text);
        QCOMPARE(EnglishText(refusal), text);
    }

    void oscListenFailure() {
        // The members are address, port and the system's reason; address and port are joined by a
        // colon.
        QCOMPARE(EnglishText(OscListenFailure{"127.0.0.1", 9000, "The address is in use"}),
                 QStringLiteral("OSC cannot listen on 127.0.0.1:9000: The address is in use"));
    }
};

QTEST_GUILESS_MAIN(tst_EnglishReasons)
#include "tst_EnglishReasons.moc"
