#include "PanelWall.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>

#include "App/CompositionRoot.h"

namespace KelmBench {

namespace {
constexpr int COLUMNS = 8;
}

PanelWall::PanelWall() : m_grid(new QWidget()) {
    new QGridLayout(m_grid);
    m_window.setWidget(m_grid);
    m_window.setWidgetResizable(true);
}

PanelWall::~PanelWall() = default;

void PanelWall::Add(std::shared_ptr<KelmControl::ViewModels::IKelmPanelViewModel> viewModel) {
    QWidget* panel =
        KelmControl::CompositionRoot::CreateDevicePanelView(std::move(viewModel));
    const int index = static_cast<int>(m_panels.size());
    static_cast<QGridLayout*>(m_grid->layout())->addWidget(panel, index / COLUMNS, index % COLUMNS);
    m_panels.push_back(panel);
}

void PanelWall::Show() {
    m_window.resize(1920, 1080);
    m_window.show();
}

// The QApplication must exist before this object and outlive it.
PaintCounter::PaintCounter() { QApplication::instance()->installEventFilter(this); }
PaintCounter::~PaintCounter() { QApplication::instance()->removeEventFilter(this); }

bool PaintCounter::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Paint) ++m_paints;
    // Returning false lets the event go on to its widget.
    return false;
}

}  // namespace KelmBench
