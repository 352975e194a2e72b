#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "App/CompositionRoot.h"
#include "Common/Settings.h"
#include "MainPage/SettingsPane.h"
#include "Platform/ResourceLoader.h"
#include "Services/HttpSettings.h"
#include "support/FakeMainViewModel.h"
#include "support/MemorySettingsStore.h"

using namespace KelmControl;
using Services::HttpSettings;

namespace {

quint16 FreeTcpPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) qFatal("no free port");
    return probe.serverPort();
}

// One HTTP/1.1 request on a connection of the test's own, answered while the
// event loop runs (the server shares the thread): the status line, or
// empty when nothing listens.
class Client {
public:
    bool Connect(quint16 port) {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        (void)QTest::qWaitFor(
            [this] {
                return m_socket.state() == QAbstractSocket::ConnectedState ||
                       m_socket.state() == QAbstractSocket::UnconnectedState;
            },
            10000);
        return m_socket.state() == QAbstractSocket::ConnectedState;
    }
    QByteArray Get(quint16 port) {
        m_socket.write("GET /api/v1/units HTTP/1.1\r\nHost: 127.0.0.1:" +
                       QByteArray::number(port) + "\r\n\r\n");
        // The whole answer (headers and body), so the next one starts clean.
        QByteArray received;
        (void)QTest::qWaitFor(
            [&] {
                received += m_socket.readAll();
                const qsizetype headerEnd = received.indexOf("\r\n\r\n");
                if (headerEnd < 0) return m_socket.state() != QAbstractSocket::ConnectedState;
                const QByteArray headers = received.left(headerEnd).toLower();
                const qsizetype at = headers.indexOf("content-length:");
                const qsizetype length =
                    at < 0 ? 0
                           : headers.mid(at + 15, headers.indexOf("\r\n", at) - at - 15)
                                 .trimmed()
                                 .toLongLong();
                return received.size() >= headerEnd + 4 + length;
            },
            10000);
        return received.left(received.indexOf("\r\n"));
    }
    bool IsConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

private:
    QTcpSocket m_socket;
};

QByteArray StatusLineOf(quint16 port) {
    Client client;
    if (!client.Connect(port)) return {};
    return client.Get(port);
}

const QByteArray OK = "HTTP/1.1 200 OK";

}  // namespace

// The HTTP section of the pane on the window's real graph: Apply stores it
// and the running server follows at once; Cancel leaves both as they were.
class tst_SettingsPane : public QObject {
    Q_OBJECT

    std::shared_ptr<Testing::MemorySettingsStore> m_store;
    Testing::FakeMainViewModel m_viewModel;
    std::unique_ptr<QWidget> m_window;
    QWidget* m_host = nullptr;
    SettingsPane* m_pane = nullptr;
    int m_closed = 0;

