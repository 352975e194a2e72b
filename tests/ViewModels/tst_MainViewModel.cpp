#include <QCoreApplication>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QTranslator>
#include <map>
#include <memory>
#include <thread>

#include "Common/Settings.h"
#include "MainViewModelImpl/MainViewModel.h"
#include "support/FakeDeviceManager.h"
#include "support/FakeNetworkMonitor.h"
#include "support/FakePanelViewModel.h"
#include "support/Gate.h"
#include "support/MemorySettingsStore.h"
#include "support/PostedWork.h"

using namespace KelmControl;
using MainViewModelImpl::MainViewModel;
using Platform::CollectionChangedAction;
using ViewModels::DeviceItemPtr;
using ViewModels::PanelViewModelPtr;

namespace {

// Ids are built from this value, but some expectations spell out ":41161" in full, so both have to
// change together.
constexpr auto PORT = "41161";

QString IdOf(const QString& address) { return address + QStringLiteral(":") + QLatin1String(PORT); }

// Runs `work` on a thread of its own, as the monitor's worker threads do,
// then lets the UI thread run what was posted.
template <typename Work>
void OnWorker(Work work) {
    // The join comes before the posted work is run, so everything the worker posted is already
    // queued and a test sees its full effect when this returns.
    std::thread worker(work);
    worker.join();
    Testing::RunPostedWork();
}

// An activated view model with its fakes and a record of what it raised. The handlers and the
// factory capture this, so the object has to stay where it was built; the unique_ptr and the
// declared destructor rule out copying and moving it.
struct Fixture {
    Fixture()
        : viewModel(std::make_unique<MainViewModel>(
              monitor, manager, [this](QString name, QString id) { return Create(name, id); })) {
        viewModel->OnError().Subscribe([this](void*, const QString& message) {
            errors << message;
            errorThreads.insert(QThread::currentThread());
        });
        // Only the kind of change is kept, which is enough to tell a move (Remove, then Add) from
        // an entry left in place.
        viewModel->ItemList().CollectionChanged.Subscribe(
            [this](void*, const ViewModels::DeviceItemList::ChangedArgs& args) {
                itemChanges.push_back(args.Action);
            });
        // Activation comes after the subscriptions, so an error raised while starting is recorded
        // too. Tests that need settings or failures in place before activation must prepare them
        // before this constructor runs.
        viewModel->Activate();
    }

    // Lets creations still waiting at the gate finish while the members they use exist, since this
    // body runs before the members are destroyed.
    ~Fixture() { gate.Open(); }

    // The factory the composition root stands for.
    QCoro::Task<PanelViewModelPtr> Create(QString name, QString id) {
        // Counted before the gate and before a failure, so the number is that of factory calls,
        // not of panels made. The arguments are taken by value because the coroutine may go on
        // after its caller has returned.
        ++creations[id];
        // The flag is read at the time of the call, whereas the failure and the dropped ids below
        // are read after the gate, so a test can still change those while a creation waits.
        if (holdCreations) co_await gate.Wait();
        // The failure is checked before the dropped ids, so a test that wants the null result must
        // have reset creationFailure first.
        if (creationFailure) throw std::runtime_error(creationFailure->toStdString());
        if (dropped.contains(id)) co_return PanelViewModelPtr{};
        auto panel = std::make_shared<Testing::FakePanelViewModel>(id, name);
        // Recorded before it is returned, so a test can examine a panel that the view model then
        // decides not to show.
        made.push_back(panel);
        co_return panel;
    }

    void Report(const QString& address, const QString& name) {
        // The info is built on the test's thread and copied into the lambda, so the worker shares
        // no local with this function.
        const auto info = Testing::MakeDeviceInfo(address, QLatin1String(PORT), name);
        OnWorker([this, info] { monitor.RaiseAdded(info); });
    }

    void Remove(const QString& address) {
        OnWorker([this, address] { monitor.RaiseRemoved(IdOf(address)); });
    }

    // Gives a null pointer when no entry has the id, which the removal tests rely on.
    DeviceItemPtr Entry(const QString& address) const {
        const QString id = IdOf(address);
        return viewModel->ItemList().Find(
            [&id](const DeviceItemPtr& item) { return item->Id() == id; });
    }

    PanelViewModelPtr Panel(const QString& address) const {
        const QString id = IdOf(address);
        return viewModel->PanelList().Find(
            [&id](const PanelViewModelPtr& panel) { return panel->Id() == id; });
    }

    // What the page does when the operator clicks the entry's check box.
    void Tick(const DeviceItemPtr& item, bool ticked) {
        // The order matters: OnDeviceSelection gets only the entry, so the new tick must already
        // be in it when the call is made.
        item->SetSelected(ticked);
        viewModel->OnDeviceSelection(item);
    }

    // Returns the names in list order without sorting them, so comparing the result also checks
    // the order of the entries.
    QStringList Names() const {
        QStringList names;
        for (const auto& item : viewModel->ItemList()) names << item->Name();
        return names;
    }

    // Uses find instead of the map's operator[], which would insert a zero and cannot be used in a
    // const method. An id the factory was not called for gives 0.
    int CreationsOf(const QString& address) const {
        const auto it = creations.find(IdOf(address));
        return it == creations.end() ? 0 : it->second;
    }

