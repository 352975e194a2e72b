#pragma once

#include <QScrollArea>
#include <QWidget>
#include <memory>
#include <vector>

#include "ViewModels/IKelmPanelViewModel.h"

namespace KelmBench {

// A window of a desktop's size holding real control panels, made by the
// composition root's panel factory as the main page makes them, in a grid
// that scrolls: as on the operator's screen, only some are in view.
class PanelWall {
public:
    PanelWall();
    ~PanelWall();
    PanelWall(const PanelWall&) = delete;
    PanelWall& operator=(const PanelWall&) = delete;

    void Add(std::shared_ptr<KelmControl::ViewModels::IKelmPanelViewModel> viewModel);
    void Show();
    int Count() const { return static_cast<int>(m_panels.size()); }

private:
    QScrollArea m_window;
    QWidget* m_grid;
    std::vector<QWidget*> m_panels;
};

// Counts paint events of every widget in the application.
class PaintCounter final : public QObject {
public:
    PaintCounter();
    ~PaintCounter() override;
    std::int64_t Paints() const { return m_paints; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::int64_t m_paints = 0;
};

}  // namespace KelmBench
