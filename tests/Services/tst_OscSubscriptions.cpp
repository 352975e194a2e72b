#include <QTest>

#include "Services/OscSubscriptions.h"

using namespace KelmControl::Services;

namespace {

constexpr qint64 LIFETIME = 10000;

OscTarget At(const char* address, quint16 port) { return OscTarget{QHostAddress(address), port}; }

}  // namespace

class tst_OscSubscriptions : public QObject {
    Q_OBJECT

private slots:
    // A subscription lasts its lifetime from the last subscribe.
    void expiresUnlessRenewed() {
        OscSubscriptions subscriptions(LIFETIME);
        QCOMPARE(subscriptions.Subscribe(At("10.0.0.5", 9000), 0), OscSubscriptions::EResult::Added);
        QCOMPARE(subscriptions.Subscribe(At("10.0.0.6", 9000), 0), OscSubscriptions::EResult::Added);
        QCOMPARE(subscriptions.Subscribe(At("10.0.0.5", 9000), 6000),
                 OscSubscriptions::EResult::Renewed);
        QVERIFY(subscriptions.Expire(LIFETIME - 1).empty());
        const auto dropped = subscriptions.Expire(LIFETIME);
        QCOMPARE(dropped.size(), 1u);
        QCOMPARE(dropped.front(), At("10.0.0.6", 9000));
        QVERIFY(subscriptions.HasAddress(QHostAddress(QStringLiteral("10.0.0.5"))));
        QCOMPARE(subscriptions.Expire(6000 + LIFETIME).size(), 1u);
        QVERIFY(subscriptions.IsEmpty());
    }

    void cappedPerAddressAndInAll() {
        OscSubscriptions subscriptions(LIFETIME);
        for (int port = 1; port <= OscSubscriptions::MAX_PER_ADDRESS; ++port) {
            QCOMPARE(subscriptions.Subscribe(At("10.0.0.5", quint16(port)), 0),
                     OscSubscriptions::EResult::Added);
        }
        QCOMPARE(subscriptions.Subscribe(At("10.0.0.5", 999), 0),
                 OscSubscriptions::EResult::AddressFull);
        // A full address still renews what it has.
        QCOMPARE(subscriptions.Subscribe(At("10.0.0.5", 1), 0), OscSubscriptions::EResult::Renewed);
        int added = OscSubscriptions::MAX_PER_ADDRESS;
        for (int host = 1; added < OscSubscriptions::MAX_TOTAL; ++host, ++added) {
            const QString address = QStringLiteral("10.0.1.%1").arg(host);
            QCOMPARE(subscriptions.Subscribe(OscTarget{QHostAddress(address), 9000}, 0),
                     OscSubscriptions::EResult::Added);
        }
        QCOMPARE(subscriptions.Subscribe(At("10.0.2.1", 9000), 0),
                 OscSubscriptions::EResult::AllFull);
        QCOMPARE(int(subscriptions.All().size()), OscSubscriptions::MAX_TOTAL);
    }

    void unsubscribeOneOrAllPorts() {
        OscSubscriptions subscriptions(LIFETIME);
        subscriptions.Subscribe(At("10.0.0.5", 1), 0);
        subscriptions.Subscribe(At("10.0.0.5", 2), 0);
        subscriptions.Subscribe(At("10.0.0.6", 1), 0);
        subscriptions.Unsubscribe(QHostAddress(QStringLiteral("10.0.0.5")), 2);
        QCOMPARE(subscriptions.All().size(), 2u);
        subscriptions.Unsubscribe(QHostAddress(QStringLiteral("10.0.0.5")), 0);
        QCOMPARE(subscriptions.All(), std::vector<OscTarget>{At("10.0.0.6", 1)});
    }
};

QTEST_GUILESS_MAIN(tst_OscSubscriptions)
#include "tst_OscSubscriptions.moc"