    Testing::FakeNetworkMonitor monitor;
    Testing::FakeDeviceManager manager;
    Testing::Gate gate;
    // Set by a test to keep creations pending until gate.Open(). The flag may stay set afterwards,
    // because later creations then pass through the opened gate.
    bool holdCreations = false;
    // When set, the factory throws with this text; the view model is expected to append it to its
    // own message.
    std::optional<QString> creationFailure;
    // Ids, port included, for which the factory returns a null panel, as for a unit that can no
    // longer be found.
    QSet<QString> dropped;
    std::map<QString, int> creations;
    std::vector<std::shared_ptr<Testing::FakePanelViewModel>> made;
    // Declared after the monitor, the manager, the gate and the factory's records, so it is built
    // after them and destroyed before them. Moving it up would leave it holding references to
    // members that are already gone.
    std::unique_ptr<MainViewModel> viewModel;
    QStringList errors;
    // A set, so that however many errors arrive, a comparison with the one current thread shows
    // that none came from elsewhere.
    QSet<QThread*> errorThreads;
    std::vector<CollectionChangedAction> itemChanges;
};

// For the test that ticks no entry and only needs some factory to pass to the constructor.
QCoro::Task<PanelViewModelPtr> NoPanel(QString, QString) { co_return PanelViewModelPtr{}; }

// Records the property names an item raises.
struct PropertyLog {
    // The handler writes through this, so a log must be used where it was constructed. It records
    // from this point on, which is why tests create it just before the step they examine.
    explicit PropertyLog(const DeviceItemPtr& item) {
        item->PropertyChanged().Subscribe([this](void*, const Platform::PropertyChangedArgs& args) {
            names << args->PropertyName;
        });
    }
    QStringList names;
};

}  // namespace

class tst_MainViewModel : public QObject {
    Q_OBJECT

private slots:
    // Code that uses the default QLocale gets the same one on every machine, whatever the system's
    // settings are.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // Runs before every test function and every data row, so units stored by one row are not
    // listed or refused as duplicates in the next.
    void init() { Common::Settings::UseStore(std::make_shared<Testing::MemorySettingsStore>()); }

    void activationStartsManagerThenDiscovery();
    void reportsAddSortedUntickedEntries();
    void sameReportAgainChangesNothing();
    void renameMovesTheEntry();
    void updateIsHandledLikeAddition();
    void concurrentReportsFromTwoThreads();
    void removalKeepsTheOpenPanel();
    void tickOpensOnePanelPerUnit();
    void untickClosesAndDetaches();
    void untickWithoutPanelDoesNothing();
    void closeFromPanelUnticksTheEntry();
    void tickOfDroppedUnitReportsItsName();
    void tickWhileThePortIsHeldSaysSo();
    void selectionDuringPendingCreation_data();
    void selectionDuringPendingCreation();
    void reportDuringPendingCreationKeepsTheTick();
    void deactivateThenActivateKeepsEntriesAndPanels();
    void activationFailuresAreReported_data();
    void activationFailuresAreReported();
    void deactivationFailureIsReported();
    void creationFailureIsReportedAndCanBeRetried();
    void managerErrorsReachTheUiThread();
    void multicastSettingsChangeReachesTheManager();
    void destructionDropsPendingWork();
    void shutdownClosesPanelsAndStopsOnce_data();
    void conditionsReachTheUiThreadWhileActive();
    void messagesShowNamesVisibly_data();
    void messagesShowNamesVisibly();
    void messagesComeInTheInstalledLanguage();
    void shutdownClosesPanelsAndStopsOnce();
    void entryShowsWhenItsOpenUnitDoesNotAnswer();
    void addUnitByAddress_data();
    void addUnitByAddress();
    void unitsAddedByHandAreListedByEveryActivation();
    void removeUnitAddedByHand();
    void notAnsweringUnitAddedByHand();
};

// The counts alone do not prove the order. The "manager" row of activationFailuresAreReported
// does: when the manager fails to start, discovery has 0 starts.
void tst_MainViewModel::activationStartsManagerThenDiscovery() {
    Fixture f;
    QCOMPARE(f.manager.StartCount(), 1);
    QCOMPARE(f.monitor.StartCount(), 1);
    QVERIFY(f.monitor.HasSubscribers());
    QVERIFY(f.errors.isEmpty());
}

void tst_MainViewModel::reportsAddSortedUntickedEntries() {
    Fixture f;
    f.Report("10.77.0.3", "gamma");
    f.Report("10.77.0.1", "alpha");
    f.Report("10.77.0.2", "Beta");
    // Sorted without regard to case. A comparison by character code would put "Beta" first, since
    // 'B' is 66 and 'a' is 97.
    QCOMPARE(f.Names(), (QStringList{"alpha", "Beta", "gamma"}));
    for (const auto& item : f.viewModel->ItemList())
        QCOMPARE(item->Selected(), std::optional(false));
    QCOMPARE(f.Entry("10.77.0.2")->Id(), QStringLiteral("10.77.0.2:41161"));
}

void tst_MainViewModel::sameReportAgainChangesNothing() {
    Fixture f;
    f.Report("10.77.0.1", "Studio A");
    const auto entry = f.Entry("10.77.0.1");
    const PropertyLog log(entry);
    // Drops the Add recorded for the first report, so that only the second report's changes are
    // judged.
    f.itemChanges.clear();
    f.Report("10.77.0.1", "Studio A");
    QCOMPARE(f.Entry("10.77.0.1"), entry);
    QVERIFY(log.names.isEmpty());
    QVERIFY(f.itemChanges.empty());
}

