#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>

class QWidget;

namespace KelmControl::View {

// Marks the controls whose change the unit has not confirmed: an amber
// outline around each and the tooltip "Not confirmed by the unit", until the
// field's bit is cleared. The outline is a widget of its own over the
// control, so the control's look and style stay as they are.
class UnconfirmedMarks final : public QObject {
public:
    explicit UnconfirmedMarks(QObject* parent) : QObject(parent) {}

    // The controls that show the field with this bit.
    void Add(std::uint32_t bit, QList<QWidget*> controls);
    // Marks exactly the fields whose bits are set; true if a mark changed.
    bool Show(std::uint32_t bits);
    std::uint32_t Shown() const { return m_shown; }

    static QString Tooltip();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Mark {
        QPointer<QWidget> outline;
        QString tooltip;
    };

    void Place(QWidget* control);

    QList<std::pair<std::uint32_t, QList<QWidget*>>> m_fields;
    QHash<QWidget*, Mark> m_marks;
    std::uint32_t m_shown = 0;
};

}  // namespace KelmControl::View
