#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

#include "App/Frame.h"
#include "Platform/Event.h"
#include "App/SuspendingOperation.h"
#include "App/XamlTypeInfo.h"

namespace KelmControl {

class XamlMetaDataProvider;

enum class ApplicationExecutionState { NotRunning, Running, Suspended, Terminated, ClosedByUser };

struct LaunchActivatedEventArgs {
    QString Arguments;
    bool PrelaunchActivated = false;
    ApplicationExecutionState PreviousExecutionState = ApplicationExecutionState::NotRunning;
};

// The application object: gives the window its frame, shows the main page,
// turns a failed page load into a fatal error and answers suspension. It
// answers the markup's questions about the application's types.
class App : public QObject, public IXamlMetadataProvider {
    Q_OBJECT
public:
    // Settings-store key of the window's geometry kept between runs.
    static inline const QString keyWindowGeometry = QStringLiteral("windowGeometry");

    // Runs the application on the current QApplication: makes the App with
    // the callback, launches it and runs the event loop until the window
    // closes. The window goes before the App does.
    static int Start(const std::function<std::unique_ptr<App>()>& callback,
                     const QString& arguments);

    // `mainPage` makes the page the frame shows (the composition root's).
    explicit App(Activator mainPage);
    ~App() override;

    void OnLaunched(const LaunchActivatedEventArgs& e);

    // Raised when the platform suspends the process or the session ends.
    Platform::Event<SuspendingEventArgs>& Suspending() { return m_suspending; }

    IXamlType* GetXamlType(std::type_index type) override;
    IXamlType* GetXamlType(const QString& fullName) override;
    std::vector<XmlnsDefinition> GetXmlnsDefinitions() override;

private:
    void InitializeComponent();
    void OnNavigationFailed(void* sender, const NavigationFailedEventArgs& e);
    void OnSuspending(void* sender, const SuspendingEventArgs& e);
    XamlMetaDataProvider& _AppProvider();
    void RaiseSuspending();

    bool _contentLoaded = false;
    const Activator m_mainPage;
    std::once_flag m_appProviderCreated;
    std::unique_ptr<XamlMetaDataProvider> m_appProvider;
    Platform::Event<SuspendingEventArgs> m_suspending;
};

}  // namespace KelmControl