void tst_MainViewModel::renameMovesTheEntry() {
    Fixture f;
    f.Report("10.77.0.1", "alpha");
    f.Report("10.77.0.2", "Beta");
    f.Report("10.77.0.3", "gamma");
    const auto entry = f.Entry("10.77.0.1");
    const PropertyLog log(entry);
    f.itemChanges.clear();
    f.Report("10.77.0.1", "zulu");
    // The entry goes from first to last place, because "zulu" sorts after "gamma".
    QCOMPARE(f.Names(), (QStringList{"Beta", "gamma", "zulu"}));
    // It is the same object at its new place, so whoever holds the entry, along with its tick,
    // stays valid after a rename.
    QCOMPARE(f.Entry("10.77.0.1"), entry);
    QCOMPARE(log.names, QStringList{"Name"});
    // A move is announced as a removal followed by an addition. A listener must not take this
    // Remove to mean that the unit has left.
    QCOMPARE(f.itemChanges,
             (std::vector{CollectionChangedAction::Remove, CollectionChangedAction::Add}));
}

void tst_MainViewModel::updateIsHandledLikeAddition() {
    Fixture f;
    const auto first = Testing::MakeDeviceInfo("10.77.0.1", PORT, "Booth");
    // The id has not been announced before, so an update alone must be able to create an entry.
    OnWorker([&f, first] { f.monitor.RaiseUpdated(first); });
    QCOMPARE(f.Names(), QStringList{"Booth"});
    const auto renamed = Testing::MakeDeviceInfo("10.77.0.1", PORT, "Booth 2");
    OnWorker([&f, renamed] { f.monitor.RaiseUpdated(renamed); });
    QCOMPARE(f.Names(), QStringList{"Booth 2"});
}

void tst_MainViewModel::concurrentReportsFromTwoThreads() {
    Fixture f;
    std::thread one([&f] {
        for (int i = 0; i < 20; ++i)
            f.monitor.RaiseAdded(Testing::MakeDeviceInfo(QStringLiteral("10.77.0.%1").arg(i + 1),
                                                         PORT, QStringLiteral("one %1").arg(i)));
    });
    std::thread two([&f] {
        for (int i = 0; i < 20; ++i)
            f.monitor.RaiseAdded(Testing::MakeDeviceInfo(QStringLiteral("10.77.0.%1").arg(i + 101),
                                                         PORT, QStringLiteral("two %1").arg(i)));
    });
    one.join();
    two.join();
    Testing::RunPostedWork();
    QCOMPARE(f.viewModel->ItemList().Count(), 40);
    QStringList sorted = f.Names();
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        // The expected order uses Culture::Compare, because QString's own operator< compares
        // character codes and may order names differently.
        return Platform::Culture::Compare(a, b) < 0;
    });
    QCOMPARE(f.Names(), sorted);
}

void tst_MainViewModel::removalKeepsTheOpenPanel() {
    Fixture f;
    f.Report("10.77.0.1", "Studio A");
    const auto entry = f.Entry("10.77.0.1");
    f.Tick(entry, true);
    QVERIFY(f.Panel("10.77.0.1"));

    f.Remove("10.77.0.1");
    QVERIFY(!f.Entry("10.77.0.1"));
    // The dropped entry loses its tick although the panel stays open. The tick belongs to the
    // entry, the connection to the panel.
    QCOMPARE(entry->Selected(), std::optional(false));
    QVERIFY(f.Panel("10.77.0.1"));
    QCOMPARE(f.made.front()->DetachCount(), 0);

    // Back again: a new entry, unticked, then ticked by the next report.
    f.Report("10.77.0.1", "Studio A");
    const auto again = f.Entry("10.77.0.1");
    QVERIFY(again && again != entry);
    QCOMPARE(again->Selected(), std::optional(false));
    f.Report("10.77.0.1", "Studio A");
    QCOMPARE(again->Selected(), std::optional(true));

    // A removal of an unknown id changes nothing.
    f.itemChanges.clear();
    f.Remove("10.77.0.99");
    QVERIFY(f.itemChanges.empty());
}

void tst_MainViewModel::tickOpensOnePanelPerUnit() {
    Fixture f;
    f.Report("10.77.0.1", "Studio A");
    f.Report("10.77.0.2", "Booth");
    f.Tick(f.Entry("10.77.0.1"), true);
    f.Tick(f.Entry("10.77.0.2"), true);
    QCOMPARE(f.viewModel->PanelList().Count(), 2);
    // Panels are ordered by name, not by opening: "Booth" was opened second but comes first.
    QCOMPARE(f.viewModel->PanelList()[0]->Name(), QStringLiteral("Booth"));

    // A tick on an entry whose panel is open must not reach the factory again, hence still 1
    // creation and 2 panels.
    f.Tick(f.Entry("10.77.0.1"), true);
    QCOMPARE(f.CreationsOf("10.77.0.1"), 1);
    QCOMPARE(f.viewModel->PanelList().Count(), 2);
    QVERIFY(f.errors.isEmpty());
}

void tst_MainViewModel::untickClosesAndDetaches() {
    Fixture f;
    f.Report("10.77.0.1", "Studio A");
    const auto entry = f.Entry("10.77.0.1");
    f.Tick(entry, true);
    // Held here because the view model lets go of the panel on untick, and the detach count is
    // read after that.
    const auto panel = f.made.front();
    f.Tick(entry, false);
    QCOMPARE(f.viewModel->PanelList().Count(), 0);
    QCOMPARE(panel->DetachCount(), 1);

    // No value counts as unticked too.
    f.Tick(entry, true);
    QCOMPARE(f.viewModel->PanelList().Count(), 1);
    entry->SetSelected(std::nullopt);
    f.viewModel->OnDeviceSelection(entry);
    QCOMPARE(f.viewModel->PanelList().Count(), 0);
    // The second tick made a second panel, so back() is the one just closed; front() was detached
    // earlier.
    QCOMPARE(f.made.back()->DetachCount(), 1);
}

