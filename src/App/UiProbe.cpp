#include "App/UiProbe.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSaveFile>
#include <QWidget>

namespace KelmControl {

namespace {

// The named ancestors and the widget itself, from the window down.
QString PathOf(const QWidget* widget) {
    QStringList names;
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (!w->objectName().isEmpty()) names.prepend(w->objectName());
    }
    return names.join(u'/');
}

QJsonObject Describe(const QWidget* widget) {
    const QPoint topLeft = widget->mapToGlobal(QPoint(0, 0));
    QJsonObject entry{
        {QStringLiteral("path"), PathOf(widget)},
        {QStringLiteral("class"), QString::fromLatin1(widget->metaObject()->className())},
        {QStringLiteral("x"), topLeft.x()},
        {QStringLiteral("y"), topLeft.y()},
        {QStringLiteral("width"), widget->width()},
        {QStringLiteral("height"), widget->height()},
    };
    if (!widget->toolTip().isEmpty()) entry[QStringLiteral("toolTip")] = widget->toolTip();
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        entry[QStringLiteral("text")] = label->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
        entry[QStringLiteral("text")] = edit->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        entry[QStringLiteral("text")] = combo->currentText();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        entry[QStringLiteral("text")] = button->text();
        if (button->isCheckable()) entry[QStringLiteral("checked")] = button->isChecked();
    }
    return entry;
}

// The rows of an item view that are in sight, as if each were a check box
// named after its id (Qt::UserRole).
void DescribeRows(const QAbstractItemView* view, QJsonArray& widgets) {
    const QAbstractItemModel* model = view->model();
    if (!model) return;
    const QRect visible = view->viewport()->rect();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        const QRect rect = view->visualRect(index);
        if (!rect.intersects(visible)) continue;
        const QString id = index.data(Qt::UserRole).toString();
        if (id.isEmpty()) continue;
        const QPoint topLeft = view->viewport()->mapToGlobal(rect.topLeft());
        QJsonObject entry{
            {QStringLiteral("path"), PathOf(view) + u'/' + id},
            {QStringLiteral("class"), QStringLiteral("row")},
            {QStringLiteral("x"), topLeft.x()},
            {QStringLiteral("y"), topLeft.y()},
            {QStringLiteral("width"), rect.width()},
            {QStringLiteral("height"), rect.height()},
            {QStringLiteral("text"), index.data(Qt::AccessibleTextRole).toString()},
        };
        const QVariant check = index.data(Qt::CheckStateRole);
        if (check.isValid()) entry[QStringLiteral("checked")] = check.toInt() == Qt::Checked;
        widgets.append(entry);
    }
}

}  // namespace

UiProbe::UiProbe(QString path, QObject* parent) : QObject(parent), m_path(std::move(path)) {
    m_timer.setInterval(INTERVAL_MS);
    connect(&m_timer, &QTimer::timeout, this, &UiProbe::Write);
    m_timer.start();
}

void UiProbe::Write() {
    QJsonArray widgets;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        widgets.append(Describe(window));
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            if (!widget->objectName().isEmpty() && widget->isVisible()) {
                widgets.append(Describe(widget));
                if (const auto* view = qobject_cast<const QAbstractItemView*>(widget))
                    DescribeRows(view, widgets);
            }
        }
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("widgets"), widgets}})
                   .toJson(QJsonDocument::Compact));
    file.commit();
}

}  // namespace KelmControl
