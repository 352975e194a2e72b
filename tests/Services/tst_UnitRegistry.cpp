#include <qcorotimer.h>

#include <QTest>

#include "Platform/Clock.h"
#include "Services/UnitRegistry.h"
#include "support/FakeKelmDevice.h"

using namespace KelmControl;
using namespace KelmControl::Services;
using namespace std::chrono_literals;
using Testing::FakeKelmDevice;

namespace {

// Opens fake units, after a pause so that callers can meet while one opens.
struct Opener {
    int opens = 0;
    bool fails = false;
    std::map<QString, std::shared_ptr<FakeKelmDevice>> units;

    UnitRegistry::Opener Get() {
        return
            [this](QString name, QString id) -> QCoro::Task<std::shared_ptr<Model::IKelmDevice>> {
                ++opens;
                co_await Platform::Clock::Delay(20ms);
                if (fails) co_return std::shared_ptr<Model::IKelmDevice>{};
                auto unit = std::make_shared<FakeKelmDevice>(name);
                unit->status.valid = true;
                unit->adopts = true;
                units[id] = unit;
                co_return unit;
            };
    }
};

const QString ID = QStringLiteral("10.0.0.1:41161");

}  // namespace

class tst_UnitRegistry : public QObject {
    Q_OBJECT

private slots:
    // A panel and OSC share the one connection; it goes only with the last lease.
    void leasesShareOneConnection() {
        Opener opener;
        UnitRegistry registry(opener.Get());
        auto panel = QCoro::waitFor(registry.Acquire(QStringLiteral("A"), ID));
        auto osc = QCoro::waitFor(registry.Acquire(QStringLiteral("A"), ID));
        QVERIFY(panel && osc);
        QCOMPARE(opener.opens, 1);
        QCOMPARE(registry.LeaseCount(ID), 2);

        panel->Detach();
        panel->Detach();  // a second detach gives nothing more back
        QCOMPARE(registry.LeaseCount(ID), 1);
        QCOMPARE(opener.units[ID]->DetachCount(), 0);
        // The remaining lease still reaches the unit.
        QCoro::waitFor(osc->SetInputGain(9));
        QCOMPARE(opener.units[ID]->sent.size(), 1);

        osc.reset();  // dropping a lease gives it back too
        QCOMPARE(opener.units[ID]->DetachCount(), 1);
        QCOMPARE(registry.OpenIds(), QStringList{});
    }

    // Callers that come while the connection is being opened wait for that
    // one instead of opening their own.
    void callersMeetWhileOpening() {
        Opener opener;
        UnitRegistry registry(opener.Get());
        auto first = registry.Acquire(QStringLiteral("A"), ID);
        auto second = registry.Acquire(QStringLiteral("A"), ID);
        auto a = QCoro::waitFor(std::move(first));
        auto b = QCoro::waitFor(std::move(second));
        QVERIFY(a && b);
        QCOMPARE(opener.opens, 1);
        QCOMPARE(registry.LeaseCount(ID), 2);
    }

    void failedOpenGivesNothingToAnyone() {
        Opener opener;
        opener.fails = true;
        UnitRegistry registry(opener.Get());
        auto first = registry.Acquire(QStringLiteral("A"), ID);
        auto second = registry.Acquire(QStringLiteral("A"), ID);
        QVERIFY(!QCoro::waitFor(std::move(first)));
        QVERIFY(!QCoro::waitFor(std::move(second)));
        QCOMPARE(registry.OpenIds(), QStringList{});
        // The next caller tries again.
        opener.fails = false;
        QVERIFY(QCoro::waitFor(registry.Acquire(QStringLiteral("A"), ID)));
        QCOMPARE(opener.opens, 2);
    }

    // After the last lease the unit is opened afresh, not handed a detached connection.
    void reopenedAfterLastLease() {
        Opener opener;
        UnitRegistry registry(opener.Get());
        QCoro::waitFor(registry.Acquire(QStringLiteral("A"), ID))->Detach();
        auto again = QCoro::waitFor(registry.Acquire(QStringLiteral("A"), ID));
        QVERIFY(again);
        QCOMPARE(opener.opens, 2);
        QCOMPARE(opener.units[ID]->DetachCount(), 0);
    }

    // A lease that outlives the registry does not reach into it.
    void leaseOutlivesRegistry() {
        Opener opener;
        std::shared_ptr<Model::IKelmDevice> lease;
        {
            UnitRegistry registry(opener.Get());
            lease = QCoro::waitFor(registry.Acquire(QStringLiteral("A"), ID));
        }
        QCOMPARE(opener.units[ID]->DetachCount(), 1);
        lease->Detach();
        QCOMPARE(opener.units[ID]->DetachCount(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_UnitRegistry)
#include "tst_UnitRegistry.moc"
