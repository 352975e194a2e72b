#pragma once

#include <QHash>
#include <QString>
#include <memory>

#include "MainPage/MainPage.h"
#include "MainViewModelImpl/MainViewModel.h"
#include "ViewModels/IKelmPanelViewModel.h"

namespace KelmBench {

class LoopbackGraph;

// The application's main page over the loopback graph, in a window of a
// desktop's size: the real main view model (the unit list, the panel list,
// each open panel's liveness on its entry) and the page with its markup and
// style sheet, whose panels are made by the composition root as in the
// application. A unit's panel opens by ticking its entry, as the operator
// does. Build, use and destroy it on the UI thread, before the graph goes.
class MainPageRig {
public:
    explicit MainPageRig(LoopbackGraph& graph);
    ~MainPageRig();
    MainPageRig(const MainPageRig&) = delete;
    MainPageRig& operator=(const MainPageRig&) = delete;

    // Shows the page, which starts its view model, and waits until it has.
    void Show();
    // Lists the unit (the graph must have opened it, its view model given
    // here) once the monitor has reported it; Tick opens its panel.
    void Listed(std::shared_ptr<KelmControl::ViewModels::IKelmPanelViewModel> viewModel);
    void Tick(const QString& id);
    int Panels();

private:
    QHash<QString, std::shared_ptr<KelmControl::ViewModels::IKelmPanelViewModel>> m_ready;
    std::unique_ptr<KelmControl::MainViewModelImpl::MainViewModel> m_viewModel;
    std::unique_ptr<KelmControl::MainPage> m_page;
};

}  // namespace KelmBench
