/*
 * Compares the English text made for each kind of problem with the full expected sentence.
 * EnglishText is overloaded for three inputs: a preset problem, a refused field assignment and a
 * failed OSC listen. A preset problem can carry a field refusal inside it, and its wording then
 * differs from that of the refusal alone. The tables build the problems by hand, so no preset file
 * or socket is involved.
 */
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
        // Fills the general parts of a problem and leaves Refusal at its default; the rows about a
        // single field set that afterwards. What Detail and Number mean depends on the kind.
        const auto make = [](EKind kind, QString preset = {}, QString detail = {}, int number = 0) {
            PresetProblem p;
            p.Kind = kind;
            p.Preset = std::move(preset);
            p.Detail = std::move(detail);
            p.Number = number;
            return p;
        };
        QTest::newRow("empty name") << make(EKind::NameEmpty) << "a preset needs a name";
        // Number carries the limit, so the 100 in the text comes from the problem and not from the
        // wording.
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
        // Detail is the folder here, and no preset is named.
        QTest::newRow("folder") << make(EKind::FolderNotCreated, {}, "/ro/presets")
                                << "cannot create /ro/presets";
        QTest::newRow("not opened") << make(EKind::UnitNotOpened) << "the unit cannot be opened";
        QTest::newRow("not answering")
            << make(EKind::UnitNotAnswering) << "the unit did not answer";
        // Names the preset without the "refused" prefix, since there was no file to refuse.
        QTest::newRow("not found") << make(EKind::NotFound, "Show", "/home/op/presets")
                                   << "no preset \"Show\" in /home/op/presets";
        // The same kind as in the "dot" row, but with a preset name. The name is what adds the
        // prefix: a name being typed gets the bare reason, a preset being loaded gets "preset ".x"
        // refused: " before it.
        QTest::newRow("loaded name refused")
            << make(EKind::NameLeadingDot, ".x")
            << "preset \".x\" refused: a preset name may not begin with a dot";
        QTest::newRow("too large")
            << make(EKind::FileTooLarge, "big") << "preset \"big\" refused: the file is too large";
        QTest::newRow("not JSON") << make(EKind::NotJson, "b")
                                  << "preset \"b\" refused: it is not a JSON object";
        QTest::newRow("not a preset")
            << make(EKind::NotPreset, "b")
            << "preset \"b\" refused: it is not a preset (no \"format\": \"kelm-preset\")";
        // Detail is the version found, as text, and Number is the one this program reads.
        QTest::newRow("other version")
            << make(EKind::OtherVersion, "b", "7", 1)
            << "preset \"b\" refused: it is of version 7; this program reads version 1";
        // An empty Detail means that no version was found, and is shown as "(none)".
        QTest::newRow("no version")
            << make(EKind::OtherVersion, "b", {}, 1)
            << "preset \"b\" refused: it is of version (none); this program reads version 1";
        QTest::newRow("no settings") << make(EKind::NoSettings, "b")
                                     << "preset \"b\" refused: it has no \"settings\" object";
        // The field's name travels in Refusal even though the kind is not BadField; the Refusal's
        // own kind is left at its default.
        PresetProblem notNumber = make(EKind::NotANumber, "b");
        notNumber.Refusal.Field = "gain-db";
        QTest::newRow("not a number")
            << notNumber << "preset \"b\" refused: \"gain-db\" is not a number";
        PresetProblem missing = make(EKind::FieldMissing, "b");
        missing.Refusal.Field = "input";
        QTest::newRow("missing") << missing << "preset \"b\" refused: \"input\" is missing";
        PresetProblem stray = make(EKind::BadField, "b");
        // Within a preset the text ends after the field's name; the list of known fields follows
        // only when the refusal is reported by itself, as in the table further down.
        stray.Refusal = {FieldKind::UnknownField, "colour", {}};
        QTest::newRow("stray field") << stray << "preset \"b\" refused: unknown field \"colour\"";
        PresetProblem bad = make(EKind::BadField, "b");
        // The members are kind, field name and offending text, in this order. The accepted values
        // in the message are not part of the problem; they are looked up from the field "input".
        bad.Refusal = {FieldKind::BadValue, "input", "usb"};
        QTest::newRow("bad value")
            << bad
            << "preset \"b\" refused: bad value \"usb\" for input (accepted: line|mic|phantom)";
    }
    void presetProblems() {
        QFETCH(PresetProblem, problem);
        QFETCH(QString, text);
        // Compares the whole sentence, so a changed space or quote already fails.
        QCOMPARE(EnglishText(problem), text);
    }

    void fieldRefusals_data() {
        QTest::addColumn<UnitFields::FieldRefusal>("refusal");
        QTest::addColumn<QString>("text");
        // The names must appear in exactly this order; a new field or another order changes the
        // message and this list with it.
        const QString fields = QStringLiteral(
            "gain-db, input, manual-input, talkback-mode, program-mode, talkback-mutes-program, "
            "program-mutes-talkback, feedback-pot-limited, cue-pot-limited");
        // Without an equals sign there is no field to name, so the field stays empty and the whole
        // argument goes into the third member.
        QTest::newRow("no equals sign")
            << UnitFields::FieldRefusal{FieldKind::NotAssignment, {}, "gain-db"}
            << "\"gain-db\" is not FIELD=VALUE (fields: " + fields + ")";
        QTest::newRow("unknown field")
            << UnitFields::FieldRefusal{FieldKind::UnknownField, "volume", {}}
            << "unknown field \"volume\" (fields: " + fields + ")";
        // One above the upper end of the range from -18 to 18.
        QTest::newRow("gain") << UnitFields::FieldRefusal{FieldKind::BadValue, "gain-db", "19"}
                              << "bad value \"19\" for gain-db (accepted: a number of dB from -18 "
                                 "to 18)";
        // A field with a fixed set of words lists them separated by bars, with no spaces.
        QTest::newRow("mode") << UnitFields::FieldRefusal{FieldKind::BadValue, "talkback-mode", "x"}
                              << "bad value \"x\" for talkback-mode (accepted: "
                                 "intelligent|momentary|latching|cough|always-on|always-off)";
        // Switches take words only: "1" is refused rather than read as on.
        QTest::newRow("switch") << UnitFields::FieldRefusal{FieldKind::BadValue, "cue-pot-limited",
                                                            "1"}
                                << "bad value \"1\" for cue-pot-limited (accepted: on|off)";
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
