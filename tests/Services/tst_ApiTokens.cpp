#include <QTest>

#include "Services/ApiTokens.h"
#include "support/MemorySettingsStore.h"

using namespace KelmControl;
using namespace KelmControl::Services;
using Testing::MemorySettingsStore;

class tst_ApiTokens : public QObject {
    Q_OBJECT

private slots:
    // The store holds the hash and never the secret; the secret matches it.
    void storedAsHashAndMatched() {
        MemorySettingsStore store;
        const QByteArray wall = ApiTokens::NewSecret();
        const QByteArray desk = ApiTokens::NewSecret();
        QVERIFY(wall != desk);
        QCOMPARE(wall.size(), 43);  // 32 bytes, base64url
        ApiTokens::Write(store, {{QStringLiteral("wall"), ApiToken::ERole::View, ApiTokens::HashOf(wall)},
                                 {QStringLiteral("desk"), ApiToken::ERole::Operate,
                                  ApiTokens::HashOf(desk)}});
        const QString stored = store.Get(ApiTokens::KEY)->toStringList().join(u',');
        QVERIFY(!stored.contains(QString::fromLatin1(wall)));
        QVERIFY(!stored.contains(QString::fromLatin1(desk)));
        const auto tokens = ApiTokens::Read(store);
        QCOMPARE(tokens.size(), 2);
        QCOMPARE(ApiTokens::Match(tokens, desk)->Name, QStringLiteral("desk"));
        QCOMPARE(ApiTokens::Match(tokens, desk)->Role, ApiToken::ERole::Operate);
        QCOMPARE(ApiTokens::Match(tokens, wall)->Role, ApiToken::ERole::View);
        QVERIFY(!ApiTokens::Match(tokens, wall.chopped(1)));
        QVERIFY(!ApiTokens::Match(tokens, {}));
        QVERIFY(!ApiTokens::Match(tokens, ApiTokens::HashOf(desk)));
    }

    // Entries that are not name:role:hash are left out, never admitted.
    void malformedEntriesIgnored() {
        MemorySettingsStore store;
        const QByteArray hash = ApiTokens::HashOf("secret");
        store.Set(ApiTokens::KEY,
                  QStringList{QStringLiteral("ok:view:") + QString::fromLatin1(hash),
                              QStringLiteral("bad:admin:") + QString::fromLatin1(hash),
                              QStringLiteral("short:view:abc"),
                              QStringLiteral("sp ace:view:") + QString::fromLatin1(hash),
                              QStringLiteral("secret")});
        const auto tokens = ApiTokens::Read(store);
        QCOMPARE(tokens.size(), 1);
        QCOMPARE(tokens.first().Name, QStringLiteral("ok"));
    }

    void names_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "desk-1.a_b" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("colon") << "a:b" << false;
        QTest::newRow("space") << "a b" << false;
        QTest::newRow("65 long") << QString(65, u'a') << false;
        QTest::newRow("64 long") << QString(64, u'a') << true;
    }

    void names() {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(ApiTokens::IsValidName(name), valid);
    }
};

QTEST_GUILESS_MAIN(tst_ApiTokens)
#include "tst_ApiTokens.moc"
