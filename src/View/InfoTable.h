#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QGridLayout;
class QLabel;
class QWidget;

namespace KelmControl::View {

// The info sub-panel: one row of caption and value per line of a composite
// format whose lines read "caption<TAB>value". The rows come from the format
// alone; the values, which come from the network, fill its placeholders as
// plain text with hidden characters made visible, so no value can add a row
// or be read as markup. The rows are made when the sub-panel is first shown:
// most panels never show it, and selectable labels are not small.
class InfoTable {
public:
    explicit InfoTable(QWidget* container);

    // Rewrites the rows only when the format or a value differs from the last
    // (while the sub-panel is closed, when it opens). True if anything differs.
    bool Show(const QString& format, const QStringList& values);
    void SetOpen(bool open);

    int RowCount() const { return static_cast<int>(m_rows.size()); }
    const QLabel* Caption(int row) const { return m_rows[row].caption; }
    const QLabel* Value(int row) const { return m_rows[row].value; }

private:
    struct Row {
        QLabel* caption;
        QLabel* value;
    };

    QWidget* m_container;
    QGridLayout* m_layout;
    QList<Row> m_rows;
    QString m_format;
    QStringList m_values;
    bool m_shown = false;
    bool m_open = false;
    // Shown, not yet written into the rows.
    bool m_pending = false;

    void WriteRows();
};

}  // namespace KelmControl::View
