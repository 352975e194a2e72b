#pragma once

#include <QObject>
#include <functional>
#include <vector>

class QWidget;

namespace KelmControl {

// The window's keys for going between panels: Ctrl+1…9 the panel of that
// number in reading order, Ctrl+Tab and Ctrl+Shift+Tab the next and the
// previous panel (round), and Ctrl+Q, which closes the window as its close
// button does. Going to a panel puts the focus on its first control; nothing
// is pressed or sent.
class PanelShortcuts final : public QObject {
public:
    using PanelSource = std::function<std::vector<QWidget*>()>;
    using Reveal = std::function<void(QWidget*)>;

    // `panels` lists the shown panels in reading order; `reveal` brings one into view.
    PanelShortcuts(QWidget* window, PanelSource panels, Reveal reveal);

    // The panel at index in reading order; false if there is none.
    bool FocusPanel(int index);
    // One panel on (+1) or back (-1) from the one holding the focus.
    void FocusNeighbour(int step);

private:
    int CurrentIndex(const std::vector<QWidget*>& panels) const;

    QWidget* m_window;
    PanelSource m_panels;
    Reveal m_reveal;
};

}  // namespace KelmControl
