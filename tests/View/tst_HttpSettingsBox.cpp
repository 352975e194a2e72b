#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "Platform/ResourceLoader.h"
#include "View/HttpSettingsBox.h"
#include "support/WidgetTyping.h"

using KelmControl::Services::HttpSettings;
using KelmControl::View::HttpSettingsBox;

namespace {

using KelmControl::Testing::Child;
using KelmControl::Testing::Retype;

void Tick(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

QString Resource(const char* key) {
    return KelmControl::Platform::ResourceLoader::GetString(QString::fromLatin1(key));
}

HttpSettings On(int port = 8611) {
    HttpSettings settings;
    settings.Enabled = true;
    settings.Port = port;
    return settings;
}

}  // namespace

class tst_HttpSettingsBox : public QObject {
    Q_OBJECT

    std::unique_ptr<HttpSettingsBox> m_box;

    QString Where() const { return Child<QLabel>(*m_box, "textHttpWhere")->text(); }

private slots:
    void init() {
        m_box = std::make_unique<HttpSettingsBox>();
        m_box->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_box.get()));
    }

    void cleanup() { m_box.reset(); }

    // Off by default: the port and the two choices wait until it is turned on.
    void fieldsFollowTheSwitch() {
        m_box->Show(HttpSettings{});
        auto* enabled = Child<QCheckBox>(*m_box, "checkHttpEnabled");
        QCOMPARE(Child<QLineEdit>(*m_box, "textHttpPort")->text(), QStringLiteral("8611"));
        for (const char* name : {"textHttpPort", "checkHttpAllowLan", "checkHttpLocalNeedsToken"})
            QVERIFY2(!Child<QWidget>(*m_box, name)->isEnabled(), name);
        QCOMPARE(Where(), Resource("HttpOffText"));
        Tick(enabled);
        QVERIFY(enabled->isChecked());
        for (const char* name : {"textHttpPort", "checkHttpAllowLan", "checkHttpLocalNeedsToken"})
            QVERIFY2(Child<QWidget>(*m_box, name)->isEnabled(), name);
        QVERIFY2(Where().contains(QStringLiteral("http://127.0.0.1:8611/")), qPrintable(Where()));
    }

    // What the operator set is what is read, the stored values it has no
    // field for kept.
    void readsWhatTheOperatorSet() {
        m_box->Show(On());
        Retype(Child<QLineEdit>(*m_box, "textHttpPort"), QStringLiteral("9443"));
        Tick(Child<QCheckBox>(*m_box, "checkHttpAllowLan"));
        Tick(Child<QCheckBox>(*m_box, "checkHttpLocalNeedsToken"));
        const auto read = m_box->Read();
        QVERIFY(std::holds_alternative<HttpSettings>(read));
        const auto settings = std::get<HttpSettings>(read);
        QVERIFY(settings.Enabled && settings.AllowLan && settings.LocalNeedsToken);
        QCOMPARE(settings.Port, 9443);

        Tick(Child<QCheckBox>(*m_box, "checkHttpEnabled"));
        const auto off = m_box->Read();
        QVERIFY(std::holds_alternative<HttpSettings>(off));
        QVERIFY(!std::get<HttpSettings>(off).Enabled);
        QCOMPARE(std::get<HttpSettings>(off).Port, 9443);
    }

    // A port that is not one is refused with the reason under the box, which
    // goes once the operator types again.
    void badPortIsRefused_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << "0";
        QTest::newRow("above 65535") << "65536";
        QTest::newRow("negative") << "-80";
        QTest::newRow("a word") << "http";
        QTest::newRow("empty") << "";
        QTest::newRow("with a host") << "localhost:8611";
    }

    void badPortIsRefused() {
        QFETCH(QString, text);
        m_box->Show(On());
        auto* port = Child<QLineEdit>(*m_box, "textHttpPort");
        Retype(port, text);
        const auto read = m_box->Read();
        QVERIFY(std::holds_alternative<QString>(read));
        QCOMPARE(std::get<QString>(read), Resource("HttpPortRefusedText"));
        auto* error = Child<QLabel>(*m_box, "textHttpError");
        QVERIFY(error->isVisible());
        QCOMPARE(error->textFormat(), Qt::PlainText);
        QCOMPARE(error->text(), Resource("HttpPortRefusedText"));
        QCOMPARE(port->accessibleDescription(), Resource("HttpPortRefusedText"));
        // No address is offered for a port that is not one.
        QVERIFY2(!Where().contains(QStringLiteral("http://")), qPrintable(Where()));
        QTest::keyClick(port, Qt::Key_1);
        QVERIFY(!error->isVisible());
    }

    // The line under the box says where the page is as the fields stand, and
    // who needs a token.
    void whereTheApiIsReached_data() {
        QTest::addColumn<bool>("lan");
        QTest::addColumn<bool>("localToken");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<QStringList>("unsaid");
        const QString local = QStringLiteral("http://127.0.0.1:9000/");
        const QString lanA = QStringLiteral("http://10.0.0.5:9000/");
        const QString lanB = QStringLiteral("http://192.168.7.20:9000/");
        QTest::newRow("this computer only")
            << false << false << QStringList{QStringLiteral("10.0.0.5")} << QStringList{local}
            << QStringList{lanA, QStringLiteral("kelmctl token add")};
        QTest::newRow("from the LAN")
            << true << false
            << QStringList{QStringLiteral("10.0.0.5"), QStringLiteral("192.168.7.20")}
            << QStringList{local, lanA, lanB, Resource("HttpTokenLanHint")}
            << QStringList{Resource("HttpTokenEveryHint")};
        QTest::newRow("from the LAN, no address known")
            << true << false << QStringList{}
            << QStringList{local, Resource("HttpLanNoAddressText").replace(
                                      QStringLiteral("{0}"), QStringLiteral("9000"))}
            << QStringList{lanA};
        QTest::newRow("every request needs a token")
            << false << true << QStringList{QStringLiteral("10.0.0.5")}
            << QStringList{local, Resource("HttpTokenEveryHint")}
            << QStringList{lanA, Resource("HttpTokenLanHint")};
    }

    void whereTheApiIsReached() {
        QFETCH(bool, lan);
        QFETCH(bool, localToken);
        QFETCH(QStringList, addresses);
        QFETCH(QStringList, said);
        QFETCH(QStringList, unsaid);
        m_box->Show(On(8611));
        m_box->ShowAddresses(addresses);
        // The line follows the fields as they are edited, before Apply.
        Retype(Child<QLineEdit>(*m_box, "textHttpPort"), QStringLiteral("9000"));
        if (lan) Tick(Child<QCheckBox>(*m_box, "checkHttpAllowLan"));
        if (localToken) Tick(Child<QCheckBox>(*m_box, "checkHttpLocalNeedsToken"));
        for (const QString& text : said) QVERIFY2(Where().contains(text), qPrintable(Where()));
        for (const QString& text : unsaid) QVERIFY2(!Where().contains(text), qPrintable(Where()));
        QVERIFY(!Where().contains(QStringLiteral(":8611/")));
        QCOMPARE(Child<QLabel>(*m_box, "textHttpWhere")->textFormat(), Qt::PlainText);
    }

    // --http-port holds for the run: the switch and the port show it and
    // cannot be changed, and what is read keeps the stored switch and port;
    // the other two choices are the operator's.
    void theCommandLinesPortHoldsForTheRun() {
        HttpSettings stored;
        stored.Port = 8700;
        m_box->Show(stored, 9100);
        auto* enabled = Child<QCheckBox>(*m_box, "checkHttpEnabled");
        auto* port = Child<QLineEdit>(*m_box, "textHttpPort");
        QVERIFY(enabled->isChecked());
        QVERIFY(!enabled->isEnabled());
        QVERIFY(!port->isEnabled());
        QCOMPARE(port->text(), QStringLiteral("9100"));
        QVERIFY2(Where().contains(QStringLiteral("9100")) &&
                     Where().contains(QStringLiteral("http://127.0.0.1:9100/")),
                 qPrintable(Where()));
        Tick(Child<QCheckBox>(*m_box, "checkHttpAllowLan"));
        const auto read = m_box->Read();
        QVERIFY(std::holds_alternative<HttpSettings>(read));
        const auto settings = std::get<HttpSettings>(read);
        QVERIFY(!settings.Enabled);
        QCOMPARE(settings.Port, 8700);
        QVERIFY(settings.AllowLan);

        // Without it again, the stored values are the operator's.
        m_box->Show(stored);
        QVERIFY(enabled->isEnabled());
        QVERIFY(!enabled->isChecked());
        QCOMPARE(port->text(), QStringLiteral("8700"));
    }

    // Showing the stored values drops a refusal and the operator's edits.
    void showingTheStoredValuesDropsEdits() {
        m_box->Show(On(8611));
        Retype(Child<QLineEdit>(*m_box, "textHttpPort"), QStringLiteral("99999"));
        QVERIFY(std::holds_alternative<QString>(m_box->Read()));
        m_box->Show(On(8611));
        QVERIFY(!Child<QLabel>(*m_box, "textHttpError")->isVisible());
        QCOMPARE(Child<QLineEdit>(*m_box, "textHttpPort")->text(), QStringLiteral("8611"));
        QVERIFY(std::holds_alternative<HttpSettings>(m_box->Read()));
    }
};

QTEST_MAIN(tst_HttpSettingsBox)
#include "tst_HttpSettingsBox.moc"
