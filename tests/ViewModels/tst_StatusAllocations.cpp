// Heap allocations on the way of a status: routing and decoding on the
// delivery thread, the panel view model's relay, and its update on the UI
// thread. Every allocation is counted at malloc level (operator new, Qt and
// the C library alike), on the calling thread only.

#include <QCoreApplication>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "KelmPanelViewModelImpl/KelmPanelViewModel.h"
#include "ModelImpl/KelmDevice.h"
#include "Platform/Dispatcher.h"
#include "support/EngineFakes.h"
#include "support/FakeDispatcher.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers bring their own allocator; counting is left to the other builds.
#define KELM_COUNT_ALLOCATIONS 0
#else
// With 1 the allocation functions below are replaced and the tests run; with 0 the allocator stays
// as it is and init() skips them.
#define KELM_COUNT_ALLOCATIONS 1
#endif

namespace {

// One flag and one counter per thread, so work on other threads is not counted and no lock is
// needed. Both have constant initial values, so malloc can read them before any constructor has
// run.
thread_local bool t_counting = false;
thread_local long t_allocations = 0;

}  // namespace

#if KELM_COUNT_ALLOCATIONS
extern "C" {
// The C library's own entry points. The replacements below forward to them, since calling malloc
// from within malloc would recurse without end. The blocks still come from the library's heap, so
// free needs no replacement.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);

void* malloc(std::size_t size) {
    if (t_counting) ++t_allocations;
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    if (t_counting) ++t_allocations;
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) {
    // Each call counts as one allocation, even if the block shrinks or stays where it is.
    if (t_counting) ++t_allocations;
    return __libc_realloc(pointer, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    if (t_counting) ++t_allocations;
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    if (t_counting) ++t_allocations;
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
    if (t_counting) ++t_allocations;
    void* pointer = __libc_memalign(alignment, size);
    // Failure is reported through the return value, and *result keeps its old value.
    if (!pointer) return 12;  // ENOMEM
    *result = pointer;
    return 0;
}
}
#endif

using namespace KelmControl;
using KelmPanelViewModelImpl::KelmPanelViewModel;

namespace {

// Allocations made on this thread while `work` runs.
long AllocationsOf(const std::function<void()>& work) {
    // The caller's lambda is already wrapped in its std::function here, so that allocation is not
    // counted. Calls must not be nested: an inner one would reset the counter and end the outer
    // count.
    t_allocations = 0;
    t_counting = true;
    work();
    t_counting = false;
    return t_allocations;
}

QByteArray StatusDatagram(std::uint32_t meter) {
    QByteArray datagram = QByteArray::fromHex("514D204B656C6D0018000100000000000680211100000080");
    // The meter takes bytes 20 to 22, lowest byte first, matching the byte order set in Deliver:
    // 1000000 is 0x0F4240 and is written as 40 42 0F. Bits above the lowest 24 are dropped, and
    // byte 23 keeps its template value.
    datagram[20] = static_cast<char>(meter & 0xFF);
    datagram[21] = static_cast<char>((meter >> 8) & 0xFF);
    datagram[22] = static_cast<char>((meter >> 16) & 0xFF);
    return datagram;
}

// Open units on the engine's fakes, each datagram made and addressed before
// anything is counted; Deliver hands one to the manager as the transport does.
struct Units {
    explicit Units(int count) {
        for (int i = 0; i < count; ++i) {
            const QString address = QStringLiteral("10.77.1.%1").arg(i + 1);
            rig.discovery.Report(Testing::EngineMakeRecord(address));
            auto device = QCoro::waitFor(ModelImpl::KelmDevice::CreateNew(
                address, address + QStringLiteral(":41161"), &rig.manager));
            // A failed QVERIFY would only leave this constructor and let the test go on with too
            // few units; qFatal ends the run.
            if (!device) qFatal("the unit did not open");
            devices.push_back(device);
            // The host names and the port are built once here, so their strings cost nothing while
            // deliveries are counted. Deliver fills in the reader.
            senders.push_back(
                Model::MessageReceivedArgs{{},
                                           Platform::HostName(QStringLiteral("10.77.0.11")),
                                           Platform::HostName(address),
                                           QStringLiteral("41161")});
        }
    }

    void Deliver(int unit, const QByteArray& datagram) {
        Model::MessageReceivedArgs& args = senders[static_cast<std::size_t>(unit)];
        // A fresh reader starts at the first byte again, whatever the last delivery consumed. It
        // also needs its byte order set anew.
        args.reader = Platform::DataReader(QByteArrayView(datagram));
        args.reader.SetByteOrder(Platform::ByteOrder::LittleEndian);
        // Handling happens within this call, on the calling thread: the tests read the status and
        // the queue size right afterwards, and the thread's counter sees the allocations.
        rig.communicator.OnDatagramReceived().Raise(&rig.communicator, args);
    }

    // Declared before the devices, so it is destroyed after them; they were created with a pointer
    // to its manager. For the same reason a Units object must stay where it was built.
    Testing::EngineRig rig{&ModelImpl::KelmDevice::IsKelmDevice};
    std::vector<std::shared_ptr<ModelImpl::KelmDevice>> devices;
    std::vector<Model::MessageReceivedArgs> senders;
};

// Repetition makes a cost per status plain: one allocation each would give 16 with one unit and
// 1024 with 64.
constexpr int ROUNDS = 16;

}  // namespace

class tst_StatusAllocations : public QObject {
    Q_OBJECT

private slots:
    // Qt calls this before every test function and data row.
    void init() {
        if (!KELM_COUNT_ALLOCATIONS) QSKIP("the sanitizers replace the allocator");
    }

    // Tests the counter itself, because the zeros expected elsewhere would also appear if the
    // replacements were not in use. The two are the malloc call and the operator new behind
    // make_unique; free adds nothing.
    void countsAllocations() {
        const long counted = AllocationsOf([] {
            auto* block = static_cast<char*>(std::malloc(32));
            block[0] = 1;
            std::free(block);
            const auto held = std::make_unique<int>(7);
            QVERIFY(*held == 7);
        });
        QCOMPARE(counted, 2L);
    }

    void steadyStatusesOfInterleavedUnits_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("1 unit") << 1;
        QTest::newRow("2 units") << 2;
        QTest::newRow("64 units") << 64;
    }

    // The same status again and again from every unit, in turn.
    void steadyStatusesOfInterleavedUnits() {
        QFETCH(int, count);
        Units units(count);
        const QByteArray datagram = StatusDatagram(1000000);
        // One uncounted round first, so that whatever a unit allocates for its first status is
        // left out.
        for (int unit = 0; unit < count; ++unit) units.Deliver(unit, datagram);
        const long counted = AllocationsOf([&] {
            for (int round = 0; round < ROUNDS; ++round) {
                // With several units the sender changes on every delivery, so data kept for the
                // last sender alone could not hold the count at zero.
                for (int unit = 0; unit < count; ++unit) units.Deliver(unit, datagram);
            }
        });
        QCOMPARE(counted, 0L);
        // Shows that the datagrams were accepted; rejected ones might allocate nothing as well.
        QVERIFY(units.devices.back()->Status().IsValid());
    }

    // Statuses that change only the meter, to units with panels open whose
    // update is already queued: the relay queues nothing more.
    void meterChangesWithAnUpdateQueued_data() { steadyStatusesOfInterleavedUnits_data(); }

    void meterChangesWithAnUpdateQueued() {
        QFETCH(int, count);
        Units units(count);
        const auto dispatcher = std::make_shared<Testing::FakeDispatcher>();
        std::vector<std::unique_ptr<KelmPanelViewModel>> panels;
        for (const auto& device : units.devices) {
            panels.push_back(std::make_unique<KelmPanelViewModel>(device, dispatcher));
        }
        std::vector<QByteArray> datagrams;
        for (int round = 0; round <= ROUNDS; ++round) datagrams.push_back(StatusDatagram(round));
        for (int unit = 0; unit < count; ++unit) units.Deliver(unit, datagrams[0]);
        QCOMPARE(dispatcher->Size(), std::size_t(count));

        const long counted = AllocationsOf([&] {
            for (int round = 1; round <= ROUNDS; ++round) {
                for (int unit = 0; unit < count; ++unit) {
                    units.Deliver(unit, datagrams[static_cast<std::size_t>(round)]);
                }
            }
        });
        QCOMPARE(counted, 0L);
        QCOMPARE(dispatcher->Size(), std::size_t(count));
        QCOMPARE(units.devices.back()->Status().MeterLevel(), std::uint32_t(ROUNDS));
        for (const auto& panel : panels) panel->DetachDevice();
    }

    // Every status changes the meter and the UI thread keeps up, so each one
    // queues an update with the UI thread's dispatcher and wakes it.
    void meterChangesQueuedWithTheDispatcher_data() { steadyStatusesOfInterleavedUnits_data(); }

    void meterChangesQueuedWithTheDispatcher() {
        QFETCH(int, count);
        Units units(count);
        const auto dispatcher = Platform::Dispatcher::ForCurrentThread();
        std::vector<std::unique_ptr<KelmPanelViewModel>> panels;
        int updates = 0;
        for (const auto& device : units.devices) {
            panels.push_back(std::make_unique<KelmPanelViewModel>(device, dispatcher));
            panels.back()->PropertyChanged().Subscribe(
                [&updates](void*, const Platform::PropertyChangedArgs& args) {
                    // The first status names every part; each one the meter.
                    if (args->PropertyName == ViewModels::PanelProperties::METER) ++updates;
                });
        }
        std::vector<QByteArray> datagrams;
        for (int round = 0; round <= ROUNDS; ++round) datagrams.push_back(StatusDatagram(round));
        for (int unit = 0; unit < count; ++unit) units.Deliver(unit, datagrams[0]);
        QTRY_COMPARE(updates, count);

        long counted = 0;
        for (int round = 1; round <= ROUNDS; ++round) {
            counted += AllocationsOf([&] {
                for (int unit = 0; unit < count; ++unit) {
                    units.Deliver(unit, datagrams[static_cast<std::size_t>(round)]);
                }
            });
            QTRY_COMPARE(updates, count * (round + 1));
        }
        QCOMPARE(counted, 0L);
        for (const auto& panel : panels) panel->DetachDevice();
    }

    // On the UI thread: the queued update of a status that changed only the
    // meter, with a listener that reads what a panel shows.
    void updateOfAMeterChange() {
        Units units(1);
        const auto dispatcher = std::make_shared<Testing::FakeDispatcher>();
        KelmPanelViewModel panel(units.devices[0], dispatcher);
        std::uint64_t shown = 0;
        panel.PropertyChanged().Subscribe([&](void*, const Platform::PropertyChangedArgs& args) {
            if (args->PropertyName != ViewModels::PanelProperties::METER) return;
            shown += panel.MeterLevel() + panel.UnconfirmedFields() +
                     static_cast<std::uint64_t>(panel.InputGainPercent()) +
                     static_cast<std::uint64_t>(panel.InputType()) +
                     static_cast<std::uint64_t>(panel.ProgramButtonMode()) +
                     static_cast<std::uint64_t>(panel.TalkbackButtonMode()) +
                     panel.ManualInputControlEnabled() + panel.ProgramMutesTb() +
                     panel.ProgramState() + panel.TalkbackMutesPgm() + panel.TalkbackState() +
                     panel.FeedbackPotLimited() + panel.CuePotLimited() + panel.IsDeviceAlive() +
                     panel.IsDeviceStatusValid() +
                     static_cast<std::uint64_t>(panel.DeviceInfo().size());
        });
        units.Deliver(0, StatusDatagram(1));
        dispatcher->RunAll();  // the first update, warming up
        const QByteArray second = StatusDatagram(2);
        units.Deliver(0, second);
        QCOMPARE(dispatcher->Size(), std::size_t(1));

        const long counted = AllocationsOf([&] { dispatcher->RunAll(); });
        QCOMPARE(counted, 0L);
        QVERIFY(shown > 0);
        QCOMPARE(panel.MeterLevel(), 2u);
        panel.DetachDevice();
    }
};

// Supplies the QCoreApplication whose event loop QCoro::waitFor and QTRY_COMPARE turn.
QTEST_GUILESS_MAIN(tst_StatusAllocations)
#include "tst_StatusAllocations.moc"
