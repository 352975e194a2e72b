// kelmctl's search for the units it is given, on the engine with a discovery
// source the test drives.
#include <QTest>
#include <QTimer>
#include <memory>

#include "CtlOptions.h"
#include "CtlRun.h"
#include "CtlUnits.h"
#include "Model/DeviceDiscoveryInformation.h"
#include "Platform/HostName.h"
#include "Services/Engine.h"
#include "support/EngineFakes.h"

using namespace KelmControl;
using namespace std::chrono_literals;

namespace {

Model::DeviceInfoPtr Unit(const QString& address, const QString& instance) {
    auto attributes = std::make_shared<Model::AttributeMap>();
    attributes->insert(QStringLiteral("vid"), QStringLiteral("5175696C6C6D6572"));
    attributes->insert(QStringLiteral("model"), QStringLiteral("0000000000000020"));
    return std::make_shared<Model::DeviceDiscoveryInformation>(
        QStringLiteral("unit"), instance, QStringLiteral("_netaudio-cmc._udp"),
        Platform::HostName(address), QStringLiteral("41161"), std::move(attributes));
}

}  // namespace

class tst_CtlUnits : public QObject {
    Q_OBJECT

private slots:
    // Discovery's first answers may come late (a run right after another on
    // the same host hears them a second late); an alike name that follows
    // them a moment later is still seen, however late the first came.
    void aNameIsTakenASecondAfterTheFirstUnit_data() {
        QTest::addColumn<int>("firstMs");
        QTest::addColumn<bool>("alikeFollows");
        QTest::addColumn<int>("exit");
        QTest::addColumn<int>("found");
        QTest::newRow("alike name, first answers at once") << 0 << true << 2 << 0;
        QTest::newRow("alike name, first answers a second late") << 1200 << true << 2 << 0;
        QTest::newRow("one name, first answers a second late") << 1200 << false << 0 << 1;
    }
    void aNameIsTakenASecondAfterTheFirstUnit() {
        QFETCH(int, firstMs);
        QFETCH(bool, alikeFollows);
        QFETCH(int, exit);
        QFETCH(int, found);
        auto discovery = std::make_unique<Testing::EngineFakeDiscovery>();
        Testing::EngineFakeDiscovery& source = *discovery;
        Services::EngineSettings settings;
        settings.Multicast = [] {
            return Model::MulticastSettings{Platform::HostName(QStringLiteral("127.0.0.1")),
                                            QStringLiteral("0"),
                                            {}};
        };
        Services::Engine engine(std::move(settings), std::move(discovery));

        // Timers of one thread fire in the order they fall due: the alike
        // unit is there before any poll a second after the first. They end
        // with the row, answered or not.
        QTimer first;
        first.setSingleShot(true);
        QObject::connect(&first, &QTimer::timeout, [&] {
            source.Report(Unit(QStringLiteral("10.77.0.105"), QStringLiteral("Booth_1")));
        });
        first.start(firstMs);
        QTimer alike;
        alike.setSingleShot(true);
        QObject::connect(&alike, &QTimer::timeout, [&] {
            source.Report(Unit(QStringLiteral("10.77.0.104"), QStringLiteral("Booth 1")));
        });
        if (alikeFollows) alike.start(firstMs + 100);
        const Tools::CtlOptions options;
        const Tools::UnitSearch search = QCoro::waitFor(
            Tools::FindUnits(options, engine, {QStringLiteral("Booth_1")}, false, 10s));
        QCOMPARE(search.Exit, exit);
        QCOMPARE(int(search.Found.size()), found);
        if (found > 0) QCOMPARE(search.Found[0].Info->InstanceName(), QStringLiteral("Booth_1"));
    }
};

QTEST_GUILESS_MAIN(tst_CtlUnits)
#include "tst_CtlUnits.moc"
