#include <signal.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "Services/ShowLog.h"
#include "Services/ShowLogFiles.h"
#include "Services/ShowLogLine.h"

using namespace KelmControl;
using namespace KelmControl::Services;

namespace {

const QDateTime T0 =
    QDateTime::fromString(QStringLiteral("2027-01-01T14:00:00.000+01:00"), Qt::ISODateWithMs);

ChangeEntry Numbered(int n, const QString& unit) {
    ChangeEntry entry;
    entry.Time = T0.addSecs(60 * n);
    entry.UnitId = QStringLiteral("10.0.0.5:41161");
    entry.UnitName = unit;
    entry.Field = QStringLiteral("gain-db");
    entry.Before = QStringLiteral("0");
    entry.After = QString::number(n);
    entry.Source.Kind = ChangeSource::EKind::Osc;
    entry.Source.Detail = QStringLiteral("10.0.0.9:9000");
    return entry;
}

QString KelmctlPath() {
    return qEnvironmentVariable("KELM_BINARY_DIR") + QStringLiteral("/tools/kelmctl/kelmctl");
}

// The data folder kelmctl finds, the show log in it.
struct DataFolder {
    QTemporaryDir dir;
    QString Log() const { return dir.path() + QStringLiteral("/kelmcontrol/log"); }
    void Prepare(QProcess& process) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.path());
        process.setProcessEnvironment(environment);
    }
};

struct Result {
    int Exit = -1;
    QByteArray Out;
    QByteArray Err;
};

Result Run(const DataFolder& data, const QStringList& arguments) {
    QProcess process;
    data.Prepare(process);
    process.start(KelmctlPath(), arguments);
    Result result;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.Exit = process.exitCode();
    result.Out = process.readAllStandardOutput();
    result.Err = process.readAllStandardError();
    return result;
}

// The numbers of the entries printed as JSON lines.
QList<int> Numbers(const QByteArray& out) {
    QList<int> numbers;
    for (const QByteArray& line : out.split('\n')) {
        if (line.isEmpty()) continue;
        const auto entry = ShowLogLine::Parse(line);
        numbers << (entry ? entry->After.toInt() : -1);
    }
    return numbers;
}

// Entries 0..9 of "Studio 1" and "Booth" alternating, a minute apart, over
// two files, with lines nobody can read among them.
void Fill(const DataFolder& data) {
    const ShowLog log(data.Log(), ShowLogLimits{1500, 5});
    for (int n = 0; n < 10; ++n) {
        QVERIFY(
            log.Append(Numbered(n, n % 2 ? QStringLiteral("Booth") : QStringLiteral("Studio 1"))));
        if (n == 4) {
            QFile file(ShowLogFiles::Path(data.Log(), 0));
            QVERIFY(file.open(QIODevice::Append));
            file.write("not a line of the log\n{\"after\":\n");
        }
    }
    QVERIFY(QFile::exists(ShowLogFiles::Path(data.Log(), 1)));
}

}  // namespace