void tst_MainViewModel::untickWithoutPanelDoesNothing() {
    Fixture f;
    f.Report("10.77.0.1", "Studio A");
    const auto entry = f.Entry("10.77.0.1");
    const PropertyLog log(entry);
    f.Tick(entry, false);
    // A null panel is accepted and ignored, with no error raised.
    f.viewModel->RemovePanel(nullptr);
    QVERIFY(log.names.isEmpty());
    QCOMPARE(f.CreationsOf("10.77.0.1"), 0);
    QVERIFY(f.errors.isEmpty());
}

void tst_MainViewModel::closeFromPanelUnticksTheEntry() {
    Fixture f;
    f.Report("10.77.0.1", "Studio A");
    const auto entry = f.Entry("10.77.0.1");
    f.Tick(entry, true);
    // Created after the tick, so the log holds just the one change that closing the panel causes.
    const PropertyLog log(entry);
    const PanelViewModelPtr panel = f.Panel("10.77.0.1");
    f.viewModel->RemovePanel(panel);
    QCOMPARE(entry->Selected(), std::optional(false));
    QCOMPARE(log.names, QStringList{"Selected"});
    QCOMPARE(f.made.front()->DetachCount(), 1);
    QCOMPARE(f.viewModel->PanelList().Count(), 0);
}

// A unit cannot be opened while the listener has no socket: the reason is
// the port, and once the socket is bound the usual message is back.
void tst_MainViewModel::tickWhileThePortIsHeldSaysSo() {
    Fixture f;
    f.Report("10.77.0.1", "Studio A");
    f.dropped.insert(IdOf("10.77.0.1"));
    OnWorker([&f] {
        f.manager.RaiseCondition(QStringLiteral("socket"), QStringLiteral("Address in use"));
    });
    const auto entry = f.Entry("10.77.0.1");
    f.Tick(entry, true);
    QCOMPARE(f.errors.size(), 1);
    QVERIFY2(f.errors.front().contains(QStringLiteral("Address in use")), qPrintable(f.errors.front()));
    QVERIFY2(!f.errors.front().contains(QStringLiteral("was not found")), qPrintable(f.errors.front()));

    OnWorker([&f] { f.manager.RaiseCondition(QStringLiteral("socket"), QString()); });
    f.Tick(entry, false);
    f.Tick(entry, true);
    QCOMPARE(f.errors.back(), QStringLiteral("The device Studio A was not found."));
}

void tst_MainViewModel::tickOfDroppedUnitReportsItsName() {
    Fixture f;
    f.Report("10.77.0.1", "Studio A");
    f.dropped.insert(IdOf("10.77.0.1"));
    const auto entry = f.Entry("10.77.0.1");
    f.Tick(entry, true);
    QCOMPARE(f.errors, QStringList{"The device Studio A was not found."});
    QCOMPARE(f.errorThreads, QSet<QThread*>{QThread::currentThread()});
    QCOMPARE(f.viewModel->PanelList().Count(), 0);
    // The tick is left as the operator set it, although no panel opened; the message is the only
    // sign.
    QCOMPARE(entry->Selected(), std::optional(true));
}

// The rows list the clicks after the first tick, which starts the creation. The last click
// decides: with "untick, tick, untick" the panel is still made once, but it is not shown and is
// detached.
void tst_MainViewModel::selectionDuringPendingCreation_data() {
    QTest::addColumn<QList<bool>>("ticks");  // operator clicks while the creation is pending
    QTest::addColumn<bool>("panelShown");
    QTest::newRow("untick, tick") << QList<bool>{false, true} << true;
    QTest::newRow("tick again") << QList<bool>{true} << true;
    QTest::newRow("untick") << QList<bool>{false} << false;
    QTest::newRow("untick, tick, untick") << QList<bool>{false, true, false} << false;
}

void tst_MainViewModel::selectionDuringPendingCreation() {
    QFETCH(QList<bool>, ticks);
    QFETCH(bool, panelShown);
    Fixture f;
    f.holdCreations = true;
    f.Report("10.77.0.1", "Studio A");
    const auto entry = f.Entry("10.77.0.1");
    f.Tick(entry, true);
    for (const bool ticked : ticks) f.Tick(entry, ticked);
    QCOMPARE(f.viewModel->PanelList().Count(), 0);

    f.gate.Open();
    Testing::RunPostedWork();
    // Clicks made while a creation is pending only change what is wanted at its end. Even "untick,
    // tick" must not call the factory a second time.
    QCOMPARE(f.CreationsOf("10.77.0.1"), 1);
    QCOMPARE(f.made.size(), 1u);
    QCOMPARE(f.viewModel->PanelList().Count(), panelShown ? 1 : 0);
    // A panel nobody wants any more is let go of its connection.
    QCOMPARE(f.made.front()->DetachCount(), panelShown ? 0 : 1);
    QVERIFY(f.errors.isEmpty());

    // Done: the next click acts at once again.
    f.Tick(entry, !panelShown);
    // Both directions are covered: a shown panel is closed (1 to 0), and one that was let go is
    // opened anew (0 to 1). The new creation still awaits the gate, which is open by now.
    QCOMPARE(f.viewModel->PanelList().Count(), panelShown ? 0 : 1);
}

