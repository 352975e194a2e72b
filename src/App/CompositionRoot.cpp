#include "App/CompositionRoot.h"

#include <stdexcept>

#include "Common/Settings.h"
#include "KelmPanelViewModelImpl/KelmPanelViewModel.h"
#include "MainPage/MainPage.h"
#include "MainViewModelImpl/MainViewModel.h"
#include "Platform/DnssdBackendChoice.h"
#include "Services/ApiService.h"
#include "Services/Engine.h"
#include "Services/OscService.h"
#include "Services/OscSettings.h"
#include "Services/ShowLogFiles.h"
#include "Services/ShowLogRecorder.h"
#include "Services/UnitRegistry.h"
#include "View/ReasonTexts.h"

namespace KelmControl {

namespace {

// The window's graph: the engine, then the main view model on it. Members go
// in the reverse order, the view model (and the panels it holds) first.
struct WindowGraph {
    explicit WindowGraph(Services::EngineSettings settings) : engine(std::move(settings)) {
        showLog.Follow(engine.OnChange());
    }

    Services::Engine engine;
    // Follows the engine's feed: goes before it.
    Services::ShowLogRecorder showLog{Services::ShowLog(Services::ShowLogFiles::DefaultFolder())};
    // On the engine: goes before it.
    std::unique_ptr<Services::ApiService> api;
    // What the running API was started with.
    Services::HttpSettings apiSettings;
    std::unique_ptr<MainViewModelImpl::MainViewModel> mainViewModel;
};

// Built by the first read, on the UI thread; Shutdown destroys it while Qt
// still runs, before the static objects it uses go.
std::unique_ptr<WindowGraph> m_graph;

// The command line's choice of interfaces, for the whole run.
QStringList m_interfaceOverride;
// The command line's --http-port: the API on, on that port, for the whole run.
std::optional<int> m_httpPort;

WindowGraph& Graph() {
    if (!m_graph) {
        m_graph = std::make_unique<WindowGraph>(Services::EngineSettings{
            [] {
                return Model::MulticastSettings{Common::Settings::MulticastIp(),
                                                Common::Settings::MulticastPort(),
                                                CompositionRoot::MulticastInterfaces()};
            },
            CompositionRoot::MulticastInterfaces()});
        // A port that cannot be had is tried again; the status bar says why.
        CompositionRoot::ApplyOscSettings();
        CompositionRoot::ApplyHttpSettings();
    }
    return *m_graph;
}

}  // namespace

void CompositionRoot::UseInterfaces(QStringList names) { m_interfaceOverride = std::move(names); }

QStringList CompositionRoot::InterfaceOverride() { return m_interfaceOverride; }

QStringList CompositionRoot::MulticastInterfaces() {
    return m_interfaceOverride.isEmpty() ? Common::Settings::MulticastInterfaces()
                                         : m_interfaceOverride;
}

ViewModels::IMainViewModel* CompositionRoot::MainViewModel() {
    WindowGraph& graph = Graph();
    if (!graph.mainViewModel) {
        graph.mainViewModel = std::make_unique<MainViewModelImpl::MainViewModel>(
            graph.engine.Monitor(), graph.engine.Manager(),
            &CompositionRoot::CreateDevicePanelViewModel);
    }
    return graph.mainViewModel.get();
}

Services::Engine& CompositionRoot::Engine() { return Graph().engine; }

void CompositionRoot::Shutdown() {
    if (!m_graph) return;
    if (m_graph->mainViewModel) QCoro::waitFor(m_graph->mainViewModel->Shutdown());
    // The panels go with the view model, then the engine in its own order.
    m_graph.reset();
}

QCoro::Task<std::shared_ptr<ViewModels::IKelmPanelViewModel>>
CompositionRoot::CreateDevicePanelViewModel(QString name, QString id) {
    // A lease on the unit's one connection: OSC may hold it already, and the
    // panel's detach gives back only its own hold.
    auto device = co_await Graph().engine.Registry().Acquire(std::move(name), std::move(id));
    if (!device) co_return std::shared_ptr<ViewModels::IKelmPanelViewModel>{};
    co_return std::make_shared<KelmPanelViewModelImpl::KelmPanelViewModel>(std::move(device));
}

Services::ShowLogRecorder& CompositionRoot::ShowLog() { return Graph().showLog; }

Services::UnitRegistry& CompositionRoot::Units() { return Graph().engine.Registry(); }

Services::OscService& CompositionRoot::Osc() { return Graph().engine.Osc(); }

QString CompositionRoot::ApplyOscSettings() {
    if (!m_graph) return {};
    auto& osc = m_graph->engine.Osc();
    const auto settings = Services::OscSettings::Read(*Common::Settings::Store());
    if (!settings.Enabled) {
        osc.Stop();
        return {};
    }
    const auto failure = osc.Start(settings);
    return failure ? View::ReasonText(*failure) : QString();
}

void CompositionRoot::UseHttpPort(std::optional<int> port) { m_httpPort = port; }

std::optional<int> CompositionRoot::HttpPortOverride() { return m_httpPort; }

QString CompositionRoot::ApplyHttpSettings() {
    if (!m_graph) return {};
    auto settings = Services::HttpSettings::Read(*Common::Settings::Store());
    if (m_httpPort) {
        settings.Enabled = true;
        settings.Port = *m_httpPort;
    }
    if (!settings.Enabled) {
        m_graph->api.reset();
        return {};
    }
    if (!m_graph->api) {
        // A store of its own each time: tokens added by kelmctl count at once.
        m_graph->api = std::make_unique<Services::ApiService>(
            m_graph->engine, [] { return Services::ApiTokens::Read(Platform::QSettingsStore()); },
            Services::ShowLogFiles::DefaultFolder());
        // kelmctl on this machine goes through this window's engine.
        m_graph->api->PublishRuntimeFile(Services::ApiRuntimeFile::DefaultPath());
    }
    // Apply after a port that could not be had tries it again.
    if (!m_graph->api->IsRunning() || !(m_graph->apiSettings == settings)) {
        m_graph->api->Stop();
        m_graph->api->Start(settings);
        m_graph->apiSettings = settings;
    }
    return HttpCondition();
}

QString CompositionRoot::HttpCondition() {
    if (!m_graph || !m_graph->api) return {};
    const auto problem = m_graph->api->Problem();
    return problem ? View::HttpListenFailedText(problem->Address, problem->Port,
                                                problem->SystemError)
                   : QString();
}

CompositionRoot::OscConditionTexts CompositionRoot::OscConditions() {
    if (!m_graph) return {};
    const auto& osc = m_graph->engine.Osc();
    if (!osc.Settings().Enabled) return {};
    OscConditionTexts texts;
    if (const auto& failure = osc.ListenFailure()) texts.Listen = View::RetryingText(*failure);
    texts.Clients = View::NobodyAdmittedText(osc.Settings());
    return texts;
}

MainPageParts CompositionRoot::PageParts(ViewModels::IMainViewModel& viewModel) {
    return {
        &viewModel,
        [](ViewModels::PanelViewModelPtr panel) { return CreateDevicePanelView(std::move(panel)); },
        [](std::function<std::vector<Services::PresetUnit>()> units, QWidget* parent) {
            return CreatePresetButton(std::move(units), false, parent);
        },
        [] { return Platform::CurrentDnssdProblem(); },
        [] { return OscConditions(); },
        [] { return HttpCondition(); },
        SettingsParts()};
}

SettingsPaneParts CompositionRoot::SettingsParts() {
    return {[] { return Platform::ListNetworkInterfaces(); }, [] { return InterfaceOverride(); },
            [] { return HttpPortOverride(); }, [] { return ApplyOscSettings(); },
            [] { return ApplyHttpSettings(); }};
}

QWidget* CompositionRoot::CreateMainPage() {
    auto* viewModel = MainViewModel();
    if (!viewModel) throw std::runtime_error("MainPage: no main view model");
    return new MainPage(PageParts(*viewModel));
}

}  // namespace KelmControl
