// What the API service tells its advertiser: the port while it serves the
// LAN, nothing bound to 127.0.0.1 or when the port cannot be had, and a
// withdrawal when it stops or the LAN is turned off.

#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>
#include <vector>

#include "Services/ApiService.h"
#include "Services/Engine.h"
#include "support/EngineFakes.h"

using namespace KelmControl;

namespace {

struct Rig {
    Rig()
        : engine(Services::EngineSettings{[] {
                                              return Model::MulticastSettings{
                                                  Platform::HostName(QStringLiteral("127.0.0.1")),
                                                  QStringLiteral("0"),
                                                  {}};
                                          },
                                          {}},
                 std::make_unique<Testing::EngineFakeDiscovery>()),
          api(engine, [] { return QList<Services::ApiToken>{}; }, folder.path()) {
        api.SetAdvertiser([this](std::optional<quint16> port) { told.push_back(port); });
    }

    Services::HttpSettings Settings(bool lan, int port = 0) const {
        Services::HttpSettings settings;
        settings.Enabled = true;
        settings.Port = port;
        settings.AllowLan = lan;
        return settings;
    }
    bool EverAnnounced() const {
        for (const auto& port : told) {
            if (port) return true;
        }
        return false;
    }

    QTemporaryDir folder;
    // Before the service, which tells it a last withdrawal as it goes.
    std::vector<std::optional<quint16>> told;
    Services::Engine engine;
    Services::ApiService api;
};

}  // namespace

class tst_ApiService : public QObject {
    Q_OBJECT

private slots:
    void advertisedOnlyWhileServingTheLan_data() {
        QTest::addColumn<bool>("lan");
        QTest::addColumn<bool>("portTaken");
        QTest::addColumn<bool>("announced");
        QTest::newRow("the LAN") << true << false << true;
        QTest::newRow("127.0.0.1 only") << false << false << false;
        QTest::newRow("the LAN, port taken") << true << true << false;
    }

    void advertisedOnlyWhileServingTheLan() {
        QFETCH(bool, lan);
        QFETCH(bool, portTaken);
        QFETCH(bool, announced);
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::Any));
        Rig rig;
        const bool started =
            rig.api.Start(rig.Settings(lan, portTaken ? other.serverPort() : 0));
        QCOMPARE(started, !portTaken);
        QVERIFY(!rig.told.empty());
        QCOMPARE(rig.EverAnnounced(), announced);
        if (announced) {
            QCOMPARE(rig.told.back(), std::optional<quint16>(rig.api.Port()));
            QVERIFY(rig.api.Port() != 0);
        } else {
            QCOMPARE(rig.told.back(), std::nullopt);
        }
    }

    // Stopped, or the LAN turned off (a stop and a start as the settings
    // are applied): withdrawn, and not announced again.
    void withdrawn_data() {
        QTest::addColumn<bool>("restartOnLoopback");
        QTest::newRow("stopped") << false;
        QTest::newRow("LAN turned off") << true;
    }

    void withdrawn() {
        QFETCH(bool, restartOnLoopback);
        Rig rig;
        QVERIFY(rig.api.Start(rig.Settings(true)));
        QVERIFY(rig.told.back().has_value());
        rig.told.clear();
        rig.api.Stop();
        if (restartOnLoopback) QVERIFY(rig.api.Start(rig.Settings(false)));
        QVERIFY(!rig.told.empty());
        QCOMPARE(rig.told.back(), std::nullopt);
        QVERIFY(!rig.EverAnnounced());
    }
};

QTEST_GUILESS_MAIN(tst_ApiService)

#include "tst_ApiService.moc"
