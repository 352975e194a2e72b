#include <QTest>

#include "Services/ShowLogLine.h"

using namespace KelmControl;
using namespace KelmControl::Services;
using EKind = ChangeSource::EKind;
using Model::EChangeResult;

Q_DECLARE_METATYPE(KelmControl::Services::ChangeEntry)

namespace {

ChangeEntry Entry(ChangeSource source, EChangeResult result = EChangeResult::Confirmed) {
    ChangeEntry entry;
    entry.Time =
        QDateTime::fromString(QStringLiteral("2027-01-01T14:03:12.345+01:00"), Qt::ISODateWithMs);
    entry.UnitId = QStringLiteral("10.0.0.5:41161");
    entry.UnitName = QStringLiteral("Studio 1");
    entry.Field = QStringLiteral("input");
    entry.Before = QStringLiteral("line");
    entry.After = QStringLiteral("mic");
    entry.Result = result;
    entry.Source = std::move(source);
    return entry;
}

bool Same(const ChangeEntry& a, const ChangeEntry& b) {
    return a.Time == b.Time && a.Time.offsetFromUtc() == b.Time.offsetFromUtc() &&
           a.UnitId == b.UnitId && a.UnitName == b.UnitName && a.Field == b.Field &&
           a.Before == b.Before && a.After == b.After && a.Result == b.Result &&
           a.Source == b.Source;
}

}  // namespace

class tst_ShowLogLine : public QObject {
    Q_OBJECT

private slots:
    void entryComesBackFromItsLine_data() {
        QTest::addColumn<ChangeEntry>("entry");
        QTest::newRow("panel") << Entry({EKind::Panel, {}, EKind::Panel});
        QTest::newRow("kelmctl not confirmed")
            << Entry({EKind::Kelmctl, {}, EKind::Panel}, EChangeResult::NotConfirmed);
        QTest::newRow("osc client")
            << Entry({EKind::Osc, QStringLiteral("10.0.0.9:9000"), EKind::Panel});
        QTest::newRow("preset via kelmctl")
            << Entry({EKind::Preset, QStringLiteral("Studio \"A\""), EKind::Kelmctl});
        QTest::newRow("api refused")
            << Entry({EKind::Api, QStringLiteral("local"), EKind::Panel}, EChangeResult::Refused);
        QTest::newRow("elsewhere not answering")
            << Entry({EKind::Elsewhere, {}, EKind::Panel}, EChangeResult::NotAnswering);
        ChangeEntry hostile = Entry({EKind::Elsewhere, {}, EKind::Panel});
        // A unit's name is the network's: line ends, quotes, controls and
        // bidirectional overrides must not break the line or the JSON.
        hostile.UnitName = QStringLiteral("Bo\"oth\n2\r\t\u202E\\ \u00fc\u4e2d");
        QTest::newRow("hostile unit name") << hostile;
        ChangeEntry utc = Entry({EKind::Panel, {}, EKind::Panel});
        utc.Time =
            QDateTime::fromString(QStringLiteral("2027-06-30T23:59:59.999Z"), Qt::ISODateWithMs);
        QTest::newRow("utc") << utc;
    }

    void entryComesBackFromItsLine() {
        QFETCH(ChangeEntry, entry);
        const QByteArray line = ShowLogLine::Format(entry);
        QVERIFY(!line.contains('\n'));
        QVERIFY(!line.contains('\r'));
        const auto parsed = ShowLogLine::Parse(line);
        QVERIFY(parsed);
        QVERIFY2(Same(*parsed, entry), line.constData());
    }

    // What a reader with jq sees: the names of the keys and values.
    void lineHasTheDocumentedFields() {
        const QByteArray line =
            ShowLogLine::Format(Entry({EKind::Preset, QStringLiteral("Night"), EKind::Osc}));
        QCOMPARE(line, QByteArray(
                           R"({"after":"mic","before":"line","field":"input","result":"confirmed",)"
                           R"("source":{"detail":"Night","kind":"preset","via":"osc"},)"
                           R"("time":"2027-01-01T14:03:12.345+01:00","unitId":"10.0.0.5:41161",)"
                           R"("unitName":"Studio 1"})"));
        const QByteArray panel = ShowLogLine::Format(Entry({EKind::Panel, {}, EKind::Panel}));
        QVERIFY(panel.contains(R"("source":{"kind":"panel"})"));
    }

    void malformedLinesAreRefused_data() {
        const QByteArray good = ShowLogLine::Format(Entry({EKind::Osc, "1.2.3.4:5", EKind::Panel}));
        const auto replaced = [&](const char* from, const char* to) {
            return QByteArray(good).replace(from, to);
        };
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("torn") << good.left(good.size() / 2);
        QTest::newRow("not json") << QByteArray("changed input to mic");
        QTest::newRow("array") << QByteArray("[1,2,3]");
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe{\"time\"", 10);
        QTest::newRow("no time") << replaced("\"time\"", "\"tim\"");
        QTest::newRow("bad time") << replaced("2027-01-01T14:03:12.345+01:00", "yesterday");
        QTest::newRow("time is a number") << replaced("\"2027-01-01T14:03:12.345+01:00\"", "5");
        QTest::newRow("no unit id") << replaced("\"10.0.0.5:41161\"", "\"\"");
        QTest::newRow("no field") << replaced("\"field\":\"input\"", "\"field\":\"\"");
        QTest::newRow("after is null") << replaced("\"after\":\"mic\"", "\"after\":null");
        QTest::newRow("unknown result") << replaced("confirmed", "maybe");
        QTest::newRow("unknown source") << replaced("\"osc\"", "\"telepathy\"");
        QTest::newRow("source is text")
            << replaced(R"("source":{"detail":"1.2.3.4:5","kind":"osc"})", R"("source":"osc")");
        QTest::newRow("detail is a number") << replaced("\"1.2.3.4:5\"", "7");
        QTest::newRow("preset without via") << replaced("\"kind\":\"osc\"", "\"kind\":\"preset\"");
    }

    void malformedLinesAreRefused() {
        QFETCH(QByteArray, line);
        QVERIFY(!ShowLogLine::Parse(line));
    }
};

QTEST_GUILESS_MAIN(tst_ShowLogLine)
#include "tst_ShowLogLine.moc"
