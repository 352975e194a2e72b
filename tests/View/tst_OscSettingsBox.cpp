#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "View/OscSettingsBox.h"
#include "support/WidgetTyping.h"

using namespace KelmControl;
using KelmControl::Services::OscSettings;
using KelmControl::View::OscSettingsBox;

namespace {

using Testing::Child;
using Testing::Retype;

}  // namespace

class tst_OscSettingsBox : public QObject {
    Q_OBJECT

private slots:
    // Off by default: the other fields wait until OSC is turned on, and the
    // client list until other computers are allowed.
    void fieldsFollowTheSwitches() {
        OscSettingsBox box;
        box.Show(OscSettings{});
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        auto* enabled = Child<QCheckBox>(box, "checkOscEnabled");
        auto* lan = Child<QCheckBox>(box, "checkOscAllowLan");
        QCOMPARE(Child<QLineEdit>(box, "textOscPort")->text(), QStringLiteral("9000"));
        QVERIFY(!Child<QLineEdit>(box, "textOscPort")->isEnabled());
        // The click lands 8 pixels from the left edge, on the tick itself, since the middle of a
        // wide check box can lie outside the part that reacts.
        QTest::mouseClick(enabled, Qt::LeftButton, {}, QPoint(8, enabled->height() / 2));
        QVERIFY(enabled->isChecked());
        QVERIFY(Child<QLineEdit>(box, "textOscPort")->isEnabled());
        QVERIFY(!Child<QLineEdit>(box, "textOscClients")->isEnabled());
        QTest::mouseClick(lan, Qt::LeftButton, {}, QPoint(8, lan->height() / 2));
        QVERIFY(Child<QLineEdit>(box, "textOscClients")->isEnabled());
    }

    void readsWhatTheOperatorTyped() {
        OscSettingsBox box;
        OscSettings shown;
        // Both switches are on, or the two fields would be disabled and take no typing.
        shown.Enabled = true;
        shown.AllowLan = true;
        box.Show(shown);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        Retype(Child<QLineEdit>(box, "textOscPort"), QStringLiteral("8000"));
        Retype(Child<QLineEdit>(box, "textOscClients"), QStringLiteral("10.0.0.5, 10.0.0.6"));
        const auto read = box.Read();
        // Checked before std::get, which throws when the variant holds the other type.
        QVERIFY(std::holds_alternative<OscSettings>(read));
        const auto settings = std::get<OscSettings>(read);
        QVERIFY(settings.Enabled && settings.AllowLan);
        QCOMPARE(settings.Port, 8000);
        // The list is split at the comma and the blank after it is dropped.
        QCOMPARE(settings.AllowedClients,
                 (QStringList{QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.6")}));
    }

    // A refusal is shown as plain text under the box and goes once the
    // operator types again.
    void refusalsAreShown_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("port zero") << "textOscPort"
                                   << "0"
                                   << "65535";
        QTest::newRow("port word") << "textOscPort"
                                   << "osc"
                                   << "65535";
        QTest::newRow("client not an address") << "textOscClients"
                                               << "10.0.0.5, <b>desk</b>"
                                               << "<b>desk</b>";
        QTest::newRow("feedback to a host name") << "textOscFeedback"
                                                 << "desk:9001"
                                                 << "desk:9001";
        QTest::newRow("feedback without a port") << "textOscFeedback"
                                                 << "10.0.0.5"
                                                 << "10.0.0.5";
    }

    void refusalsAreShown() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, mentions);
        OscSettingsBox box;
        OscSettings shown;
        shown.Enabled = true;
        shown.AllowLan = true;
        box.Show(shown);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        auto* edit = Child<QLineEdit>(box, field.toLatin1().constData());
        Retype(edit, text);
        const auto read = box.Read();
        QVERIFY(std::holds_alternative<QString>(read));
        auto* error = Child<QLabel>(box, "textOscError");
        QVERIFY(error->isVisible());
        // The message quotes what was typed; as rich text, the tags of <b>desk</b> would vanish on
        // screen.
        QCOMPARE(error->textFormat(), Qt::PlainText);
        QVERIFY2(error->text().contains(mentions), qPrintable(error->text()));
        // End drops any selection and moves the cursor last, so Backspace has a character to
        // remove. That edit alone hides the message; Read is not called again.
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QVERIFY(!error->isVisible());
    }

    // A stored list that admits nobody from the LAN is shown as stored and
    // says so; emptying the list is stored, and said too.
    void listThatAdmitsNobodyIsSaid() {
        OscSettingsBox box;
        OscSettings shown;
        shown.Enabled = true;
        shown.AllowLan = true;
        shown.RefusedClients = {QStringLiteral("studio-pc")};
        box.Show(shown);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(Child<QLineEdit>(box, "textOscClients")->text(), QStringLiteral("studio-pc"));
        auto* error = Child<QLabel>(box, "textOscError");
        QVERIFY(error->isVisible());
        QVERIFY2(error->text().contains(QStringLiteral("studio-pc")), qPrintable(error->text()));
        Retype(Child<QLineEdit>(box, "textOscClients"), QStringLiteral("10.0.0.5"));
        Retype(Child<QLineEdit>(box, "textOscFeedback"), QStringLiteral("10.0.0.5:9001"));
        auto read = box.Read();
        QVERIFY(std::holds_alternative<OscSettings>(read));
        QVERIFY(!error->isVisible());
        QCOMPARE(std::get<OscSettings>(read).RefusedClients, QStringList{});
        QCOMPARE(OscSettings::TargetText(std::get<OscSettings>(read).FeedbackTarget),
                 QStringLiteral("10.0.0.5:9001"));
        Retype(Child<QLineEdit>(box, "textOscClients"), QString());
        read = box.Read();
        QVERIFY(std::holds_alternative<OscSettings>(read));
        QVERIFY(std::get<OscSettings>(read).AdmitsNobodyFromLan());
        QVERIFY(error->isVisible());
    }
};

QTEST_MAIN(tst_OscSettingsBox)
#include "tst_OscSettingsBox.moc"
