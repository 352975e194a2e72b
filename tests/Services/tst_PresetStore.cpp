/*
 * Checks that presets survive being written to and read from a folder, and that bad names,
 * incomplete settings and damaged files are refused. Save and Load turn a preset name into a json
 * file in the folder, and both refuse a name that fails the name check. Failures come back as a
 * PresetProblem whose fields are compared, not its text. Several damage rows start from the output
 * of Encode and spoil one place in it, so they depend on the exact key names and spacing Encode
 * writes.
 */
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
        // Builds the whole expected problem, since the test compares with == and a stray value in
        // another field would fail it. Preset is bad in each row because the file is written as
        // bad.json.
        const auto problem = [](PresetProblem::EKind kind, QString field = {},
                                QString detail = {}) {
            PresetProblem p;
            p.Kind = kind;
            p.Preset = QStringLiteral("bad");
            p.Detail = std::move(detail);
            p.Refusal.Field = std::move(field);
            // Number carries the version this store reads, next to the version found in Detail: 2
            // for the newer file, empty where the file has none.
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
        // The space after the colon has to match the encoded text; otherwise nothing is replaced
        // and the file loads.
        newer.replace("\"version\": 1", "\"version\": 2");
        QTest::newRow("newer version") << newer << problem(EKind::OtherVersion, {}, "2");
        QTest::newRow("no version") << QByteArray(R"({"format":"kelm-preset","settings":{}})")
                                    << problem(EKind::OtherVersion);
        QTest::newRow("no settings")
            << QByteArray(R"({"format":"kelm-preset","version":1})") << problem(EKind::NoSettings);
        QByteArray missing = good;
        // Renaming the key makes one field missing and another unknown. The missing one is
        // reported, so that check comes first.
        missing.replace("\"cue-pot-limited\"", "\"cue-pot-limitless\"");
        QTest::newRow("missing field")
            << missing << problem(EKind::FieldMissing, "cue-pot-limited");
        QByteArray text = good;
        // The old number moves to a new key x, which keeps the JSON valid. The text under gain-db
        // is reported rather than the unknown x.
        text.replace("\"gain-db\": ", "\"gain-db\": \"loud\", \"x\": ");
        QTest::newRow("gain as text") << text << problem(EKind::NotANumber, "gain-db");
        QByteArray badValue = good;
        badValue.replace("\"phantom\"", "\"usb\"");
        PresetProblem usb = problem(EKind::BadField);
        usb.Refusal = {UnitFields::FieldRefusal::EKind::BadValue, "input", "usb"};
        QTest::newRow("bad input") << badValue << usb;
        QJsonObject loudRoot = QJsonDocument::fromJson(good).object();
        // toObject gives a separate object, so the changed settings have to be put back into the
        // root. 18.5 is just over the limit of 18.
        QJsonObject loudSettings = loudRoot.value("settings").toObject();
        loudSettings.insert("gain-db", 18.5);
        loudRoot.insert("settings", loudSettings);
        PresetProblem tooLoud = problem(EKind::BadField);
        tooLoud.Refusal = {UnitFields::FieldRefusal::EKind::BadValue, "gain-db", "18.5"};
        QTest::newRow("gain out of range") << QJsonDocument(loudRoot).toJson() << tooLoud;
        QByteArray stray = good;
        stray.replace("\"input\": ", "\"colour\": \"red\", \"input\": ");
        PresetProblem colour = problem(EKind::BadField);
        colour.Refusal = {UnitFields::FieldRefusal::EKind::UnknownField, "colour", {}};
        QTest::newRow("unknown field") << stray << colour;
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
        // b is saved before a, so the expected order goes by name and not by time of saving.
        QCOMPARE(store.Save(QStringLiteral("b"), Studio()), std::nullopt);
        QCOMPARE(store.Save(QStringLiteral("a"), Studio()), std::nullopt);
        Write(dir.path() + QStringLiteral("/notes.txt"), "x");
        // This one has the right ending but a name that CheckName refuses, as in the hidden row.
        Write(dir.path() + QStringLiteral("/.secret.json"), "{}");
        QCOMPARE(store.List(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    }
};

QTEST_GUILESS_MAIN(tst_PresetStore)
#include "tst_PresetStore.moc"
