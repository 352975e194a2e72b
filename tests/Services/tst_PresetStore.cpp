#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "Services/EnglishReasons.h"
#include "Services/PresetStore.h"

using namespace KelmControl;
using namespace KelmControl::Services;
using Model::EButtonMode;
using Model::EInputSel;

namespace {

// Sets the nine preset fields. The damage rows look for the word phantom in the encoded text, so a
// different input type here would leave the bad input row undamaged.
Model::SettingsChange Studio() {
    Model::SettingsChange s;
    s.InputGain = 167;
    s.InputType = EInputSel::Phantom;
    s.ManualInputControlEnabled = true;
    s.TalkbackButtonMode = EButtonMode::Latching;
    s.ProgramButtonMode = EButtonMode::AlwaysOff;
    s.TalkbackMutesPgm = true;
    s.ProgramMutesTb = false;
    s.FeedbackPotLimited = false;
    s.CuePotLimited = true;
    return s;
}

void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file is flushed and closed when it goes out of scope, so the bytes are there before the
    // caller loads them.
    file.write(bytes);
}

}  // namespace

class tst_PresetStore : public QObject {
    Q_OBJECT

private slots:
    void savedPresetComesBackExactly() {
        QTemporaryDir dir;
        // The presets folder does not exist yet, so Save has to create it.
        const PresetStore store(dir.path() + QStringLiteral("/presets"));
        QCOMPARE(store.Save(QStringLiteral("Studio 1"), Studio()), std::nullopt);
        const auto loaded = store.Load(QStringLiteral("Studio 1"));
        QVERIFY(std::holds_alternative<Model::SettingsChange>(loaded));
        QCOMPARE(std::get<Model::SettingsChange>(loaded), Studio());
        QCOMPARE(store.List(), QStringList{QStringLiteral("Studio 1")});
        // Never the button states.
        QVERIFY(!std::get<Model::SettingsChange>(loaded).TalkbackState);
        QVERIFY(!std::get<Model::SettingsChange>(loaded).ProgramState);
    }

    void incompleteSettingsAreNotSaved() {
        QTemporaryDir dir;
        const PresetStore store(dir.path());
        Model::SettingsChange partial = Studio();
        // One empty field of the nine is enough for a refusal, and no preset shows up in List
        // afterwards.
        partial.CuePotLimited.reset();
        QVERIFY(store.Save(QStringLiteral("x"), partial));
        QVERIFY(store.List().isEmpty());
    }

