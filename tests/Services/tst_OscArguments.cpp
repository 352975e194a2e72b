#include <QTest>
#include <cmath>

#include "Services/OscArguments.h"

using namespace KelmControl::Services;

Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

OscMessage One(QByteArray type, QVariant value) {
    return OscMessage{QStringLiteral("/kelm/A/x"), std::move(type),
                      value.isValid() ? QVariantList{std::move(value)} : QVariantList{QVariant()}};
}

}  // namespace

class tst_OscArguments : public QObject {
    Q_OBJECT

private slots:
    void switches_data() {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<std::optional<bool>>("expected");
        QTest::newRow("i 1") << QByteArray("i") << QVariant(1) << std::optional<bool>(true);
        QTest::newRow("i 0") << QByteArray("i") << QVariant(0) << std::optional<bool>(false);
        QTest::newRow("i 2") << QByteArray("i") << QVariant(2) << std::optional<bool>();
        QTest::newRow("i -1") << QByteArray("i") << QVariant(-1) << std::optional<bool>();
        QTest::newRow("h 1") << QByteArray("h") << QVariant(qlonglong(1)) << std::optional<bool>(true);
        QTest::newRow("f 1.0") << QByteArray("f") << QVariant(1.0f) << std::optional<bool>(true);
        QTest::newRow("f 0.51") << QByteArray("f") << QVariant(0.51f) << std::optional<bool>(true);
        QTest::newRow("f 0.5 is off") << QByteArray("f") << QVariant(0.5f) << std::optional<bool>(false);
        QTest::newRow("f 0") << QByteArray("f") << QVariant(0.0f) << std::optional<bool>(false);
        QTest::newRow("f nan") << QByteArray("f") << QVariant(float(NAN)) << std::optional<bool>();
        QTest::newRow("d 0.9") << QByteArray("d") << QVariant(0.9) << std::optional<bool>(true);
        QTest::newRow("T") << QByteArray("T") << QVariant(true) << std::optional<bool>(true);
        QTest::newRow("F") << QByteArray("F") << QVariant(false) << std::optional<bool>(false);
        QTest::newRow("s on") << QByteArray("s") << QVariant("on") << std::optional<bool>(true);
        QTest::newRow("s OFF") << QByteArray("s") << QVariant("OFF") << std::optional<bool>(false);
        QTest::newRow("s true") << QByteArray("s") << QVariant("true") << std::optional<bool>(true);
        QTest::newRow("s 0") << QByteArray("s") << QVariant("0") << std::optional<bool>(false);
        QTest::newRow("s maybe") << QByteArray("s") << QVariant("maybe") << std::optional<bool>();
        QTest::newRow("S symbol on") << QByteArray("S") << QVariant("on") << std::optional<bool>(true);
        QTest::newRow("N nil") << QByteArray("N") << QVariant() << std::optional<bool>();
    }

    void switches() {
        QFETCH(QByteArray, type);
        QFETCH(QVariant, value);
        QFETCH(std::optional<bool>, expected);
        QCOMPARE(OscArguments::Switch(One(type, value)), expected);
    }

    void numbers_data() {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<std::optional<double>>("expected");
        QTest::newRow("f") << QByteArray("f") << QVariant(-6.5f) << std::optional<double>(-6.5);
        QTest::newRow("d") << QByteArray("d") << QVariant(4.25) << std::optional<double>(4.25);
        QTest::newRow("i") << QByteArray("i") << QVariant(3) << std::optional<double>(3.0);
        QTest::newRow("h") << QByteArray("h") << QVariant(qlonglong(-2)) << std::optional<double>(-2.0);
        QTest::newRow("s number") << QByteArray("s") << QVariant(" -3.5 ") << std::optional<double>(-3.5);
        QTest::newRow("s word") << QByteArray("s") << QVariant("loud") << std::optional<double>();
        QTest::newRow("f infinite") << QByteArray("f") << QVariant(float(INFINITY)) << std::optional<double>();
        QTest::newRow("s nan") << QByteArray("s") << QVariant("nan") << std::optional<double>();
        QTest::newRow("T") << QByteArray("T") << QVariant(true) << std::optional<double>();
    }

    void numbers() {
        QFETCH(QByteArray, type);
        QFETCH(QVariant, value);
        QFETCH(std::optional<double>, expected);
        QCOMPARE(OscArguments::Number(One(type, value)), expected);
    }

    // Exactly one argument: none or two are nothing, whatever their types.
    void oneArgumentOnly() {
        const OscMessage none{QStringLiteral("/kelm/A/x"), {}, {}};
        const OscMessage two{QStringLiteral("/kelm/A/x"), "ii", {1, 1}};
        QCOMPARE(OscArguments::Switch(none), std::nullopt);
        QCOMPARE(OscArguments::Switch(two), std::nullopt);
        QCOMPARE(OscArguments::Number(two), std::nullopt);
        QCOMPARE(OscArguments::Word(OscMessage{QStringLiteral("/a"), "ss", {"a", "b"}}),
                 std::nullopt);
        QCOMPARE(OscArguments::Word(One("s", QStringLiteral("mic"))), QStringLiteral("mic"));
        QCOMPARE(OscArguments::Word(One("i", 1)), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(tst_OscArguments)
#include "tst_OscArguments.moc"
