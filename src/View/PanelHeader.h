#pragma once

#include <QBrush>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <optional>

class QLabel;

namespace KelmControl::View {

// The panel's header: the unit's name, elided to the width it has with the
// full name as tooltip, and whether the unit answers (the name's colour, the
// warning sign and "Not answering since ..."). The name comes from the
// network: it is shown as plain text with hidden characters made visible.
// Each part is rewritten only when what it shows changes.
class PanelHeader final : public QObject {
public:
    PanelHeader(QLabel* name, QLabel* warningIcon, QLabel* aliveState, QObject* parent);

    void ShowName(const QString& name);
    // The brushes are the name's colour while alive or not; an invalid one
    // leaves the name in the default colour. True if anything changed.
    bool ShowAlive(bool alive, const QDateTime& lastStatus, const QVariant& aliveBrush,
                   const QVariant& deadBrush);
    QString StateText() const { return m_stateText; }

    // The clock time with seconds in the current locale's format, without zone.
    static QString TimeWithSeconds(const QTime& time);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Elide();

    QLabel* m_name;
    QLabel* m_warningIcon;
    QLabel* m_aliveState;
    std::optional<QString> m_rawName;
    QString m_visibleName;
    std::optional<bool> m_alive;
    QDateTime m_lastStatus;
    QString m_stateText;
};

}  // namespace KelmControl::View