// A repeated report sets the tick by whether a panel is open, as removalKeepsTheOpenPanel shows.
// While a creation is pending there is no panel yet, so it must count as open or the report would
// undo the operator's click.
void tst_MainViewModel::reportDuringPendingCreationKeepsTheTick() {
    Fixture f;
    f.holdCreations = true;
    f.Report("10.77.0.1", "Studio A");
    const auto entry = f.Entry("10.77.0.1");
    f.Tick(entry, true);
    f.Report("10.77.0.1", "Studio A");
    QCOMPARE(entry->Selected(), std::optional(true));
    f.gate.Open();
    Testing::RunPostedWork();
    QVERIFY(f.Panel("10.77.0.1"));
}

void tst_MainViewModel::deactivateThenActivateKeepsEntriesAndPanels() {
    Fixture f;
    f.Report("10.77.0.1", "Studio A");
    f.Report("10.77.0.2", "Booth");
    f.Tick(f.Entry("10.77.0.1"), true);

    f.viewModel->Deactivate();
    QCOMPARE(f.monitor.StopCount(), 1);
    QCOMPARE(f.manager.StopCount(), 1);
    QVERIFY(!f.monitor.HasSubscribers());
    QCOMPARE(f.Names(), (QStringList{"Booth", "Studio A"}));
    QCOMPARE(f.viewModel->PanelList().Count(), 1);

    f.viewModel->Activate();
    QCOMPARE(f.manager.StartCount(), 2);
    QCOMPARE(f.monitor.StartCount(), 2);
    // A rename proves that reports are received again and are matched to the entries kept from
    // before, since the list still has two names.
    f.Report("10.77.0.2", "Announcer");
    QCOMPARE(f.Names(), (QStringList{"Announcer", "Studio A"}));
    QCOMPARE(f.Entry("10.77.0.1")->Selected(), std::optional(true));
    QVERIFY(f.Panel("10.77.0.1"));
    QCOMPARE(f.made.front()->DetachCount(), 0);
}

// The last column counts attempts: a discovery that fails to start has still been started once,
// while a failed manager keeps it from being tried.
void tst_MainViewModel::activationFailuresAreReported_data() {
    QTest::addColumn<bool>("managerFails");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("discoveryStarts");
    QTest::newRow("manager") << true << "Could not start the network connection: port in use" << 0;
    QTest::newRow("discovery") << false
                               << "Could not start the search for units: Daemon not running" << 1;
}

void tst_MainViewModel::activationFailuresAreReported() {
    QFETCH(bool, managerFails);
    QFETCH(QString, expected);
    QFETCH(int, discoveryStarts);
    // Built without the fixture, whose constructor activates at once and leaves no chance to set a
    // failure beforehand.
    Testing::FakeNetworkMonitor monitor;
    Testing::FakeDeviceManager manager;
    if (managerFails) {
        manager.startFailure = QStringLiteral("port in use");
    } else {
        monitor.startFailure = QStringLiteral("Daemon not running");
    }
    MainViewModel viewModel(monitor, manager, NoPanel);
    QStringList errors;
    viewModel.OnError().Subscribe([&errors](void*, const QString& message) { errors << message; });
    viewModel.Activate();
    QCOMPARE(errors, QStringList{expected});
    QCOMPARE(monitor.StartCount(), discoveryStarts);
    // Still usable afterwards.
    viewModel.Deactivate();
    // Deactivation stops the manager even when the earlier activation failed, in both rows.
    QCOMPARE(manager.StopCount(), 1);
}

void tst_MainViewModel::deactivationFailureIsReported() {
    Fixture f;
    f.manager.stopFailure = QStringLiteral("no socket");
    f.viewModel->Deactivate();
    QCOMPARE(f.errors, QStringList{"Could not stop the network connection: no socket"});
    // The monitor is unsubscribed even though stopping the manager failed.
    QVERIFY(!f.monitor.HasSubscribers());
}

void tst_MainViewModel::creationFailureIsReportedAndCanBeRetried() {
    Fixture f;
    f.Report("10.77.0.1", "Studio A");
    const auto entry = f.Entry("10.77.0.1");
    f.creationFailure = QStringLiteral("registration refused");
    f.Tick(entry, true);
    QCOMPARE(f.errors, QStringList{"Could not open the device Studio A: registration refused"});
    QCOMPARE(f.viewModel->PanelList().Count(), 0);

    f.creationFailure.reset();
    // The untick in between stands for the operator's second click, as a failed creation is not
    // repeated by itself. The count of 2 includes the failed call.
    f.Tick(entry, false);
    f.Tick(entry, true);
    QCOMPARE(f.CreationsOf("10.77.0.1"), 2);
    QVERIFY(f.Panel("10.77.0.1"));
}

// The transport's errors last until its socket is bound: they are shown as
// the socket's condition, which the manager ends, not as a message to dismiss.
void tst_MainViewModel::managerErrorsReachTheUiThread() {
    Fixture f;
    QList<std::pair<QString, QString>> conditions;
    QSet<QThread*> threads;
    f.viewModel->OnCondition().Subscribe([&](void*, const Model::NetworkCondition& condition) {
        conditions.append({condition.Key, condition.Text});
        threads.insert(QThread::currentThread());
    });
    OnWorker([&f] {
        // The plain error is expected under the key "socket", and the empty text that follows ends
        // that condition.
        f.manager.RaiseError(QStringLiteral("Can't create a network socket"));
        f.manager.RaiseCondition(QStringLiteral("socket"), QString());
    });
    QCOMPARE(conditions, (QList<std::pair<QString, QString>>{
                             {"socket", "Can't create a network socket"}, {"socket", ""}}));
    QCOMPARE(threads, QSet<QThread*>{QThread::currentThread()});
    QVERIFY(f.errors.isEmpty());

    f.viewModel->Deactivate();
    OnWorker([&f] { f.manager.RaiseError(QStringLiteral("late")); });
    QCOMPARE(conditions.size(), 2);
}

