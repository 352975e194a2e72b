#include "App/App.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSessionManager>
#include <stdexcept>

#include "Common/Settings.h"
#include "MainPage/MainPage.h"
#include "App/MarkupTypeHooks.h"
#include "App/Window.h"
#include "App/XamlMetaDataProvider.h"

namespace KelmControl {

namespace {

constexpr QSize DEFAULT_WINDOW_SIZE(1200, 760);
// Of the screen's free area, what a first window may take: room is left for
// the window manager's frame and panels.
constexpr double FIRST_WINDOW_SHARE = 0.9;

// The first window fits the screen whatever its scale factor, so that the
// pane's buttons are never off screen.
QSize FirstWindowSize(const QWidget& frame) {
    const QScreen* screen = frame.screen() ? frame.screen() : QGuiApplication::primaryScreen();
    if (!screen) return DEFAULT_WINDOW_SIZE;
    const QSize room = screen->availableGeometry().size() * FIRST_WINDOW_SHARE;
    return DEFAULT_WINDOW_SIZE.boundedTo(room).expandedTo(frame.minimumSizeHint());
}

void RestoreGeometry(Frame& frame) {
    const auto geometry = Common::Settings::Store()->Get(App::keyWindowGeometry);
    if (!geometry || geometry->typeId() != QMetaType::QByteArray ||
        !frame.restoreGeometry(geometry->toByteArray())) {
        frame.resize(FirstWindowSize(frame));
    }
}

}  // namespace

int App::Start(const std::function<std::unique_ptr<App>()>& callback, const QString& arguments) {
    std::unique_ptr<App> app = callback();
    int result = 0;
    try {
        app->OnLaunched({arguments});
        result = QGuiApplication::exec();
    } catch (...) {
        Window::Current().SetContent(nullptr);
        throw;
    }
    Window::Current().SetContent(nullptr);
    return result;
}

App::App(Activator mainPage) : m_mainPage(std::move(mainPage)) {
    InitializeComponent();
    m_suspending.Subscribe(
        [this](void* sender, const SuspendingEventArgs& e) { OnSuspending(sender, e); });
    // The desktop has no suspension as such: the session ending and a
    // platform that suspends applications stand for it.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager&) { RaiseSuspending(); });
        connect(application, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state == Qt::ApplicationSuspended) RaiseSuspending();
                });
    }
    InstallMarkupTypeHooks(*this);
}

App::~App() { RemoveMarkupTypeHooks(); }

void App::InitializeComponent() {
    if (_contentLoaded) return;
    _contentLoaded = true;
}

void App::OnLaunched(const LaunchActivatedEventArgs& e) {
    auto* rootFrame = qobject_cast<Frame*>(Window::Current().Content());
    if (!rootFrame) {
        rootFrame = new Frame(*this);
        rootFrame->setObjectName(QStringLiteral("rootFrame"));
        rootFrame->NavigationFailed.Subscribe(
            [this](void* sender, const NavigationFailedEventArgs& args) {
                OnNavigationFailed(sender, args);
            });
        rootFrame->Closing.Subscribe([rootFrame](void*, const Platform::EventArgs&) {
            Common::Settings::Store()->Set(keyWindowGeometry, rootFrame->saveGeometry());
        });
        rootFrame->setWindowTitle(QGuiApplication::applicationDisplayName());
        RestoreGeometry(*rootFrame);
        // Nothing is restored from an earlier run, whatever e.PreviousExecutionState says.
        Window::Current().SetContent(rootFrame);
    }
    if (e.PrelaunchActivated) return;
    if (!rootFrame->Content()) rootFrame->Navigate(typeid(MainPage), e.Arguments);
    Window::Current().Activate();
}

void App::OnNavigationFailed(void*, const NavigationFailedEventArgs& e) {
    throw std::runtime_error("Failed to load Page " + e.SourcePageType.toStdString());
}

void App::OnSuspending(void*, const SuspendingEventArgs& e) {
    // Settings are stored as they change: there is nothing to save.
    auto deferral = e->GetDeferral();
    deferral.Complete();
}

void App::RaiseSuspending() { m_suspending.Raise(this, std::make_shared<SuspendingOperation>()); }

XamlMetaDataProvider& App::_AppProvider() {
    std::call_once(m_appProviderCreated,
                   [this] { m_appProvider = std::make_unique<XamlMetaDataProvider>(m_mainPage); });
    return *m_appProvider;
}

IXamlType* App::GetXamlType(std::type_index type) { return _AppProvider().GetXamlType(type); }

IXamlType* App::GetXamlType(const QString& fullName) {
    return _AppProvider().GetXamlType(fullName);
}

std::vector<XmlnsDefinition> App::GetXmlnsDefinitions() {
    return _AppProvider().GetXmlnsDefinitions();
}

}  // namespace KelmControl
