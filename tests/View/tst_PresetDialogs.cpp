#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "Platform/ResourceLoader.h"
#include "Services/GainDecibels.h"
#include "View/PresetDialogs.h"

using namespace KelmControl;
using View::PresetTarget;

namespace {

// Everything as a unit reports it with the pots limited, Line, -18 dB.
Model::SettingsChange Standing() {
    Model::SettingsChange s;
    s.InputGain = 0;
    s.InputType = Model::EInputSel::Line;
    s.ManualInputControlEnabled = false;
    s.ProgramButtonMode = Model::EButtonMode::Intelligent;
    s.ProgramMutesTb = false;
    s.TalkbackButtonMode = Model::EButtonMode::Intelligent;
    s.TalkbackMutesPgm = false;
    s.FeedbackPotLimited = true;
    s.CuePotLimited = true;
    return s;
}

}  // namespace

class tst_PresetDialogs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Each unit's line says what changes from where it stands.
    void eachUnitSaysWhatChanges() {
        Model::SettingsChange preset;
        preset.InputGain = Services::RawFromGainDb(10.2);
        preset.InputType = Model::EInputSel::Mic;
        preset.FeedbackPotLimited = true;
        auto atPreset = Standing();
        atPreset.InputGain = preset.InputGain;
        atPreset.InputType = Model::EInputSel::Mic;
        auto modes = Standing();
        modes.ProgramButtonMode = Model::EButtonMode::Latching;
        Model::SettingsChange modePreset;
        modePreset.ProgramButtonMode = Model::EButtonMode::Intelligent;
        modePreset.CuePotLimited = false;
        const QString text = View::PresetChangesText(
            preset, {PresetTarget{"Booth 2", Standing()}, PresetTarget{"Booth 3", atPreset},
                     PresetTarget{"Booth 4", std::nullopt}});
        QCOMPARE(text.split('\n'), (QStringList{"Booth 2: gain -18.0 → +10.2 dB, input Line → Mic",
                                                "Booth 3: nothing changes",
                                                "Booth 4: its settings are not known yet"}));
        QCOMPARE(View::PresetChangesText(modePreset, {PresetTarget{"Booth 5", modes}}),
                 QString("Booth 5: program button Latching → Intelligent, "
                         "cue pot limited on → off"));
    }

    // The names are outside input: their own breaks and overrides show as
    // escapes, the breaks between the units stay line breaks.
    void namesAreMadeVisibleAndTheLinesStay() {
        Model::SettingsChange preset;
        preset.InputType = Model::EInputSel::Mic;
        const QString text = View::PresetChangesText(
            preset, {PresetTarget{"Two\nlines", Standing()},
                     PresetTarget{QString("Evil") + QChar(0x202E) + "x", Standing()}});
        const QStringList lines = text.split('\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].startsWith("Two<U+000A>lines: "));
        QVERIFY(lines[1].startsWith("Evil<U+202E>x: "));
        QVERIFY(!text.contains("<U+000A>input"));
    }

    void theQuestionAppliesOnlyOnApply_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("applied");
        QTest::newRow("Apply") << "apply" << true;
        QTest::newRow("Cancel") << "cancel" << false;
        QTest::newRow("Escape") << "escape" << false;
        QTest::newRow("Enter, the default") << "enter" << false;
    }
    void theQuestionAppliesOnlyOnApply() {
        QFETCH(QString, answer);
        QFETCH(bool, applied);
        QWidget parent;
        parent.show();
        int applies = 0;
        View::AskToApplyPreset(&parent, "Night <b>show</b>",
                               "Booth 2: input Line → Mic\nBooth 3: nothing changes",
                               [&applies] { ++applies; });
        auto* question = parent.findChild<QMessageBox*>("presetQuestion");
        QVERIFY(question);
        QTRY_VERIFY(question->isVisible());
        QCOMPARE(question->textFormat(), Qt::PlainText);
        QVERIFY(question->text().contains("Night <b>show</b>"));
        QVERIFY(question->text().endsWith("Booth 2: input Line → Mic\nBooth 3: nothing changes"));
        QCOMPARE(applies, 0);
        if (answer == "apply") {
            QTest::mouseClick(question->findChild<QPushButton*>("presetApply"), Qt::LeftButton);
        } else if (answer == "cancel") {
            QTest::mouseClick(question->button(QMessageBox::Cancel), Qt::LeftButton);
        } else {
            QTest::keyClick(question, answer == "escape" ? Qt::Key_Escape : Qt::Key_Return);
        }
        QTRY_VERIFY(!parent.findChild<QMessageBox*>("presetQuestion"));
        QCOMPARE(applies, applied ? 1 : 0);
    }

    // The result box read "Booth 2: applied<U+000A>Booth 3: ...": our own
    // line breaks went through the escaping meant for the names.
    void theResultsKeepTheirLines() {
        using Model::EChangeResult;
        const QString text =
            View::PresetResultsText({{{"Booth 2", "10.0.0.2:41161"}, EChangeResult::Confirmed},
                                     {{"Booth\n3", "10.0.0.3:41161"}, EChangeResult::NotConfirmed},
                                     {{"Booth 4", "10.0.0.4:41161"}, EChangeResult::NotAnswering}});
        QCOMPARE(text.split('\n'), (QStringList{"Booth 2: applied", "Booth<U+000A>3: not confirmed",
                                                "Booth 4: not answering"}));
        QWidget parent;
        parent.show();
        View::TellAboutPreset(&parent, "Preset p", text);
        auto* box = parent.findChild<QMessageBox*>("presetResult");
        QVERIFY(box);
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->text(), text);
    }

    void aParentThatGoesTakesTheQuestionWithIt() {
        int applies = 0;
        {
            QWidget parent;
            parent.show();
            View::AskToApplyPreset(&parent, "p", "x", [&applies] { ++applies; });
        }
        QCoreApplication::processEvents();
        QCOMPARE(applies, 0);
    }
};

QTEST_MAIN(tst_PresetDialogs)
#include "tst_PresetDialogs.moc"