void tst_MainViewModel::multicastSettingsChangeReachesTheManager() {
    Fixture f;
    // The call returns a task, and waitFor keeps the event loop running until it has finished, so
    // the count can be read right after.
    QCoro::waitFor(f.viewModel->OnMulticastSettingsChanged());
    QCOMPARE(f.manager.SettingsChangeCount(), 1);
}

void tst_MainViewModel::destructionDropsPendingWork() {
    Fixture f;
    f.Report("10.77.0.1", "Studio A");
    f.holdCreations = true;
    f.Tick(f.Entry("10.77.0.1"), true);
    // A report posted but not yet run, and a creation still pending.
    std::thread worker(
        [&f] { f.monitor.RaiseAdded(Testing::MakeDeviceInfo("10.77.0.2", PORT, "Booth")); });
    // Joined by hand instead of through OnWorker, which would run the posted report at once; here
    // it must still be queued when the view model goes.
    worker.join();
    f.viewModel.reset();
    QVERIFY(!f.monitor.HasSubscribers());
    Testing::RunPostedWork();
    // The factory resumes after its caller is gone and still makes a panel. That panel must be
    // detached all the same, or its connection would stay open with no owner.
    f.gate.Open();
    QCOMPARE(f.made.size(), 1u);
    QCOMPARE(f.made.front()->DetachCount(), 1);
}

void tst_MainViewModel::shutdownClosesPanelsAndStopsOnce_data() {
    QTest::addColumn<bool>("deactivatedFirst");
    QTest::newRow("while active") << false;
    QTest::newRow("after the page deactivated it") << true;
}

// The end of the run: every connection detached, discovery and the manager
// stopped once, and nothing relayed afterwards.
void tst_MainViewModel::shutdownClosesPanelsAndStopsOnce() {
    QFETCH(bool, deactivatedFirst);
    Fixture f;
    f.Report("10.77.0.1", "Studio A");
    f.Report("10.77.0.2", "Booth");
    f.Tick(f.Entry("10.77.0.1"), true);
    f.Tick(f.Entry("10.77.0.2"), true);
    QCOMPARE(f.viewModel->PanelList().Count(), 2);
    // In this row the monitor and the manager have already been stopped once, so the counts of 1
    // below show that Shutdown does not stop them again.
    if (deactivatedFirst) f.viewModel->Deactivate();

    QCoro::waitFor(f.viewModel->Shutdown());
    QCOMPARE(f.viewModel->PanelList().Count(), 0);
    for (const auto& panel : f.made) QCOMPARE(panel->DetachCount(), 1);
    QCOMPARE(f.monitor.StopCount(), 1);
    QCOMPARE(f.manager.StopCount(), 1);
    QVERIFY(!f.monitor.HasSubscribers());
    OnWorker([&f] { f.manager.RaiseError(QStringLiteral("late")); });
    QVERIFY(f.errors.isEmpty());
}

// Conditions come from any thread, in order, and only while the page is shown.
void tst_MainViewModel::conditionsReachTheUiThreadWhileActive() {
    Fixture f;
    QList<std::pair<QString, QString>> seen;
    QSet<QThread*> threads;
    f.viewModel->OnCondition().Subscribe([&](void*, const Model::NetworkCondition& condition) {
        seen.append({condition.Key, condition.Text});
        threads.insert(QThread::currentThread());
    });
    OnWorker([&f] {
        f.manager.RaiseCondition(QStringLiteral("socket"), QStringLiteral("No socket"));
        f.manager.RaiseCondition(QStringLiteral("silence"), QStringLiteral("Nothing arrives"));
        f.manager.RaiseCondition(QStringLiteral("socket"), QString());
    });
    QCOMPARE(seen, (QList<std::pair<QString, QString>>{
                       {"socket", "No socket"}, {"silence", "Nothing arrives"}, {"socket", ""}}));
    QCOMPARE(threads, QSet<QThread*>{QThread::currentThread()});

    f.viewModel->Deactivate();
    // Runs whatever is still queued first, so that only the late condition could raise the count
    // above 3.
    Testing::RunPostedWork();
    OnWorker([&f] { f.manager.RaiseCondition(QStringLiteral("socket"), QStringLiteral("late")); });
    QCOMPARE(seen.size(), 3);
}

// The expected texts show invisible characters by code point: the right-to-left override becomes
// <U+202E> and the bell character <U+0007>.
void tst_MainViewModel::messagesShowNamesVisibly_data() {
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("expected");
    QTest::newRow("not found") << false
                               << QStringLiteral(
                                      "The device Studio <U+202E>A<U+0007> was not found.");
    QTest::newRow("could not open")
        << true << QStringLiteral("Could not open the device Studio <U+202E>A<U+0007>: %1 refused");
}