    template <typename T>
    T* Find(const char* name) const {
        auto* child = m_window->findChild<T*>(QString::fromLatin1(name));
        if (!child) qFatal("no %s", name);
        return child;
    }
    void Retype(const char* name, const QString& text) const {
        auto* edit = Find<QLineEdit>(name);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    void SetChecked(const char* name, bool checked) const {
        auto* box = Find<QCheckBox>(name);
        if (box->isChecked() != checked)
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QCOMPARE(box->isChecked(), checked);
    }
    // Apply, and whether the pane closed after it.
    bool Apply() {
        const int before = m_closed;
        Find<QAbstractButton>("buttonOk")->click();
        // The pane's apply is a coroutine; the fake view model resumes it at once.
        QTest::qWait(0);
        return m_closed > before;
    }
    void StoreRunning(quint16 port) const {
        HttpSettings settings;
        settings.Enabled = true;
        settings.Port = port;
        settings.Write(*m_store);
        QCOMPARE(CompositionRoot::ApplyHttpSettings(), QString());
        m_pane->ShowStored();
    }
    HttpSettings Stored() const { return HttpSettings::Read(*m_store); }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init() {
        m_store = std::make_shared<Testing::MemorySettingsStore>();
        m_store->Set(Common::Settings::keyMulticastIp, QStringLiteral("239.254.50.123"));
        m_store->Set(Common::Settings::keyMulticastPort, QStringLiteral("6111"));
        Common::Settings::UseStore(m_store);
        SettingsPaneParts parts = CompositionRoot::SettingsParts();
        parts.Interfaces = [] {
            Platform::NetworkInterface lan;
            lan.name = QStringLiteral("eth0");
            lan.index = 2;
            lan.ipv4 = {QStringLiteral("10.0.0.5")};
            lan.up = lan.running = lan.multicast = true;
            return std::vector<Platform::NetworkInterface>{lan};
        };
        // The window's graph, with the API off as the settings say.
        CompositionRoot::Engine();
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        auto* before = new QLineEdit(m_window.get());
        m_host = new QWidget(m_window.get());
        m_host->setLayout(new QVBoxLayout);
        auto* after = new QPushButton(QStringLiteral("after"), m_window.get());
        auto* afterBoxes = new QPushButton(QStringLiteral("presets"), m_window.get());
        layout->addWidget(before);
        layout->addWidget(m_host);
        layout->addWidget(after);
        layout->addWidget(afterBoxes);
        m_closed = 0;
        m_pane = new SettingsPane(
            m_host, m_viewModel, std::move(parts), [this] { ++m_closed; }, m_window.get());
        m_pane->Load(before, after, afterBoxes);
        m_window->resize(300, 900);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_pane->Open();
    }

    void cleanup() {
        m_window.reset();
        CompositionRoot::Shutdown();
    }

    // Turned on, the API answers on the port at once; a new port moves it
    // there, and nothing answers on the old one.
    void applyStartsTheServerAndMovesIt() {
        QVERIFY(!Find<QLineEdit>("textHttpPort")->isEnabled());
        const quint16 first = FreeTcpPort();
        SetChecked("checkHttpEnabled", true);
        Retype("textHttpPort", QString::number(first));
        QVERIFY(Apply());
        QVERIFY(Stored().Enabled);
        QCOMPARE(Stored().Port, int(first));
        QCOMPARE(StatusLineOf(first), OK);

        const quint16 second = FreeTcpPort();
        Retype("textHttpPort", QString::number(second));
        QVERIFY(Apply());
        QCOMPARE(Stored().Port, int(second));
        QCOMPARE(StatusLineOf(second), OK);
        QCOMPARE(StatusLineOf(first), QByteArray());

        SetChecked("checkHttpEnabled", false);
        QVERIFY(Apply());
        QVERIFY(!Stored().Enabled);
        QCOMPARE(StatusLineOf(second), QByteArray());
    }

    // Cancel drops the edits: nothing stored, the server where it was, the
    // stored values shown again.
    void cancelLeavesTheServerAsItWas() {
        const quint16 port = FreeTcpPort();
        StoreRunning(port);
        const quint16 other = FreeTcpPort();
        Retype("textHttpPort", QString::number(other));
        SetChecked("checkHttpAllowLan", true);
        SetChecked("checkHttpEnabled", false);
        Find<QAbstractButton>("buttonCancel")->click();
        QCOMPARE(m_closed, 1);
        QCOMPARE(Stored().Port, int(port));
        QVERIFY(Stored().Enabled);
        QVERIFY(!Stored().AllowLan);
        QCOMPARE(StatusLineOf(port), OK);
        QCOMPARE(StatusLineOf(other), QByteArray());
        QCOMPARE(Find<QLineEdit>("textHttpPort")->text(), QString::number(port));
        QVERIFY(Find<QCheckBox>("checkHttpEnabled")->isChecked());
        QVERIFY(!Find<QCheckBox>("checkHttpAllowLan")->isChecked());
    }

    // A port that is not one keeps the pane open with the reason; nothing of
    // the pane is stored and the server stays.
    void badPortIsRefused() {
        const quint16 port = FreeTcpPort();
        StoreRunning(port);
        Retype("textMulticastPort", QStringLiteral("6222"));
        Retype("textHttpPort", QStringLiteral("70000"));
        QVERIFY(!Apply());
        QVERIFY(Find<QLabel>("textHttpError")->isVisible());
        QCOMPARE(Stored().Port, int(port));
        QCOMPARE(m_store->Get(Common::Settings::keyMulticastPort)->toString(),
                 QStringLiteral("6111"));
        QCOMPARE(StatusLineOf(port), OK);
        QCOMPARE(Find<QLineEdit>("textHttpPort")->text(), QStringLiteral("70000"));
    }

    // A port another program holds is stored as asked but said, under the
    // box and as the status bar's condition, and the pane stays open; Apply
    // again once it is free serves there.
    void takenPortIsSaid() {
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
        const quint16 taken = holder.serverPort();
        SetChecked("checkHttpEnabled", true);
        Retype("textHttpPort", QString::number(taken));
        QVERIFY(!Apply());
        auto* error = Find<QLabel>("textHttpError");
        QVERIFY(error->isVisible());
        QVERIFY2(error->text().contains(QString::number(taken)), qPrintable(error->text()));
        QCOMPARE(error->text(), CompositionRoot::HttpCondition());
        QCOMPARE(Stored().Port, int(taken));

        holder.close();
        QVERIFY(Apply());
        QCOMPARE(CompositionRoot::HttpCondition(), QString());
        QCOMPARE(StatusLineOf(taken), OK);
    }

    // An Apply that changes nothing of the API keeps its connections: a
    // client of the web remote is not thrown off by a multicast change.
    void unchangedSettingsKeepTheClients() {
        const quint16 port = FreeTcpPort();
        StoreRunning(port);
        Client client;
        QVERIFY(client.Connect(port));
        QCOMPARE(client.Get(port), OK);
        Retype("textMulticastPort", QStringLiteral("6222"));
        QVERIFY(Apply());
        QTest::qWait(50);
        QVERIFY(client.IsConnected());
        QCOMPARE(client.Get(port), OK);

        // A changed choice restarts it, and the connection goes.
        SetChecked("checkHttpLocalNeedsToken", true);
        QVERIFY(Apply());
        QTRY_VERIFY(!client.IsConnected());
        QCOMPARE(StatusLineOf(port), QByteArray("HTTP/1.1 401 Unauthorized"));
    }

    // The command line's port holds for the run: Apply stores the other
    // choices and leaves the stored switch and port alone.
    void theCommandLinesPortIsKept() {
        const quint16 port = FreeTcpPort();
        CompositionRoot::UseHttpPort(port);
        const auto restore = qScopeGuard([] { CompositionRoot::UseHttpPort(std::nullopt); });
        m_pane->ShowStored();
        QVERIFY(Find<QCheckBox>("checkHttpEnabled")->isChecked());
        QVERIFY(!Find<QLineEdit>("textHttpPort")->isEnabled());
        SetChecked("checkHttpLocalNeedsToken", true);
        QVERIFY(Apply());
        QVERIFY(!Stored().Enabled);
        QCOMPARE(Stored().Port, HttpSettings::DEFAULT_PORT);
        QVERIFY(Stored().LocalNeedsToken);
        QCOMPARE(StatusLineOf(port), QByteArray("HTTP/1.1 401 Unauthorized"));
    }
};

QTEST_MAIN(tst_SettingsPane)
#include "tst_SettingsPane.moc"