class tst_CtlLog : public QObject {
    Q_OBJECT

private slots:
    void printsTheChosenEntriesOldestFirst_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QList<int>>("numbers");
        QTest::newRow("all") << QStringList{} << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        QTest::newRow("since a time with its offset")
            << QStringList{"--since", "2027-01-01T13:07:00Z"} << QList<int>{7, 8, 9};
        QTest::newRow("since a time, milliseconds")
            << QStringList{"--since", "2027-01-01T14:06:59.999+01:00"} << QList<int>{7, 8, 9};
        QTest::newRow("since a day after") << QStringList{"--since", "2027-01-02"} << QList<int>{};
        QTest::newRow("one unit by name, any case")
            << QStringList{"--unit", "booth"} << QList<int>{1, 3, 5, 7, 9};
        QTest::newRow("one unit by id")
            << QStringList{"--unit", "10.0.0.5:41161"} << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        QTest::newRow("unit and since")
            << QStringList{"--unit", "Studio 1", "--since", "2027-01-01T13:05:00Z"}
            << QList<int>{6, 8};
        QTest::newRow("one unit, spaces as underscores")
            << QStringList{"--unit", "studio_1"} << QList<int>{0, 2, 4, 6, 8};
        QTest::newRow("a unit never logged") << QStringList{"--unit", "Stage"} << QList<int>{};
    }

    void printsTheChosenEntriesOldestFirst() {
        QFETCH(QStringList, arguments);
        QFETCH(QList<int>, numbers);
        DataFolder data;
        Fill(data);
        const Result result = Run(data, QStringList{"log", "--json"} + arguments);
        QCOMPARE(result.Exit, 0);
        QCOMPARE(Numbers(result.Out), numbers);
        QVERIFY(result.Err.isEmpty());
    }

    void textShowsWhoChangedWhatAndWhen() {
        DataFolder data;
        const ShowLog log(data.Log());
        ChangeEntry entry = Numbered(3, QStringLiteral("Booth\u202E\x1b[2J"));
        entry.Time =
            QDateTime::fromString(QStringLiteral("2027-01-01T14:03:12.345Z"), Qt::ISODateWithMs);
        entry.Before = QStringLiteral("-1.5");
        QVERIFY(log.Append(entry));
        QProcess process;
        data.Prepare(process);
        QProcessEnvironment environment = process.processEnvironment();
        environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        process.setProcessEnvironment(environment);
        process.start(KelmctlPath(), {QStringLiteral("log")});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        // The network's name cannot move the cursor or turn the line around.
        QCOMPARE(process.readAllStandardOutput(),
                 QByteArray("2027-01-01 14:03:12.345  Booth<U+202E><U+001B>[2J (10.0.0.5:41161)  "
                            "gain-db: -1.5 -> 3  osc 10.0.0.9:9000  confirmed\n"));
    }

    void anEmptyOrMissingLogPrintsNothing() {
        DataFolder data;
        const Result result = Run(data, {QStringLiteral("log")});
        QCOMPARE(result.Exit, 0);
        QVERIFY(result.Out.isEmpty());
    }

    void badArgumentsAreRefused_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("since words") << QStringList{"log", "--since", "yesterday"}
                                     << QByteArray("bad --since \"yesterday\"");
        QTest::newRow("since bad date") << QStringList{"log", "--since", "2027-13-01"}
                                        << QByteArray("bad --since \"2027-13-01\"");
        QTest::newRow("a unit without --unit")
            << QStringList{"log", "Booth"} << QByteArray("log takes no UNIT but --unit");
    }

    void badArgumentsAreRefused() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, message);
        DataFolder data;
        const Result result = Run(data, arguments);
        QCOMPARE(result.Exit, 2);
        QVERIFY2(result.Err.contains(message), result.Err.constData());
    }

    // The last ten first, then what another process appends, until interrupted.
    void followPrintsWhatAnotherProcessAppends() {
        DataFolder data;
        const ShowLog log(data.Log());
        for (int n = 0; n < 12; ++n) QVERIFY(log.Append(Numbered(n, QStringLiteral("Booth"))));
        QProcess follower;
        data.Prepare(follower);
        follower.start(KelmctlPath(), {"log", "--follow", "--json", "--unit", "Booth"});
        QVERIFY(follower.waitForStarted());
        QByteArray out;
        const auto readLines = [&](int count) {
            while (out.count('\n') < count) {
                if (!follower.waitForReadyRead(60000)) return false;
                out += follower.readAllStandardOutput();
            }
            return true;
        };
        QVERIFY(readLines(10));
        QCOMPARE(Numbers(out), (QList<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
        QVERIFY(log.Append(Numbered(12, QStringLiteral("Stage"))));  // not chosen
        QVERIFY(log.Append(Numbered(13, QStringLiteral("Booth"))));
        QVERIFY(readLines(11));
        QCOMPARE(Numbers(out).last(), 13);
        ::kill(static_cast<pid_t>(follower.processId()), SIGINT);
        QVERIFY(follower.waitForFinished(60000));
        QCOMPARE(follower.exitStatus(), QProcess::NormalExit);
        QCOMPARE(follower.exitCode(), 0);
        out += follower.readAllStandardOutput();
        QCOMPARE(Numbers(out).size(), 11);
    }
};

QTEST_GUILESS_MAIN(tst_CtlLog)
#include "tst_CtlLog.moc"
