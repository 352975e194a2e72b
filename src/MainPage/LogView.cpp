#include "MainPage/LogView.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>
#include <deque>
#include <mutex>

#include "MainPage/LogEntryModel.h"
#include "MainPage/LogExport.h"
#include "Platform/CompositeFormat.h"
#include "Platform/DisplayText.h"
#include "Platform/ResourceLoader.h"
#include "Services/ShowLogReader.h"
#include "View/ChangeTexts.h"

namespace KelmControl {

namespace {

using Services::ChangeEntry;
using Services::ChangeSource;
using Services::ShowLogFollower;

constexpr int POLL_MS = 250;
// What one poll reads at most: the UI thread never waits on a long read.
constexpr qint64 POLL_BYTES = 256 * 1024;

QString Text(const char* key) {
    return Platform::ResourceLoader::GetString(QString::fromLatin1(key));
}

}  // namespace

// Handed from the reading thread to the UI thread once the thread finished;
// the lock makes the hand-over one that ThreadSanitizer sees too.
struct LogView::Reading {
    std::mutex Lock;
    QList<ChangeEntry> Entries;
    std::unique_ptr<ShowLogFollower> Follower;
};

LogView::LogView(QString folder, QWidget* parent)
    : QWidget(parent, Qt::Window), m_folder(std::move(folder)) {
    setObjectName(QStringLiteral("logView"));
    setWindowTitle(Text("LogViewTitle"));
    resize(960, 540);

    m_model = new LogEntryModel(this);
    m_unitFilter = new QComboBox(this);
    m_unitFilter->setObjectName(QStringLiteral("logUnitFilter"));
    m_unitFilter->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_sourceFilter = new QComboBox(this);
    m_sourceFilter->setObjectName(QStringLiteral("logSourceFilter"));
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("logCount"));
    auto* exportButton = new QPushButton(Text("LogExportText"), this);
    exportButton->setObjectName(QStringLiteral("logExport"));
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("logTable"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_table->setColumnWidth(LogEntryModel::Time, 150);
    m_table->setColumnWidth(LogEntryModel::Unit, 140);
    m_table->setColumnWidth(LogEntryModel::What, 170);
    m_table->setColumnWidth(LogEntryModel::Change, 150);
    m_table->setColumnWidth(LogEntryModel::Source, 190);

    auto* unitLabel = new QLabel(Text("LogUnitFilterLabel"), this);
    unitLabel->setBuddy(m_unitFilter);
    auto* sourceLabel = new QLabel(Text("LogSourceFilterLabel"), this);
    sourceLabel->setBuddy(m_sourceFilter);
    m_unitFilter->setAccessibleName(Text("LogUnitFilterLabel"));
    m_sourceFilter->setAccessibleName(Text("LogSourceFilterLabel"));

    auto* filters = new QHBoxLayout;
    filters->addWidget(unitLabel);
    filters->addWidget(m_unitFilter);
    filters->addSpacing(12);
    filters->addWidget(sourceLabel);
    filters->addWidget(m_sourceFilter);
    filters->addStretch(1);
    filters->addWidget(m_count);
    filters->addSpacing(12);
    filters->addWidget(exportButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_table, 1);

    m_unitFilter->addItem(Text("LogAllUnitsText"), QString());
    m_sourceFilter->addItem(Text("LogAllSourcesText"), -1);
    for (const auto kind :
         {ChangeSource::EKind::Panel, ChangeSource::EKind::Kelmctl, ChangeSource::EKind::Osc,
          ChangeSource::EKind::Preset, ChangeSource::EKind::Api, ChangeSource::EKind::Elsewhere}) {
        m_sourceFilter->addItem(View::ChangeTexts::SourceKind(kind), static_cast<int>(kind));
    }
    connect(m_unitFilter, &QComboBox::currentIndexChanged, this, &LogView::unitFilter_Changed);
    connect(m_sourceFilter, &QComboBox::currentIndexChanged, this, &LogView::sourceFilter_Changed);
    connect(exportButton, &QPushButton::clicked, this, &LogView::buttonExport_Click);
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    m_poll.setInterval(POLL_MS);
    connect(&m_poll, &QTimer::timeout, this, &LogView::Poll);
    ShowCount();

    // The whole log may be tens of megabytes: read apart from the UI.
    m_read = std::make_shared<Reading>();
    m_reading = QThread::create([read = m_read, folder = m_folder] {
        auto follower =
            std::make_unique<ShowLogFollower>(folder, ShowLogFollower::EStart::Beginning);
        std::deque<ChangeEntry> newest;
        do {
            for (ChangeEntry& entry : follower->ReadNew()) {
                newest.push_back(std::move(entry));
                if (qsizetype(newest.size()) > LogEntryModel::MAX_ENTRIES) newest.pop_front();
            }
        } while (follower->HasMore());
        const std::lock_guard lock(read->Lock);
        read->Entries = QList<ChangeEntry>(newest.begin(), newest.end());
        read->Follower = std::move(follower);
    });
    // Finished is queued to this view's thread: the reading's results are
    // taken after the thread let go of them.
    connect(m_reading, &QThread::finished, this, &LogView::ReadingDone);
    m_reading->start();
}

LogView::~LogView() {
    if (m_reading) {
        m_reading->wait();
        delete m_reading;
    }
}

void LogView::ReadingDone() {
    {
        const std::lock_guard lock(m_read->Lock);
        m_follower = std::move(m_read->Follower);
        m_model->Add(m_read->Entries);
    }
    m_read.reset();
    m_reading->wait();
    delete m_reading;
    m_reading = nullptr;
    FillUnits();
    ShowCount();
    emit Loaded();
}

void LogView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Poll();
    m_poll.start();
}