    // A name is a file name in the folder: nothing may lead out of it.
    void namesThatCouldEscapeAreRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("parent") << "..";
        QTest::newRow("dot") << ".";
        QTest::newRow("up and out") << "../evil";
        QTest::newRow("slash") << "a/b";
        QTest::newRow("backslash") << "a\\b";
        QTest::newRow("hidden") << ".hidden";
        QTest::newRow("newline") << "a\nb";
        // U+202E turns the display direction round, so the name on screen would differ from the
        // real one.
        QTest::newRow("bidirectional override") << QString::fromUtf8("a\u202Eb");
        QTest::newRow("too long") << QString(101, QLatin1Char('a'));
    }

    void namesThatCouldEscapeAreRefused() {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const PresetStore store(dir.path() + QStringLiteral("/presets"));
        QVERIFY(PresetStore::CheckName(name));
        QVERIFY(store.Save(name, Studio()));
        QVERIFY(std::holds_alternative<PresetProblem>(store.Load(name)));
        // Looks one level above the store's folder, where ../evil would have landed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 0);
    }

    // Damaged files and files of another version are refused whole, with a
    // reason that says what is wrong and the values its message needs.
    void damagedFilesAreRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<PresetProblem>("expected");
        const auto problem = [](PresetProblem::EKind kind, QString field = {},
                                QString detail = {}) {
            PresetProblem p;
            p.Kind = kind;
            p.Preset = QStringLiteral("bad");
            p.Detail = std::move(detail);
            p.Refusal.Field = std::move(field);
            if (kind == PresetProblem::EKind::OtherVersion) p.Number = PresetStore::VERSION;
            return p;
        };
        using EKind = PresetProblem::EKind;
        const QByteArray good = PresetStore::Encode(Studio());
        QByteArray truncated = good.left(good.size() / 2);
        QTest::newRow("truncated") << truncated << problem(EKind::NotJson);
        QTest::newRow("array") << QByteArray("[]") << problem(EKind::NotJson);
        QTest::newRow("other format") << QByteArray(R"({"format":"x","version":1,"settings":{}})")
                                      << problem(EKind::NotPreset);
        QByteArray newer = good;
        newer.replace("\"version\": 2", "\"version\": 3");
        QTest::newRow("newer version") << newer << problem(EKind::OtherVersion, {}, "3");
        QTest::newRow("version 0")
            << QByteArray(R"({"format":"kelm-preset","version":0,"settings":{"input":"mic"}})")
            << problem(EKind::OtherVersion, {}, "0");
        QTest::newRow("version 1.5")
            << QByteArray(R"({"format":"kelm-preset","version":1.5,"settings":{"input":"mic"}})")
            << problem(EKind::OtherVersion, {}, "1.5");
        QTest::newRow("no version") << QByteArray(R"({"format":"kelm-preset","settings":{}})")
                                    << problem(EKind::OtherVersion);
        QTest::newRow("no settings")
            << QByteArray(R"({"format":"kelm-preset","version":1})") << problem(EKind::NoSettings);
        QTest::newRow("settings without a field")
            << QByteArray(R"({"format":"kelm-preset","version":2,"settings":{}})")
            << problem(EKind::SettingsEmpty);
        QByteArray text = good;
        text.replace("\"gain_db\": ", "\"gain_db\": \"loud\", \"x\": ");
        QTest::newRow("gain as text") << text << problem(EKind::NotANumber, "gain_db");
        QTest::newRow("step as text")
            << QByteArray(R"({"format":"kelm-preset","version":2,"settings":{"gain_raw":"150"}})")
            << problem(EKind::NotANumber, "gain_raw");
        QTest::newRow("figure and step disagree")
            << QByteArray(
                   R"({"format":"kelm-preset","version":2,"settings":{"gain_db":3,"gain_raw":150}})")
            << problem(EKind::GainMismatch);
        QByteArray badValue = good;
        badValue.replace("\"phantom\"", "\"usb\"");
        PresetProblem usb = problem(EKind::BadField);
        usb.Refusal = {UnitFields::FieldRefusal::EKind::BadValue, "input", "usb"};
        QTest::newRow("bad input") << badValue << usb;
        QJsonObject loudRoot = QJsonDocument::fromJson(good).object();
        QJsonObject loudSettings = loudRoot.value("settings").toObject();
        loudSettings.insert("gain_db", 18.5);
        loudSettings.remove("gain_raw");
        loudRoot.insert("settings", loudSettings);
        PresetProblem tooLoud = problem(EKind::BadField);
        tooLoud.Refusal = {UnitFields::FieldRefusal::EKind::BadValue, "gain_db", "18.5"};
        QTest::newRow("gain out of range") << QJsonDocument(loudRoot).toJson() << tooLoud;
        QByteArray stray = good;
        stray.replace("\"input\": ", "\"colour\": \"red\", \"input\": ");
        PresetProblem colour = problem(EKind::BadField);
        colour.Refusal = {UnitFields::FieldRefusal::EKind::UnknownField, "colour", {}};
        QTest::newRow("unknown field") << stray << colour;
        PresetProblem state = problem(EKind::BadField);
        state.Refusal = {UnitFields::FieldRefusal::EKind::UnknownField, "talkback", {}};
        QTest::newRow("a button state is no setting")
            << QByteArray(R"({"format":"kelm-preset","version":2,"settings":{"talkback":true}})")
            << state;
        PresetProblem flag = problem(EKind::BadField);
        flag.Refusal = {UnitFields::FieldRefusal::EKind::BadValue, "cue_pot_limited", "yes"};
        QTest::newRow("flag as yes")
            << QByteArray(
                   R"({"format":"kelm-preset","version":2,"settings":{"cue_pot_limited":"yes"}})")
            << flag;
    }

    // The file keeps the unit's step beside its figure with two decimals,
    // snake_case fields and JSON booleans.
    void fileHoldsTheStepAndItsFigure() {
        const QJsonObject settings =
            QJsonDocument::fromJson(PresetStore::Encode(Studio())).object().value("settings").toObject();
        QCOMPARE(settings.value("gain_raw").toInt(), 167);
        QCOMPARE(settings.value("gain_db").toDouble(), 5.55);
        QCOMPARE(settings.value("talkback_mutes_program"), QJsonValue(true));
        QCOMPARE(settings.value("feedback_pot_limited"), QJsonValue(false));
        QCOMPARE(settings.value("talkback_mode").toString(), QStringLiteral("latching"));
        QCOMPARE(settings.size(), 10);
    }

    // What other writers give: release 1.0's files, partial presets, a figure
    // alone, booleans in every spelling.
    void presetsOfOtherWritersAreRead_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<int>("version");
        QTest::addColumn<Model::SettingsChange>("expected");
        Model::SettingsChange micOnly;
        micOnly.InputType = EInputSel::Mic;
        QTest::newRow("one field") << QByteArray(R"({"input":"mic"})") << 2 << micOnly;
        Model::SettingsChange gain;
        gain.InputGain = 106;
        QTest::newRow("a figure alone is the nearest step")
            << QByteArray(R"({"gain_db":-3})") << 2 << gain;
        QTest::newRow("a step alone") << QByteArray(R"({"gain_raw":106})") << 2 << gain;
        QTest::newRow("figure and step agree")
            << QByteArray(R"({"gain_db":-3.05,"gain_raw":106})") << 2 << gain;
        QTest::newRow("the unrounded figure of release 1.0")
            << QByteArray(R"({"gain-db":-3.0528789659224454})") << 1 << gain;
        Model::SettingsChange flags;
        flags.ManualInputControlEnabled = true;
        flags.TalkbackMutesPgm = false;
        flags.ProgramMutesTb = true;
        flags.CuePotLimited = false;
        QTest::newRow("booleans in every spelling")
            << QByteArray(R"({"manual_input":true,"talkback_mutes_program":"off",)"
                          R"("program-mutes-talkback":"on","cue_pot_limited":"0"})")
            << 2 << flags;
        QTest::newRow("release 1.0, whole")
            << QByteArray(R"({"gain-db":5.5123,"input":"phantom","manual-input":"on",)"
                          R"("talkback-mode":"latching","program-mode":"always-off",)"
                          R"("talkback-mutes-program":"on","program-mutes-talkback":"off",)"
                          R"("feedback-pot-limited":"off","cue-pot-limited":"on"})")
            << 1 << Studio();
    }

    void presetsOfOtherWritersAreRead() {
        QFETCH(QByteArray, settings);
        QFETCH(int, version);
        QFETCH(Model::SettingsChange, expected);
        const QByteArray file = R"({"format":"kelm-preset","version":)" +
                                QByteArray::number(version) + R"(,"settings":)" + settings + "}";
        const auto loaded = PresetStore::Decode(file);
        if (const auto* problem = std::get_if<PresetProblem>(&loaded)) QFAIL(qPrintable(EnglishText(*problem)));
        QVERIFY(std::get<Model::SettingsChange>(loaded) == expected);
    }

    // Only a regular file is read: a device or a FIFO in the folder, even
    // behind a link, is refused without reading from it (reading /dev/zero
    // never ends; opening a FIFO waits for a writer).
    void onlyRegularFilesAreRead_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("expected");
        QTest::newRow("link to /dev/zero") << "zero" << int(PresetProblem::EKind::NotRegularFile);
        QTest::newRow("FIFO") << "fifo" << int(PresetProblem::EKind::NotRegularFile);
        QTest::newRow("folder") << "folder" << int(PresetProblem::EKind::NotRegularFile);
        QTest::newRow("too large") << "large" << int(PresetProblem::EKind::FileTooLarge);
        QTest::newRow("link to a preset") << "link" << -1;
    }

    void onlyRegularFilesAreRead() {
        QFETCH(QString, kind);
        QFETCH(int, expected);
        QTemporaryDir dir;
        const PresetStore store(dir.path());
        const QString path = dir.path() + QStringLiteral("/p.json");
        if (kind == "zero") {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else if (kind == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == "large") {
            QByteArray bytes = PresetStore::Encode(Studio());
            bytes.append(QByteArray(PresetStore::MAX_FILE_SIZE, ' '));
            Write(path, bytes);
        } else {
            QCOMPARE(store.Save(QStringLiteral("real"), Studio()), std::nullopt);
            QVERIFY(QFile::link(dir.path() + QStringLiteral("/real.json"), path));
        }
        for (const auto& loaded :
             {store.Load(QStringLiteral("p")), PresetStore::LoadFile(path),
              QCoro::waitFor(store.LoadInBackground(QStringLiteral("p"))),
              QCoro::waitFor(PresetStore::LoadFileInBackground(path))}) {
            if (expected < 0) {
                QVERIFY(std::holds_alternative<Model::SettingsChange>(loaded));
                QVERIFY(std::get<Model::SettingsChange>(loaded) == Studio());
            } else {
                QVERIFY(std::holds_alternative<PresetProblem>(loaded));
                QCOMPARE(int(std::get<PresetProblem>(loaded).Kind), expected);
            }
        }
    }

    // Saving keeps a preset of the same name unless told to replace it; a
    // file given by path likewise.
    void savingKeepsAnExistingPreset() {
        QTemporaryDir dir;
        const PresetStore store(dir.path());
        Model::SettingsChange other = Studio();
        other.InputType = EInputSel::Line;
        QCOMPARE(store.Save(QStringLiteral("s"), Studio()), std::nullopt);
        const auto refused = store.Save(QStringLiteral("s"), other);
        QVERIFY(refused);
        QCOMPARE(refused->Kind, PresetProblem::EKind::Exists);
        QVERIFY(std::get<Model::SettingsChange>(store.Load(QStringLiteral("s"))) == Studio());
        QCOMPARE(store.Save(QStringLiteral("s"), other, PresetStore::EOverwrite::Replace),
                 std::nullopt);
        QVERIFY(std::get<Model::SettingsChange>(store.Load(QStringLiteral("s"))) == other);

        const QString path = dir.path() + QStringLiteral("/elsewhere.json");
        QCOMPARE(PresetStore::SaveFile(path, Studio(), PresetStore::EOverwrite::Refuse),
                 std::nullopt);
        QCOMPARE(PresetStore::SaveFile(path, other, PresetStore::EOverwrite::Refuse)->Kind,
                 PresetProblem::EKind::Exists);
        QVERIFY(std::get<Model::SettingsChange>(PresetStore::LoadFile(path)) == Studio());
        // No half-written or temporary file is left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("elsewhere.json"), QStringLiteral("s.json")}));
    }

    void damagedFilesAreRefused() {
        QFETCH(QByteArray, bytes);
        QFETCH(PresetProblem, expected);
        QTemporaryDir dir;
        const PresetStore store(dir.path());
        Write(dir.path() + QStringLiteral("/bad.json"), bytes);
        const auto loaded = store.Load(QStringLiteral("bad"));
        QVERIFY(std::holds_alternative<PresetProblem>(loaded));
        const auto& problem = std::get<PresetProblem>(loaded);
        QVERIFY2(problem == expected, qPrintable(EnglishText(problem)));
    }

    void missingPresetIsNamed() {
        QTemporaryDir dir;
        const auto loaded = PresetStore(dir.path()).Load(QStringLiteral("nope"));
        const auto& problem = std::get<PresetProblem>(loaded);
        QCOMPARE(problem.Kind, PresetProblem::EKind::NotFound);
        QCOMPARE(problem.Preset, QStringLiteral("nope"));
        QCOMPARE(problem.Detail, dir.path());
    }

    void listShowsOnlyPresetFiles() {
        QTemporaryDir dir;
        const PresetStore store(dir.path());
        QCOMPARE(store.Save(QStringLiteral("b"), Studio()), std::nullopt);
        QCOMPARE(store.Save(QStringLiteral("a"), Studio()), std::nullopt);
        Write(dir.path() + QStringLiteral("/notes.txt"), "x");
        Write(dir.path() + QStringLiteral("/.secret.json"), "{}");
        QCOMPARE(::mkfifo(QFile::encodeName(dir.path() + QStringLiteral("/pipe.json")).constData(), 0600), 0);
        QCOMPARE(store.List(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    }
};

QTEST_GUILESS_MAIN(tst_PresetStore)
#include "tst_PresetStore.moc"
