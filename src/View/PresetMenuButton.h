#pragma once

#include <QStringList>
#include <QToolButton>
#include <functional>

class QMenu;

namespace KelmControl::View {

// A button whose menu lists the presets to apply and, where a unit can be
// saved from, offers to save one. The menu is built each time it opens, so
// presets saved elsewhere (by the tool) show up.
class PresetMenuButton : public QToolButton {
    Q_OBJECT
public:
    struct Actions {
        std::function<QStringList()> List;
        std::function<void(const QString& name)> Apply;
        // Absent: nothing to save from.
        std::function<void()> Save;
    };

    PresetMenuButton(Actions actions, const QString& tooltip, QWidget* parent = nullptr);

private:
    void Fill();

    Actions m_actions;
    QMenu* m_menu;
};

}  // namespace KelmControl::View
