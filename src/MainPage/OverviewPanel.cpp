#include "MainPage/OverviewPanel.h"

#include <algorithm>

#include "MainPage/OverviewTile.h"
#include "MainPage/PanelFlowLayout.h"

namespace KelmControl {

using Platform::CollectionChangedAction;

OverviewPanel::OverviewPanel(ViewModels::PanelViewModelList& panels, QWidget* parent)
    : QScrollArea(parent), m_panels(panels) {
    setObjectName(QStringLiteral("overviewPanel"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    m_tiles = new QWidget;
    m_tiles->setObjectName(QStringLiteral("overviewTiles"));
    m_layout = new PanelFlowLayout(m_tiles);
    m_layout->setContentsMargins(12, 12, 12, 12);
    m_layout->setSpacing(8);
    setWidget(m_tiles);
    Rebuild();
    m_subscription = m_panels.CollectionChanged.Subscribe(
        [this](void*, const ViewModels::PanelViewModelList::ChangedArgs& e) {
            OnPanelListChanged(e);
        });
}

OverviewPanel::~OverviewPanel() { m_panels.CollectionChanged.Unsubscribe(m_subscription); }

void OverviewPanel::SetBig(bool big) {
    m_big = big;
    for (int i = 0; i < TileCount(); ++i) TileAt(i)->SetBig(big);
    m_layout->invalidate();
}

int OverviewPanel::TileCount() const { return m_layout->count(); }

OverviewTile* OverviewPanel::TileAt(int index) const {
    QLayoutItem* item = m_layout->itemAt(index);
    return item ? qobject_cast<OverviewTile*>(item->widget()) : nullptr;
}

void OverviewPanel::OnPanelListChanged(const ViewModels::PanelViewModelList::ChangedArgs& e) {
    switch (e.Action) {
        case CollectionChangedAction::Add:
            if (!e.NewItems.empty()) AddTile(e.NewStartingIndex, e.NewItems.front());
            break;
        case CollectionChangedAction::Remove:
            if (QLayoutItem* item = m_layout->takeAt(e.OldStartingIndex)) {
                delete item->widget();
                delete item;
            }
            break;
        case CollectionChangedAction::Replace:
        case CollectionChangedAction::Move:
        case CollectionChangedAction::Reset:
            Rebuild();
            break;
    }
}

void OverviewPanel::AddTile(int index, const ViewModels::PanelViewModelPtr& viewModel) {
    if (!viewModel) return;
    auto* tile = new OverviewTile(viewModel, m_tiles);
    tile->SetBig(m_big);
    connect(tile, &OverviewTile::Activated, this, &OverviewPanel::PanelRequested);
    m_layout->insertWidget(std::clamp(index, 0, TileCount()), tile);
    tile->show();
}

void OverviewPanel::Rebuild() {
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < m_panels.Count(); ++i) AddTile(i, m_panels[i]);
}

}  // namespace KelmControl
