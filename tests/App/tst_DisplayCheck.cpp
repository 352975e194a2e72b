#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include "App/DisplayCheck.h"

using KelmControl::DisplayCheck;

Q_DECLARE_METATYPE(std::optional<QString>)

// Which runs depend on an X display, and whether one that is named opens.
class tst_DisplayCheck : public QObject {
    Q_OBJECT

private:
    static DisplayCheck::Request Request(const QString& platformArgument,
                                         const QString& displayArgument,
                                         const QString& platformVariable, const QString& x,
                                         const QString& wayland) {
        return {platformArgument, displayArgument, platformVariable, x, wayland};
    }

    // A display number no X server has (none holds its lock).
    static QString DeadDisplay() {
        for (int display = 7300; display < 7400; ++display) {
            if (!QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)))
                return QStringLiteral(":%1").arg(display);
        }
        return {};
    }

private slots:
    void xDisplayNeeded_data() {
        QTest::addColumn<QString>("platformArgument");
        QTest::addColumn<QString>("displayArgument");
        QTest::addColumn<QString>("platformVariable");
        QTest::addColumn<QString>("x");
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<std::optional<QString>>("needed");
        const QString none;
        const std::optional<QString> nothing = std::nullopt;
        QTest::newRow("nothing set: X, unnamed")
            << none << none << none << none << none << std::optional<QString>(QString());
        QTest::newRow("DISPLAY") << none << none << none << ":3" << none
                                 << std::optional<QString>(":3");
        QTest::newRow("-display over DISPLAY")
            << none << ":4" << none << ":3" << none << std::optional<QString>(":4");
        QTest::newRow("Wayland session") << none << none << none << none << "wayland-0" << nothing;
        QTest::newRow("X asked for in a Wayland session")
            << none << none << "xcb" << none << "wayland-0" << std::optional<QString>(QString());
        QTest::newRow("offscreen, as the tests run")
            << none << none << "offscreen" << none << none << nothing;
        QTest::newRow("-platform offscreen over xcb")
            << "offscreen" << none << "xcb" << none << none << nothing;
        QTest::newRow("-platform xcb over offscreen")
            << "xcb" << none << "offscreen"
            << ":5" << none << std::optional<QString>(":5");
        QTest::newRow("X with an option")
            << none << none << "xcb:nograb" << none << none << std::optional<QString>(QString());
        QTest::newRow("X, then offscreen to fall back on")
            << none << none << "xcb;offscreen" << none << none << nothing;
        QTest::newRow("Wayland asked for") << none << none << "wayland"
                                           << ":1" << none << nothing;
        QTest::newRow("DISPLAY set but empty")
            << none << none << none << "" << none << std::optional<QString>(QString());
    }
    void xDisplayNeeded() {
        QFETCH(QString, platformArgument);
        QFETCH(QString, displayArgument);
        QFETCH(QString, platformVariable);
        QFETCH(QString, x);
        QFETCH(QString, wayland);
        QFETCH(std::optional<QString>, needed);
        const auto request =
            Request(platformArgument, displayArgument, platformVariable, x, wayland);
        const std::optional<QString> got = DisplayCheck::XDisplayNeeded(request);
        QCOMPARE(got.has_value(), needed.has_value());
        if (needed) QCOMPARE(*got, *needed);
        // Whatever Qt is left to choose, the check asks nothing of it.
        if (!needed) QVERIFY(DisplayCheck(request).Problem().isEmpty());
    }

    void problems() {
        const QString dead = DeadDisplay();
        QVERIFY2(!dead.isEmpty(), "every display number from :7300 is taken");
        QCOMPARE(DisplayCheck(Request({}, {}, {}, {}, {})).Problem(),
                 QStringLiteral("Cannot open the display (DISPLAY is not set); kelmcontrol needs "
                                "a desktop session"));
        QCOMPARE(DisplayCheck(Request({}, {}, {}, dead, {})).Problem(),
                 QStringLiteral("Cannot open the display \"%1\"; kelmcontrol needs a desktop "
                                "session")
                     .arg(dead));
        // The name comes from outside: shown, never obeyed.
        QCOMPARE(DisplayCheck(Request({}, QStringLiteral(":9\x1b[2J"), {}, {}, {})).Problem(),
                 QStringLiteral("Cannot open the display \":9<U+001B>[2J\"; kelmcontrol needs a "
                                "desktop session"));
    }

    // A display with a server on it passes, and the check stays connected
    // while it lives: a server with no other client (Xvfb in the tests, here
    // one that ends then) resets when its last client leaves and would refuse
    // the application's connection right after the check's.
    void aServerThatAnswers() {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            QSKIP("Xvfb is not installed (scripts/setup installs it)");
        QProcess xvfb;
        xvfb.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-terminate"),
                    QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QVERIFY(xvfb.waitForStarted(10000));
        QByteArray named;
        QVERIFY(QTest::qWaitFor(
            [&] {
                named += xvfb.readAllStandardOutput();
                return named.contains('\n') || xvfb.state() == QProcess::NotRunning;
            },
            30000));
        const QString display = QStringLiteral(":") + QString::fromLatin1(named.trimmed());
        QVERIFY2(xvfb.state() == QProcess::Running, qPrintable(display));
        const auto request = Request({}, {}, {}, display, {});
        {
            const DisplayCheck check(request);
            QCOMPARE(check.Problem(), QString());
            // The application connects after the check, as Qt does.
            const DisplayCheck application(Request({}, display, QStringLiteral("xcb"), {}, {}));
            QCOMPARE(application.Problem(), QString());
        }
        // Both gone: the server, started to end with its last client, ends.
        // (Whether the display opens afterwards is not asked: another test's
        // server may take the same number at once.)
        QVERIFY(xvfb.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(tst_DisplayCheck)
#include "tst_DisplayCheck.moc"
