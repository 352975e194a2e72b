#pragma once

#include <QScrollArea>
#include <functional>
#include <vector>

#include "Platform/Event.h"
#include "ViewModels/IMainViewModel.h"

namespace KelmControl {

class OverviewTile;
class PanelFlowLayout;

// The overview of many units: a tile per open panel, in the panels' order,
// following the panel list. It reads the panels' view models only and sends
// nothing; a tile's click asks the page to show that unit's full panel.
class OverviewPanel final : public QScrollArea {
    Q_OBJECT
public:
    explicit OverviewPanel(ViewModels::PanelViewModelList& panels, QWidget* parent = nullptr);
    ~OverviewPanel() override;

    void SetBig(bool big);
    bool IsBig() const { return m_big; }
    int TileCount() const;
    OverviewTile* TileAt(int index) const;

signals:
    void PanelRequested(const QString& id);

private:
    void OnPanelListChanged(const ViewModels::PanelViewModelList::ChangedArgs& e);
    void AddTile(int index, const ViewModels::PanelViewModelPtr& viewModel);
    void Rebuild();

    ViewModels::PanelViewModelList& m_panels;
    Platform::SubscriptionId m_subscription = 0;
    QWidget* m_tiles = nullptr;
    PanelFlowLayout* m_layout = nullptr;
    bool m_big = false;
};

}  // namespace KelmControl
