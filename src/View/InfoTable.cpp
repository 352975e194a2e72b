/*
 * Keeps a caption and value table in step with a format and its values, and puts off label work
 * until the table is open. Show stores new input and marks it pending; WriteRows clears that mark,
 * called at once when open or later by SetOpen. WriteRows then fits the number of label pairs to
 * the format's lines and fills them in. Calls to Show while closed therefore cost a comparison and
 * a copy, and just the last input is written.
 */
#include "View/InfoTable.h"

#include <QGridLayout>
#include <QLabel>

#include "Platform/CompositeFormat.h"
#include "Platform/DisplayText.h"

namespace KelmControl::View {

namespace {

const QColor CAPTION(0x5f, 0x66, 0x70);
constexpr int CAPTION_GAP = 14;

QLabel* MakeCell(QWidget* parent, const char* role) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setProperty("infoRole", QLatin1String(role));
    return label;
}

QLabel* MakeCaption(QWidget* parent) {
    QLabel* label = MakeCell(parent, "caption");
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, CAPTION);
    label->setPalette(palette);
    label->setContentsMargins(0, 0, CAPTION_GAP, 0);
    return label;
}

QLabel* MakeValue(QWidget* parent) {
    QLabel* label = MakeCell(parent, "value");
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

void SetText(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
}

}  // namespace

InfoTable::InfoTable(QWidget* container)
    : m_container(container), m_layout(new QGridLayout(container)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setHorizontalSpacing(0);
    m_layout->setVerticalSpacing(6);
    m_layout->setColumnStretch(1, 1);
}

bool InfoTable::Show(const QString& format, const QStringList& values) {
    // m_shown lets the first call through even when format and values are empty and so equal the
    // initial members.
    if (m_shown && format == m_format && values == m_values) return false;
    m_shown = true;
    m_format = format;
    m_values = values;
    m_pending = true;
    if (m_open) WriteRows();
    return true;
}

void InfoTable::SetOpen(bool open) {
    m_open = open;
    if (m_open && m_pending) WriteRows();
}

void InfoTable::WriteRows() {
    m_pending = false;
    QStringList visible;
    visible.reserve(m_values.size());
    for (const QString& value : m_values) visible << Platform::VisibleText(value);

    // Splitting an empty string yields one empty line, which would leave a blank row; the test
    // gives zero rows instead.
    const QStringList lines =
        m_format.isEmpty() ? QStringList() : m_format.split(QLatin1Char('\n'));
    // Rows go from the end, so a kept row's index still matches its grid row and object name.
    while (m_rows.size() > lines.size()) {
        const Row row = m_rows.takeLast();
        delete row.caption;
        delete row.value;
    }
    while (m_rows.size() < lines.size()) {
        const int index = static_cast<int>(m_rows.size());
        Row row{MakeCaption(m_container), MakeValue(m_container)};
        row.caption->setObjectName(QStringLiteral("infoCaption") + QString::number(index));
        row.value->setObjectName(QStringLiteral("infoValue") + QString::number(index));
        m_layout->addWidget(row.caption, index, 0, Qt::AlignLeft | Qt::AlignTop);
        m_layout->addWidget(row.value, index, 1, Qt::AlignLeft | Qt::AlignTop);
        row.caption->setBuddy(row.value);
        m_rows.push_back(row);
    }
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        // With "Host", a tab and "x" the tab is at 4: left(4) is the caption, mid(5) the value. A
        // line without a tab is all value.
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        const QString caption = tab < 0 ? QString() : line.left(tab);
        const QString value =
            Platform::FormatComposite(tab < 0 ? line : line.mid(tab + 1), visible);
        SetText(m_rows[i].caption, caption);
        SetText(m_rows[i].value, value.trimmed());
        m_rows[i].value->setAccessibleName(caption);
    }
}

}  // namespace KelmControl::View
