#include "MainPageRig.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>
#include <cstdlib>

#include "App/CompositionRoot.h"
#include "LoopbackGraph.h"

using namespace KelmControl;

namespace KelmBench {

namespace {

void Fail(const char* what, const QString& id) {
    std::fprintf(stderr, "bench: %s %s\n", what, qPrintable(id));
    std::exit(2);
}

// Runs the UI thread's posted work until `done` holds, for at most 5 s.
template <typename Done>
bool ProcessUntil(Done done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(1);
    }
    return done();
}

}  // namespace

MainPageRig::MainPageRig(LoopbackGraph& graph) {
    // The panel view models are the graph's: a creation hands over the one made for the unit.
    auto factory = [this](QString, QString id)
        -> QCoro::Task<std::shared_ptr<ViewModels::IKelmPanelViewModel>> {
        co_return m_ready.take(id);
    };
    m_viewModel = std::make_unique<MainViewModelImpl::MainViewModel>(graph.Monitor(),
                                                                     graph.Manager(), factory);
    // Nothing of this machine's DNS-SD, OSC or HTTP state shows in the bar.
    MainPageParts parts = CompositionRoot::PageParts(*m_viewModel);
    parts.DnssdProblem = {};
    parts.OscConditions = {};
    parts.HttpCondition = {};
    m_page = std::make_unique<MainPage>(std::move(parts));
}

MainPageRig::~MainPageRig() {
    // The page's end deactivates the view model; its shutdown waits for that
    // to finish, so that no stop of the manager is left half done.
    m_page.reset();
    QCoro::waitFor(m_viewModel->Shutdown());
    m_viewModel.reset();
}

void MainPageRig::Show() {
    m_page->resize(1920, 1080);
    m_page->show();
    // Activation starts the manager (already running: it only renews its
    // memberships) and then follows the monitor.
    QElapsedTimer settling;
    settling.start();
    ProcessUntil([&settling] { return settling.elapsed() > 300; });
}

void MainPageRig::Listed(std::shared_ptr<ViewModels::IKelmPanelViewModel> viewModel) {
    const QString id = viewModel->Id();
    m_ready.insert(id, std::move(viewModel));
    const auto listed = [this, &id] {
        return m_viewModel->ItemList().Find(
                   [&id](const ViewModels::DeviceItemPtr& item) { return item->Id() == id; }) !=
               nullptr;
    };
    if (!ProcessUntil(listed)) Fail("the page did not list", id);
}

void MainPageRig::Tick(const QString& id) {
    const auto item = m_viewModel->ItemList().Find(
        [&id](const ViewModels::DeviceItemPtr& entry) { return entry->Id() == id; });
    if (!item) Fail("no entry for", id);
    item->SetSelected(true);
    m_viewModel->OnDeviceSelection(item);
    if (m_viewModel->PanelList().Find([&id](const ViewModels::PanelViewModelPtr& panel) {
            return panel->Id() == id;
        }) == nullptr) {
        Fail("no panel opened for", id);
    }
}

int MainPageRig::Panels() { return m_viewModel->PanelList().Count(); }

}  // namespace KelmBench