void LogView::hideEvent(QHideEvent* event) {
    m_poll.stop();
    QWidget::hideEvent(event);
}

void LogView::Poll() {
    if (!m_follower) return;
    const QList<ChangeEntry> entries = m_follower->ReadNew(POLL_BYTES);
    if (entries.isEmpty()) return;
    m_model->Add(entries);
    FillUnits();
    ShowCount();
}

void LogView::FillUnits() {
    const auto units = m_model->Units();
    if (m_unitFilter->count() == units.size() + 1) {
        bool same = true;
        for (qsizetype i = 0; i < units.size() && same; ++i) {
            same = m_unitFilter->itemData(int(i) + 1).toString() == units[i].first;
        }
        if (same) return;
    }
    const QString chosen = m_unitFilter->currentData().toString();
    QHash<QString, int> named;
    for (const auto& unit : units) ++named[unit.second];
    const QSignalBlocker quiet(m_unitFilter);
    while (m_unitFilter->count() > 1) m_unitFilter->removeItem(1);
    for (const auto& [id, name] : units) {
        // Names are the network's; two units of one name are told apart by id.
        const QString shown =
            named.value(name) > 1 ? name + QStringLiteral(" (") + id + u')' : name;
        m_unitFilter->addItem(Platform::VisibleText(shown), id);
    }
    const int index = m_unitFilter->findData(chosen);
    m_unitFilter->setCurrentIndex(index < 0 ? 0 : index);
}

void LogView::unitFilter_Changed() {
    m_model->FilterUnit(m_unitFilter->currentData().toString());
    ShowCount();
}

void LogView::sourceFilter_Changed() {
    const int kind = m_sourceFilter->currentData().toInt();
    m_model->FilterSource(kind < 0 ? std::nullopt
                                   : std::optional(static_cast<ChangeSource::EKind>(kind)));
    ShowCount();
}

void LogView::ShowCount() {
    m_count->setText(
        Platform::FormatComposite(Text("LogCountText"), {QLocale().toString(m_model->rowCount())}));
}

QString LogView::ExportShown(const QString& path) const {
    const QList<ChangeEntry> shown = m_model->Shown();
    const bool json = path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    file.write(json ? LogExport::Json(shown) : LogExport::Csv(shown));
    if (!file.commit()) return file.errorString();
    return {};
}

void LogView::buttonExport_Click() {
    const QString filters = Text("LogExportFilters");
    QString filter;
    QString path = QFileDialog::getSaveFileName(
        this, Text("LogExportTitle"), QDir::home().filePath(QStringLiteral("changes.csv")), filters,
        &filter);
    if (path.isEmpty()) return;
    if (filter.contains(QLatin1String("*.json")) && QFileInfo(path).suffix().isEmpty()) {
        path += QStringLiteral(".json");
    }
    const QString problem = ExportShown(path);
    if (problem.isEmpty()) return;
    QMessageBox box(QMessageBox::Warning, Text("LogExportTitle"),
                    Platform::FormatComposite(Text("LogExportFailedText"), {path, problem}),
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace KelmControl
