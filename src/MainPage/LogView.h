#pragma once

#include <QTimer>
#include <QWidget>
#include <memory>

#include "Services/ChangeEntry.h"

class QComboBox;
class QLabel;
class QTableView;
class QThread;

namespace KelmControl {

class LogEntryModel;

namespace Services {
class ShowLogFollower;
}  // namespace Services

// The show log in a window of its own: time, unit, what, before → after,
// source and result of every change any process of the user logged, newest
// first, filtered by unit and by source, and what is appended while it is
// shown. The log is read on a thread of its own when the view is made; what
// is appended later is read on the UI thread in bounded steps. The shown
// entries can be exported as CSV or JSON.
class LogView final : public QWidget {
    Q_OBJECT

public:
    explicit LogView(QString folder, QWidget* parent = nullptr);
    // Waits for the first reading, should it still run.
    ~LogView() override;

    // Writes the shown entries to `path`: JSON when it ends in ".json", CSV
    // otherwise; why when it could not.
    QString ExportShown(const QString& path) const;

    bool IsLoaded() const { return m_follower != nullptr; }
    const LogEntryModel& Model() const { return *m_model; }

signals:
    // The first reading is shown.
    void Loaded();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Reading;

    void ReadingDone();
    void Poll();
    void FillUnits();
    void unitFilter_Changed();
    void sourceFilter_Changed();
    void buttonExport_Click();
    void ShowCount();

    const QString m_folder;
    LogEntryModel* m_model = nullptr;
    QComboBox* m_unitFilter = nullptr;
    QComboBox* m_sourceFilter = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_count = nullptr;
    QTimer m_poll;
    QThread* m_reading = nullptr;
    std::shared_ptr<Reading> m_read;
    std::unique_ptr<Services::ShowLogFollower> m_follower;
};

}  // namespace KelmControl
