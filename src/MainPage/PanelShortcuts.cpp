#include "MainPage/PanelShortcuts.h"

#include <QApplication>
#include <QShortcut>
#include <QWidget>

namespace KelmControl {

namespace {

// The panel's first control that Tab would reach, else the panel itself.
QWidget* FirstControl(QWidget* panel) {
    for (QWidget* w = panel->nextInFocusChain(); w && w != panel; w = w->nextInFocusChain()) {
        if (panel->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
            w->isVisibleTo(panel))
            return w;
    }
    return panel;
}

}  // namespace

PanelShortcuts::PanelShortcuts(QWidget* window, PanelSource panels, Reveal reveal)
    : QObject(window), m_window(window), m_panels(std::move(panels)), m_reveal(std::move(reveal)) {
    const auto add = [this](const QKeySequence& keys, const char* name, auto action) {
        auto* shortcut = new QShortcut(keys, m_window, nullptr, nullptr, Qt::WindowShortcut);
        shortcut->setObjectName(QString::fromLatin1(name));
        connect(shortcut, &QShortcut::activated, this, action);
    };
    static const char* const NAMES[] = {"panelShortcut1", "panelShortcut2", "panelShortcut3",
                                        "panelShortcut4", "panelShortcut5", "panelShortcut6",
                                        "panelShortcut7", "panelShortcut8", "panelShortcut9"};
    for (int n = 0; n < 9; ++n) {
        add(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + n)), NAMES[n],
            [this, n] { FocusPanel(n); });
    }
    add(QKeySequence(Qt::CTRL | Qt::Key_Tab), "nextPanelShortcut", [this] { FocusNeighbour(1); });
    // X sends Shift+Tab as Backtab; both spell the same keys.
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), "previousPanelShortcut",
        [this] { FocusNeighbour(-1); });
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), "previousPanelShortcutTab",
        [this] { FocusNeighbour(-1); });
    add(QKeySequence(Qt::CTRL | Qt::Key_Q), "quitShortcut", [this] { m_window->close(); });
}

bool PanelShortcuts::FocusPanel(int index) {
    const std::vector<QWidget*> panels = m_panels();
    if (index < 0 || index >= static_cast<int>(panels.size())) return false;
    QWidget* panel = panels[static_cast<std::size_t>(index)];
    if (m_reveal) m_reveal(panel);
    FirstControl(panel)->setFocus(Qt::ShortcutFocusReason);
    return true;
}

void PanelShortcuts::FocusNeighbour(int step) {
    const std::vector<QWidget*> panels = m_panels();
    const int count = static_cast<int>(panels.size());
    if (count == 0) return;
    const int current = CurrentIndex(panels);
    const int next = current < 0 ? (step > 0 ? 0 : count - 1) : (current + step + count) % count;
    FocusPanel(next);
}

int PanelShortcuts::CurrentIndex(const std::vector<QWidget*>& panels) const {
    const QWidget* focus = QApplication::focusWidget();
    for (std::size_t i = 0; i < panels.size(); ++i) {
        if (focus && (focus == panels[i] || panels[i]->isAncestorOf(focus)))
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace KelmControl
