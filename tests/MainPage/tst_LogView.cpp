#include <time.h>

#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "MainPage/LogEntryModel.h"
#include "MainPage/LogView.h"
#include "Services/ShowLog.h"
#include "Services/ShowLogFiles.h"
#include "Services/ShowLogLine.h"

using namespace KelmControl;
using Services::ChangeEntry;
using Services::ChangeSource;
using EKind = ChangeSource::EKind;

namespace {

const QDateTime T0 = QDateTime(QDate(2027, 1, 1), QTime(14, 3, 12));

ChangeEntry Entry(int n, QString unitId, QString unitName, EKind kind, QString detail = {}) {
    ChangeEntry entry;
    entry.Time = T0.addSecs(n);
    entry.UnitId = std::move(unitId);
    entry.UnitName = std::move(unitName);
    entry.Field = QStringLiteral("input");
    entry.Before = QStringLiteral("line");
    entry.After = QStringLiteral("mic");
    entry.Source.Kind = kind;
    entry.Source.Detail = std::move(detail);
    return entry;
}

const QString STUDIO = QStringLiteral("10.0.0.5:41161");
const QString BOOTH = QStringLiteral("10.0.0.6:41161");

// Six entries over two files, with lines nobody can read among them.
void Fill(const QString& folder) {
    const Services::ShowLog log(folder, Services::ShowLogLimits{700, 5});
    QVERIFY(log.Append(Entry(0, STUDIO, "Studio 1", EKind::Panel)));
    QVERIFY(log.Append(Entry(1, BOOTH, "Booth", EKind::Kelmctl)));
    {
        QFile file(Services::ShowLogFiles::Path(folder, 0));
        QVERIFY(file.open(QIODevice::Append));
        file.write("{\"torn\":\ngarbage\n");
    }
    QVERIFY(log.Append(Entry(2, STUDIO, "Studio 1", EKind::Osc, "10.0.0.9:9000")));
    ChangeEntry gain = Entry(3, BOOTH, "Booth", EKind::Elsewhere);
    gain.Field = QStringLiteral("gain-db");
    gain.Before = QStringLiteral("-3.5");
    gain.After = QStringLiteral("6");
    gain.Result = Model::EChangeResult::Confirmed;
    QVERIFY(log.Append(gain));
    ChangeEntry preset = Entry(4, STUDIO, "Studio 1", EKind::Preset, "Night");
    preset.Source.Via = EKind::Kelmctl;
    preset.Result = Model::EChangeResult::NotConfirmed;
    QVERIFY(log.Append(preset));
    QVERIFY(log.Append(Entry(5, BOOTH, "Booth", EKind::Elsewhere)));
    QVERIFY(QFile::exists(Services::ShowLogFiles::Path(folder, 1)));
}

QStringList Row(const LogView& view, int row) {
    QStringList texts;
    const auto& model = view.Model();
    for (int column = 0; column < model.columnCount(); ++column)
        texts << model.index(row, column).data().toString();
    return texts;
}

// The seconds of the shown entries, top to bottom.
QList<int> ShownSeconds(const LogView& view) {
    QList<int> seconds;
    for (const ChangeEntry& entry : view.Model().Shown()) seconds << int(T0.secsTo(entry.Time));
    return seconds;
}

// Picks an item of a closed list with the keyboard, as the operator can.
void Choose(QComboBox* list, const QString& text) {
    const int index = list->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    list->setFocus();
    while (list->currentIndex() != index) {
        const int before = list->currentIndex();
        QTest::keyClick(list, index > before ? Qt::Key_Down : Qt::Key_Up);
        QVERIFY(list->currentIndex() != before);
    }
}

}  // namespace

class tst_LogView : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<LogView> m_view;

    QString Folder() const { return m_dir.path() + QStringLiteral("/log"); }
    LogView& Open() {
        m_view = std::make_unique<LogView>(Folder());
        m_view->show();
        if (!QTest::qWaitForWindowExposed(m_view.get())) qFatal("not shown");
        if (!QTest::qWaitFor([this] { return m_view->IsLoaded(); }, 30000)) qFatal("not loaded");
        return *m_view;
    }
    QComboBox* Combo(const char* name) const { return m_view->findChild<QComboBox*>(name); }

