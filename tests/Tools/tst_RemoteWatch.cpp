// `watch` through a running instance gives the lines kelmctl's own watcher
// gives: a unit found, its status once it has one, then alive, info and
// status changes, nothing for a meter alone, and lost.

#include <QTest>

#include "CtlRemoteWatch.h"

using namespace KelmControl;
using namespace KelmControl::Tools;
using Services::UnitChange;
using Services::UnitSnapshot;

namespace {

UnitSnapshot Unit(const QString& id, bool valid = true) {
    UnitSnapshot s;
    s.Id = id;
    s.Name = QStringLiteral("Booth ") + id;
    s.HostName = QStringLiteral("booth.local");
    s.Model = QStringLiteral("0020");
    s.FirmwareVersion = QStringLiteral("1.2");
    s.StatusValid = valid;
    s.Alive = valid;
    return s;
}

// The lines as "kind id", in order.
struct Lines {
    QStringList Seen;
    RemoteWatch::Handler Handler() {
        return [this](const UnitChange& change) {
            Seen << UnitChange::KindName(change.Kind) + u' ' + change.Id;
        };
    }
};

}  // namespace

class tst_RemoteWatch : public QObject {
    Q_OBJECT

private slots:
    void foundThenStatus() {
        Lines lines;
        RemoteWatch watch({}, lines.Handler());
        watch.Found(Unit(QStringLiteral("a")));
        watch.Found(Unit(QStringLiteral("b"), false));
        QCOMPARE(lines.Seen, (QStringList{QStringLiteral("found a"), QStringLiteral("status a"),
                                          QStringLiteral("found b")}));
        // b tells its state later; a second "found" of a is no news.
        watch.State(QStringLiteral("b"), Unit(QStringLiteral("b")));
        watch.Found(Unit(QStringLiteral("a")));
        QCOMPARE(lines.Seen.mid(3), QStringList{QStringLiteral("status b")});
    }

    void kindOfChange_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("line");
        QTest::newRow("meter alone") << "meter" << "";
        QTest::newRow("gain") << "gain" << "status a";
        QTest::newRow("talkback pressed") << "talkback" << "status a";
        QTest::newRow("stops answering") << "alive" << "alive a";
        QTest::newRow("firmware") << "firmware" << "info a";
        QTest::newRow("renamed") << "name" << "info a";
    }

    void kindOfChange() {
        QFETCH(QString, change);
        QFETCH(QString, line);
        Lines lines;
        RemoteWatch watch({}, lines.Handler());
        const UnitSnapshot before = Unit(QStringLiteral("a"));
        watch.Found(before);
        UnitSnapshot after = before;
        if (change == QLatin1String("meter")) after.MeterLevel = 77;
        if (change == QLatin1String("gain")) after.InputGain = 9;
        if (change == QLatin1String("talkback")) after.TalkbackState = true;
        if (change == QLatin1String("alive")) after.Alive = false;
        if (change == QLatin1String("firmware")) after.FirmwareVersion = QStringLiteral("1.3");
        if (change == QLatin1String("name")) after.Name = QStringLiteral("Booth 9");
        watch.State(QStringLiteral("a"), after);
        QCOMPARE(lines.Seen.mid(2), line.isEmpty() ? QStringList() : QStringList{line});
        // The same state again is no news.
        watch.State(QStringLiteral("a"), after);
        QCOMPARE(lines.Seen.size(), line.isEmpty() ? 2 : 3);
    }

    void onlyTheNamedUnits() {
        Lines lines;
        RemoteWatch watch({QStringLiteral("b")}, lines.Handler());
        watch.Found(Unit(QStringLiteral("a")));
        watch.State(QStringLiteral("a"), Unit(QStringLiteral("a")));
        watch.Lost(QStringLiteral("a"));
        watch.Found(Unit(QStringLiteral("b")));
        QCOMPARE(lines.Seen, (QStringList{QStringLiteral("found b"), QStringLiteral("status b")}));
    }

    // Lost once, with the name it had; found again afterwards is new.
    void lostAndFoundAgain() {
        Lines lines;
        QString lostName;
        RemoteWatch watch({}, [&](const UnitChange& change) {
            lines.Seen << UnitChange::KindName(change.Kind) + u' ' + change.Id;
            if (change.Kind == UnitChange::EKind::Lost) lostName = change.Name;
        });
        watch.Found(Unit(QStringLiteral("a")));
        watch.Lost(QStringLiteral("a"));
        watch.Lost(QStringLiteral("a"));
        watch.State(QStringLiteral("a"), Unit(QStringLiteral("a")));
        watch.Found(Unit(QStringLiteral("a")));
        QCOMPARE(lines.Seen, (QStringList{QStringLiteral("found a"), QStringLiteral("status a"),
                                          QStringLiteral("lost a"), QStringLiteral("found a"),
                                          QStringLiteral("status a")}));
        QCOMPARE(lostName, QStringLiteral("Booth a"));
    }
};

QTEST_GUILESS_MAIN(tst_RemoteWatch)
#include "tst_RemoteWatch.moc"
