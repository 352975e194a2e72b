#include <QScreen>
#include <QTest>
#include <memory>

#include "App/App.h"
#include "App/Frame.h"
#include "App/Window.h"
#include "Common/Settings.h"
#include "MainPage/MainPage.h"
#include "View/Dial.h"
#include "support/FakeMainViewModel.h"
#include "support/MemorySettingsStore.h"

using namespace KelmControl;

class tst_App : public QObject {
    Q_OBJECT

private:
    std::shared_ptr<Testing::MemorySettingsStore> m_store;
    std::unique_ptr<Testing::FakeMainViewModel> m_viewModel;
    std::unique_ptr<App> m_app;

    Frame* RootFrame() const { return qobject_cast<Frame*>(Window::Current().Content()); }

private slots:
    void init() {
        m_store = std::make_shared<Testing::MemorySettingsStore>();
        Common::Settings::UseStore(m_store);
        m_viewModel = std::make_unique<Testing::FakeMainViewModel>();
        m_app = std::make_unique<App>([this] {
            MainPageParts parts;
            parts.ViewModel = m_viewModel.get();
            parts.PanelView = [](ViewModels::PanelViewModelPtr) { return new QWidget; };
            return new MainPage(std::move(parts));
        });
    }

    void cleanup() {
        Window::Current().SetContent(nullptr);
        m_app.reset();
        m_viewModel.reset();
    }

    void launchShowsTheMainPage() {
        m_app->OnLaunched({});
        Frame* frame = RootFrame();
        QVERIFY(frame);
        QVERIFY(qobject_cast<MainPage*>(frame->Content()));
        QVERIFY(frame->isVisible());
        // Shown, the page is loaded and has activated its view model.
        QCOMPARE(m_viewModel->ActivateCalls, 1);
    }

    void secondLaunchReusesFrameAndPage() {
        m_app->OnLaunched({});
        Frame* frame = RootFrame();
        QWidget* page = frame->Content();
        // This launch carries an argument, so the reuse holds for a launch that differs from the
        // first one.
        m_app->OnLaunched({QStringLiteral("again")});
        QCOMPARE(RootFrame(), frame);
        QCOMPARE(frame->Content(), page);
        QCOMPARE(frame->findChildren<MainPage*>().size(), 1);
        QCOMPARE(m_viewModel->ActivateCalls, 1);
    }

    void prelaunchMakesTheFrameOnly() {
        LaunchActivatedEventArgs prelaunch;
        prelaunch.PrelaunchActivated = true;
        // A prelaunch leaves an empty, hidden frame behind. The ordinary launch below must fill
        // and show that same frame rather than make a second one.
        m_app->OnLaunched(prelaunch);
        Frame* frame = RootFrame();
        QVERIFY(frame);
        QVERIFY(!frame->Content());
        QVERIFY(!frame->isVisible());

        m_app->OnLaunched({});
        QCOMPARE(RootFrame(), frame);
        QVERIFY(qobject_cast<MainPage*>(frame->Content()));
        QVERIFY(frame->isVisible());
    }

    void navigationFailureIsFatal_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("message");
        QTest::newRow("no page") << 0
                                 << QStringLiteral("Failed to load Page KelmControl.View.Dial");
        QTest::newRow("unknown type") << 1 << QStringLiteral("Failed to load Page QObject");
    }
    void navigationFailureIsFatal() {
        QFETCH(int, which);
        QFETCH(QString, message);
        LaunchActivatedEventArgs prelaunch;
        prelaunch.PrelaunchActivated = true;
        m_app->OnLaunched(prelaunch);
        const std::type_index type =
            which == 0 ? std::type_index(typeid(View::Dial)) : std::type_index(typeid(QObject));
        // QFAIL returns from the test when Navigate does not throw, so the check after the block
        // is reached only by way of the handler.
        try {
            RootFrame()->Navigate(type);
            QFAIL("navigation did not fail");
        } catch (const std::runtime_error& error) {
            QCOMPARE(QString::fromStdString(error.what()), message);
        }
        QVERIFY(!RootFrame()->Content());
    }

    // A page whose view model cannot be had fails in its constructor, which
    // is not a navigation failure: the launch passes the page's own error on.
    void pageConstructionFailurePropagates() {
        m_viewModel.reset();
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, m_app->OnLaunched({}));
    }

    void suspensionCompletesAtOnce() {
        auto operation = std::make_shared<SuspendingOperation>();
        m_app->Suspending().Raise(m_app.get(), operation);
        // Both are checked straight after Raise, with no event loop in between: the one deferral
        // has been taken and completed inside the handler.
        QCOMPARE(operation->DeferralsTaken(), 1);
        QVERIFY(operation->IsSuspensionAllowed());
    }

    void windowGeometryIsKept() {
        m_app->OnLaunched({});
        RootFrame()->resize(640, 480);
        RootFrame()->close();
        QVERIFY(m_store->Contains(App::keyWindowGeometry));
        // Dropping the content makes the next launch build a new frame, whose 640 by 480 can then
        // come only from what closing the old one stored.
        Window::Current().SetContent(nullptr);

        m_app->OnLaunched({});
        QCOMPARE(RootFrame()->size(), QSize(640, 480));
    }

    // With nothing stored, the first window fits the screen's free area (the
    // offscreen screen is smaller than the usual first size, as a 1600x1000
    // screen at a scale factor of 2 is).
    void theFirstWindowFitsTheScreen() {
        m_app->OnLaunched({});
        const QRect room = RootFrame()->screen()->availableGeometry();
        QVERIFY2(room.width() < 1200 || room.height() < 760, "the screen holds any window");
        QVERIFY(RootFrame()->width() <= room.width());
        QVERIFY(RootFrame()->height() <= room.height());
    }

    void metadataForwardsToTheTypeInformation() {
        IXamlType* page = m_app->GetXamlType(QStringLiteral("KelmControl.MainPage"));
        QVERIFY(page);
        QCOMPARE(m_app->GetXamlType(typeid(MainPage)), page);
        QVERIFY(!m_app->GetXamlType(QStringLiteral("KelmControl.App")));
        QVERIFY(m_app->GetXmlnsDefinitions().empty());
    }
};

QTEST_MAIN(tst_App)
#include "tst_App.moc"