// A name from the network cannot disguise itself in a message, and the
// failure's text is taken as it is (no placeholder in it is filled).
void tst_MainViewModel::messagesShowNamesVisibly() {
    QFETCH(bool, fails);
    QFETCH(QString, expected);
    Fixture f;
    f.Report("10.77.0.1", QString::fromUtf8("Studio \u202EA\a"));
    if (fails) {
        // Chained QString::arg calls would treat this %1 as a place to fill, so it has to come out
        // unchanged.
        f.creationFailure = QStringLiteral("%1 refused");
    } else {
        f.dropped.insert(IdOf("10.77.0.1"));
    }
    f.Tick(f.Entry("10.77.0.1"), true);
    QCOMPARE(f.errors, QStringList{expected});
}

void tst_MainViewModel::entryShowsWhenItsOpenUnitDoesNotAnswer() {
    Fixture f;
    f.Report("10.77.0.1", "Studio A");
    const auto entry = f.Entry("10.77.0.1");
    QVERIFY(!entry->NotAnswering());
    f.Tick(entry, true);
    QCOMPARE(f.made.size(), 1u);
    const auto panel = f.made.front();
    QVERIFY(!entry->NotAnswering());

    PropertyLog log(entry);
    panel->Values.IsDeviceAlive = false;
    // Only a liveness notification says so, not one of the other parts.
    for (const char* part : {"info", "meter", "buttons", "settings", "confirmation"}) {
        panel->Notify(QLatin1String(part));
        QVERIFY2(!entry->NotAnswering(), part);
    }
    panel->Notify(QStringLiteral("alive"));
    QVERIFY(entry->NotAnswering());
    QCOMPARE(log.names, QStringList{"NotAnswering"});

    // An entry dropped and reported again while the unit is silent shows it at once.
    f.Remove("10.77.0.1");
    f.Report("10.77.0.1", "Studio A");
    const auto again = f.Entry("10.77.0.1");
    QVERIFY(again && again != entry);
    QVERIFY(again->NotAnswering());

    panel->Values.IsDeviceAlive = true;
    panel->Notify(QStringLiteral("alive"));
    QVERIFY(!again->NotAnswering());
    // "Everything may have changed" includes liveness.
    panel->Values.IsDeviceAlive = false;
    panel->Notify();
    QVERIFY(again->NotAnswering());

    // Closed, the panel is no longer followed and the entry is plain again.
    f.Tick(again, false);
    QVERIFY(!again->NotAnswering());
    QVERIFY(!panel->HasListeners());
}

void tst_MainViewModel::addUnitByAddress_data() {
    using ViewModels::EAddUnitResult;
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("listedAs");  // empty: not listed
    QTest::newRow("with a name") << "10.77.0.9"
                                 << "Booth C" << int(EAddUnitResult::Added) << "Booth C";
    QTest::newRow("without a name") << " 10.77.0.9 "
                                    << "  " << int(EAddUnitResult::Added) << "Unit 10.77.0.9";
    QTest::newRow("loopback") << "127.0.0.1"
                              << "" << int(EAddUnitResult::Added) << "Unit 127.0.0.1";
    // Host names are refused rather than looked up; only a complete dotted IPv4 address is taken.
    QTest::newRow("domain name") << "kelm.local"
                                 << "" << int(EAddUnitResult::NotAnAddress) << "";
    QTest::newRow("three octets") << "10.77.0"
                                  << "" << int(EAddUnitResult::NotAnAddress) << "";
    QTest::newRow("octet too big") << "10.77.0.256"
                                   << "" << int(EAddUnitResult::NotAnAddress) << "";
    // This row and the next two are well-formed IPv4 addresses that cannot belong to a single
    // unit, so they get a result of their own.
    QTest::newRow("multicast") << "239.254.50.123"
                               << "" << int(EAddUnitResult::NotAUnitAddress) << "";
    QTest::newRow("broadcast") << "255.255.255.255"
                               << "" << int(EAddUnitResult::NotAUnitAddress) << "";
    QTest::newRow("any") << "0.0.0.0"
                         << "" << int(EAddUnitResult::NotAUnitAddress) << "";
}

void tst_MainViewModel::addUnitByAddress() {
    QFETCH(QString, address);
    QFETCH(QString, name);
    QFETCH(int, result);
    QFETCH(QString, listedAs);
    Fixture f;
    QCOMPARE(int(f.viewModel->AddUnitByAddress(address, name)), result);
    // The entry is listed through posted work, so the list is looked at only after this.
    Testing::RunPostedWork();
    if (listedAs.isEmpty()) {
        QCOMPARE(f.viewModel->ItemList().Count(), 0);
        // A refused address must not be stored either, or it would come back at the next
        // activation.
        QVERIFY(Common::Settings::ManualUnits().empty());
        return;
    }
    QCOMPARE(f.Names(), QStringList{listedAs});
    const auto entry = f.viewModel->ItemList().At(0);
    QCOMPARE(entry->Id(), address.trimmed() + QStringLiteral(":41161"));
    QVERIFY(entry->AddedByHand());
    QVERIFY(!entry->NotAnswering());
    QCOMPARE(Common::Settings::ManualUnits().size(), 1u);
    QCOMPARE(Common::Settings::ManualUnits().front().address.DisplayName(), address.trimmed());
    // The same address again is refused and lists nothing more.
    QCOMPARE(f.viewModel->AddUnitByAddress(address, QStringLiteral("Other")),
             ViewModels::EAddUnitResult::AlreadyAdded);
    Testing::RunPostedWork();
    QCOMPARE(f.viewModel->ItemList().Count(), 1);
    QCOMPARE(Common::Settings::ManualUnits().size(), 1u);
}