private slots:
    void initTestCase() {
        // The times are shown in local time: the test's is UTC.
        qputenv("TZ", "UTC");
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }
    void init() {
        QDir(Folder()).removeRecursively();
        Fill(Folder());
    }
    void cleanup() { m_view.reset(); }

    void showsEveryEntryNewestFirstInTheOperatorsWords() {
        LogView& view = Open();
        QCOMPARE(ShownSeconds(view), (QList<int>{5, 4, 3, 2, 1, 0}));
        QCOMPARE(Row(view, 1),
                 (QStringList{"2027-01-01 14:03:16", "Studio 1", "Input type", "Line → Mic",
                              "Preset “Night” via kelmctl", "Not confirmed"}));
        QCOMPARE(Row(view, 2), (QStringList{"2027-01-01 14:03:15", "Booth", "Gain",
                                            "-3.5 dB → 6 dB", "Elsewhere", "Confirmed"}));
        QCOMPARE(Row(view, 3).at(4), QStringLiteral("OSC 10.0.0.9:9000"));
        QCOMPARE(view.findChild<QLabel*>("logCount")->text(), QStringLiteral("Entries shown: 6"));
    }

    void filtersByUnitAndBySource_data() {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QList<int>>("shown");
        QTest::newRow("one unit") << "Booth"
                                  << "All sources" << QList<int>{5, 3, 1};
        QTest::newRow("one source") << "All units"
                                    << "Elsewhere" << QList<int>{5, 3};
        QTest::newRow("both") << "Studio 1"
                              << "OSC" << QList<int>{2};
        QTest::newRow("none of that") << "Booth"
                                      << "Panel" << QList<int>{};
    }
    void filtersByUnitAndBySource() {
        QFETCH(QString, unit);
        QFETCH(QString, source);
        QFETCH(QList<int>, shown);
        LogView& view = Open();
        QCOMPARE(Combo("logUnitFilter")->count(), 3);
        Choose(Combo("logUnitFilter"), unit);
        Choose(Combo("logSourceFilter"), source);
        QCOMPARE(ShownSeconds(view), shown);
        QCOMPARE(view.Model().rowCount(), shown.size());
        Choose(Combo("logUnitFilter"), "All units");
        Choose(Combo("logSourceFilter"), "All sources");
        QCOMPARE(view.Model().rowCount(), 6);
    }

    // What any process appends comes in at the top, through the filter.
    void followsWhatIsAppended() {
        LogView& view = Open();
        Choose(Combo("logSourceFilter"), "kelmctl");
        const Services::ShowLog log(Folder(), Services::ShowLogLimits{700, 5});
        QVERIFY(log.Append(Entry(6, "10.0.0.7:41161", "Stage <b>left</b>", EKind::Kelmctl)));
        QVERIFY(log.Append(Entry(7, STUDIO, "Studio 1", EKind::Panel)));
        QTRY_COMPARE(ShownSeconds(view), (QList<int>{6, 1}));
        QVERIFY(Combo("logUnitFilter")->findText("Stage <b>left</b>") > 0);
        Choose(Combo("logSourceFilter"), "All sources");
        QCOMPARE(ShownSeconds(view).first(), 7);
    }

    void exportsTheShownEntries_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("csv") << "shown.csv";
        QTest::newRow("json") << "shown.JSON";
    }
    void exportsTheShownEntries() {
        QFETCH(QString, name);
        const Services::ShowLog log(Folder(), Services::ShowLogLimits{700, 5});
        // A name a spreadsheet would run, and one that needs quoting.
        QVERIFY(log.Append(Entry(6, "10.0.0.8:41161", "=HYPERLINK(\"x\")", EKind::Kelmctl)));
        QVERIFY(log.Append(Entry(7, "10.0.0.9:41161", "Booth, \"B\"", EKind::Kelmctl)));
        LogView& view = Open();
        Choose(Combo("logSourceFilter"), "kelmctl");
        QCOMPARE(ShownSeconds(view), (QList<int>{7, 6, 1}));
        const QString path = m_dir.path() + u'/' + name;
        QCOMPARE(view.ExportShown(path), QString());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        if (name.endsWith("csv")) {
            QCOMPARE(
                bytes,
                QByteArray("time,unitId,unitName,field,before,after,result,source,detail,via\r\n"
                           "2027-01-01T14:03:19.000Z,10.0.0.9:41161,\"Booth, \"\"B\"\"\",input,"
                           "line,mic,confirmed,kelmctl,,\r\n"
                           "2027-01-01T14:03:18.000Z,10.0.0.8:41161,\"'=HYPERLINK(\"\"x\"\")\","
                           "input,line,mic,confirmed,kelmctl,,\r\n"
                           "2027-01-01T14:03:13.000Z,10.0.0.6:41161,Booth,input,line,mic,"
                           "confirmed,kelmctl,,\r\n"));
        } else {
            const QJsonArray array = QJsonDocument::fromJson(bytes).array();
            QCOMPARE(array.size(), 3);
            for (qsizetype i = 0; i < array.size(); ++i) {
                const auto entry = Services::ShowLogLine::Parse(
                    QJsonDocument(array[i].toObject()).toJson(QJsonDocument::Compact));
                QVERIFY(entry);
                QCOMPARE(entry->UnitName, view.Model().Shown()[i].UnitName);
                QCOMPARE(entry->Time, view.Model().Shown()[i].Time);
            }
        }
    }

    void anUnwritableExportSaysWhy() {
        LogView& view = Open();
        QVERIFY(!view.ExportShown(m_dir.path() + "/no/such/folder/x.csv").isEmpty());
    }

    void anEmptyLogShowsNothing() {
        QDir(Folder()).removeRecursively();
        LogView& view = Open();
        QCOMPARE(view.Model().rowCount(), 0);
        QCOMPARE(Combo("logUnitFilter")->count(), 1);
    }
};

QTEST_MAIN(tst_LogView)
#include "tst_LogView.moc"
