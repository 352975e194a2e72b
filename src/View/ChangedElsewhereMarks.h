#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <memory>

class QTimer;
class QWidget;

namespace KelmControl::View {

// Marks the controls of a field that a status changed while nobody here sent
// the change: a blue dashed outline (the amber solid one is "not confirmed",
// UnconfirmedMarks) for SHOWN, with the mark's text as the tooltip and the
// accessible description, and screen readers told that it changed. A second
// change of the field while marked takes the new text and starts the time
// again. The outline is a widget of its own over the control.
class ChangedElsewhereMarks final : public QObject {
public:
    static constexpr std::chrono::seconds SHOWN{10};

    explicit ChangedElsewhereMarks(QObject* parent);
    ~ChangedElsewhereMarks() override;

    // The controls that show the field (a UnitFields name, "talkback", "program").
    void Add(const QString& field, QList<QWidget*> controls);
    // Marks the field's controls with `text` (plain text); false for a field
    // without controls.
    bool Show(const QString& field, const QString& text);
    // Ends the field's mark now, as its time running out does.
    void End(const QString& field);
    bool IsShown(const QString& field) const { return m_shown.contains(field); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Kept {
        QPointer<QWidget> control;
        QPointer<QWidget> outline;
        QString tooltip;      // the control's own, back when the mark ends
        QString description;  // the same for its accessible description
        QString markTooltip;  // the mark's, to tell whether someone replaced it
    };
    struct Shown {
        QList<Kept> controls;
        std::unique_ptr<QTimer> timer;
    };

    void Place(QWidget* control);
    static void Tell(QWidget* control);

    QHash<QString, QList<QPointer<QWidget>>> m_fields;
    QHash<QString, std::shared_ptr<Shown>> m_shown;
};

}  // namespace KelmControl::View