void tst_MainViewModel::unitsAddedByHandAreListedByEveryActivation() {
    // Stored before the fixture is built, because its constructor activates the view model, and
    // activation is what lists these units.
    Common::Settings::SetManualUnits(
        {{Platform::HostName(QStringLiteral("10.77.0.9")), QStringLiteral("Booth C")},
         {Platform::HostName(QStringLiteral("10.77.0.8")), {}}});
    Fixture f;
    Testing::RunPostedWork();
    QCOMPARE(f.Names(), (QStringList{"Booth C", "Unit 10.77.0.8"}));
    // The stored units are handed to the monitor as well.
    QCOMPARE(f.monitor.manualUnits.size(), 2u);
    // Discovery reporting the same id merges into the one entry.
    f.Report("10.77.0.9", "Booth C (DNS-SD)");
    // The reported name replaces the one typed in, while the mark for a unit added by hand stays.
    QCOMPARE(f.Names(), (QStringList{"Booth C (DNS-SD)", "Unit 10.77.0.8"}));
    QVERIFY(f.Entry("10.77.0.9")->AddedByHand());
}

void tst_MainViewModel::removeUnitAddedByHand() {
    Fixture f;
    f.viewModel->AddUnitByAddress(QStringLiteral("10.77.0.9"), QStringLiteral("Booth C"));
    f.viewModel->AddUnitByAddress(QStringLiteral("10.77.0.8"), QString());
    Testing::RunPostedWork();
    const auto entry = f.Entry("10.77.0.9");
    f.Tick(entry, true);
    QVERIFY(f.Panel("10.77.0.9"));

    f.viewModel->RemoveUnitAddedByHand(entry);
    Testing::RunPostedWork();
    QVERIFY(!f.Entry("10.77.0.9"));
    QCOMPARE(Common::Settings::ManualUnits().size(), 1u);
    QCOMPARE(Common::Settings::ManualUnits().front().address.DisplayName(),
             QStringLiteral("10.77.0.8"));
    // Its panel goes with it, detached from the unit.
    QVERIFY(!f.Panel("10.77.0.9"));
    QCOMPARE(f.made.front()->DetachCount(), 1);
}

void tst_MainViewModel::notAnsweringUnitAddedByHand() {
    Fixture f;
    f.viewModel->AddUnitByAddress(QStringLiteral("10.77.0.9"), QStringLiteral("Booth C"));
    Testing::RunPostedWork();
    const auto entry = f.Entry("10.77.0.9");
    // The fake monitor keeps its manual units by this same id, port included.
    const QString id = entry->Id();
    // What the prober found, announced by the monitor as an update.
    f.monitor.manualUnits[id].notAnswering = true;
    f.Report("10.77.0.9", "Booth C");
    QVERIFY(entry->NotAnswering());

    // Once its panel is open, the connection's liveness is what counts.
    f.Tick(entry, true);
    // The prober's finding is still "not answering" here, but the open panel reports its unit as
    // alive, and that wins.
    QVERIFY(!entry->NotAnswering());
    f.made.front()->Values.IsDeviceAlive = false;
    f.made.front()->Notify();
    QVERIFY(entry->NotAnswering());
    f.monitor.manualUnits[id].notAnswering = false;
    f.Report("10.77.0.9", "Booth C");
    // It works the other way too: the prober now finds the unit answering, yet the panel's
    // connection is silent and decides.
    QVERIFY(entry->NotAnswering());
    // Closed, the prober's finding shows again.
    f.Tick(entry, false);
    QVERIFY(!entry->NotAnswering());
}

namespace {

// Wraps the string table's texts, so that a translated message shows as such.
class WrappingTranslator : public QTranslator {
public:
    // A QTranslator with no catalogue loaded reports itself empty; this one does have texts to
    // offer, so it must say otherwise.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override {
        // A null string means "no translation here", so texts of other contexts keep their source
        // wording.
        if (qstrcmp(context, "Strings") != 0) return {};
        return QStringLiteral("[!") + QString::fromUtf8(source) + QStringLiteral("!]");
    }
};

}  // namespace

// The message is translated as a whole and then filled in; the one text that
// must stay exactly as it is in English does.
void tst_MainViewModel::messagesComeInTheInstalledLanguage() {
    WrappingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    Fixture f;
    // The name and the failure text carry placeholders of their own. Filling the message one value
    // after another could replace the {1} in the name; both must come out as they went in.
    f.Report("10.77.0.1", "Studio {1}");
    f.Report("10.77.0.2", "Booth");
    f.creationFailure = QStringLiteral("{0} refused");
    f.Tick(f.Entry("10.77.0.1"), true);
    // Has to be cleared before the second tick, because the factory throws before it looks at the
    // dropped ids.
    f.creationFailure.reset();
    f.dropped.insert(IdOf("10.77.0.2"));
    f.Tick(f.Entry("10.77.0.2"), true);
    // Taken out before the comparison, since a failing QCOMPARE returns from the function and
    // skips what follows.
    QCoreApplication::removeTranslator(&translator);
    // The brackets enclose the filled-in message, which shows that the text was translated first
    // and the values put in afterwards. The second message has none, because it stays in English.
    QCOMPARE(f.errors, (QStringList{"[!Could not open the device Studio {1}: {0} refused!]",
                                    "The device Booth was not found."}));
}

// Sets up a QCoreApplication without a GUI, which is enough for posted work and translators. The
// moc output is included below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_MainViewModel)
#include "tst_MainViewModel.moc"
