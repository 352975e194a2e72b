#include "Platform/Dispatcher.h"

#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

namespace KelmControl::Platform {

namespace {

// The shortest time from the start of one round to the start of the next.
// A quarter of a 60 Hz frame: nobody sees a value that much later, and a
// flow of thousands of posts a second wakes the thread at most 250 times.
constexpr std::int64_t ROUND_SPACING_NS = 4'000'000;

std::int64_t MonotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// Work in the order posted. Grows when full and never shrinks, so posting
// into a queue that has been this long before allocates nothing.
class WorkRing {
public:
    bool Empty() const { return m_count == 0; }
    std::size_t Size() const { return m_count; }

    void Push(std::function<void()> work) {
        if (m_count == m_slots.size()) Grow();
        m_slots[(m_head + m_count) % m_slots.size()] = std::move(work);
        ++m_count;
    }

    std::function<void()> Pop() {
        std::function<void()> work = std::move(m_slots[m_head]);
        m_slots[m_head] = nullptr;
        m_head = (m_head + 1) % m_slots.size();
        --m_count;
        return work;
    }

private:
    void Grow() {
        std::vector<std::function<void()>> bigger(std::max<std::size_t>(16, m_slots.size() * 2));
        for (std::size_t i = 0; i < m_count; ++i) {
            bigger[i] = std::move(m_slots[(m_head + i) % m_slots.size()]);
        }
        m_slots.swap(bigger);
        m_head = 0;
    }

    std::vector<std::function<void()>> m_slots;
    std::size_t m_head = 0;
    std::size_t m_count = 0;
};

}  // namespace

// The owning thread runs the work in rounds, each one what was queued when it
// began. A round is asked for only when none is on its way: at once (the
// eventfd) when the last one began long enough ago, otherwise for its due time
// (the timerfd), so a steady flow neither writes a descriptor nor wakes the
// thread per post.
struct Dispatcher::Queue {
    Queue()
        : wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
          timerFd(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {}
    ~Queue() {
        if (wakeFd >= 0) ::close(wakeFd);
        if (timerFd >= 0) ::close(timerFd);
    }
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    // Outside the mutex: only the one who set roundPending asks, and the
    // descriptors live as long as the queue.
    void AskForRound(std::int64_t dueNs) const {
        if (timerFd < 0 || dueNs <= MonotonicNs()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
            return;
        }
        itimerspec due{};
        due.it_value.tv_sec = static_cast<time_t>(dueNs / 1'000'000'000);
        due.it_value.tv_nsec = static_cast<long>(dueNs % 1'000'000'000);
        ::timerfd_settime(timerFd, TFD_TIMER_ABSTIME, &due, nullptr);
    }

    // On the owning thread, when either descriptor is readable.
    static void Run(const std::shared_ptr<Queue>& queue) {
        std::uint64_t count = 0;
        [[maybe_unused]] ssize_t read = ::read(queue->wakeFd, &count, sizeof count);
        if (queue->timerFd >= 0) read = ::read(queue->timerFd, &count, sizeof count);
        std::size_t budget;
        {
            std::lock_guard lock(queue->mutex);
            if (queue->closed) return;
            budget = queue->items.Size();
            queue->nextRoundNs = MonotonicNs() + ROUND_SPACING_NS;
        }
        for (; budget > 0; --budget) {
            std::function<void()> item;
            {
                std::lock_guard lock(queue->mutex);
                if (queue->closed || queue->items.Empty()) return;
                item = queue->items.Pop();
            }
            item();
        }
        std::int64_t dueNs;
        {
            std::lock_guard lock(queue->mutex);
            if (queue->closed) return;
            if (queue->items.Empty()) {
                queue->roundPending = false;
                return;
            }
            dueNs = queue->nextRoundNs;
        }
        // Posted during the round: the next round, after the other events.
        queue->AskForRound(dueNs);
    }

    std::mutex mutex;
    WorkRing items;              // guarded by mutex
    bool roundPending = false;   // guarded by mutex: a round is asked for, or running
    bool closed = false;         // guarded by mutex: the dispatcher is gone, nothing more runs
    std::int64_t nextRoundNs{};  // guarded by mutex: when the next round may begin
    const int wakeFd;
    const int timerFd;
};

namespace {

// Lives on the owning thread and watches both descriptors. It holds the
// queue, so the descriptors outlive the notifiers.
class DispatchContext final : public QObject {
public:
    template <typename Queue>
    explicit DispatchContext(const std::shared_ptr<Queue>& queue)
        : m_wake(queue->wakeFd, QSocketNotifier::Read) {
        m_wake.setObjectName(QStringLiteral("Dispatcher wake-up"));
        QObject::connect(&m_wake, &QSocketNotifier::activated, this,
                         [queue] { Queue::Run(queue); });
        // Without a timer every round is asked for at once.
        if (queue->timerFd < 0) return;
        m_timer = std::make_unique<QSocketNotifier>(queue->timerFd, QSocketNotifier::Read);
        m_timer->setObjectName(QStringLiteral("Dispatcher round timer"));
        QObject::connect(m_timer.get(), &QSocketNotifier::activated, this,
                         [queue] { Queue::Run(queue); });
    }

private:
    QSocketNotifier m_wake;
    std::unique_ptr<QSocketNotifier> m_timer;
};

}  // namespace

Dispatcher::Dispatcher()
    : m_queue(std::make_shared<Queue>()), m_context(std::make_unique<DispatchContext>(m_queue)) {}

Dispatcher::~Dispatcher() {
    {
        // Work still queued when the dispatcher goes is dropped with it.
        std::lock_guard lock(m_queue->mutex);
        m_queue->closed = true;
    }
    // Later, on its own thread: the last owner may let go on a worker thread,
    // or inside work this dispatcher runs.
    m_context.release()->deleteLater();
}

std::shared_ptr<IDispatcher> Dispatcher::ForCurrentThread() {
    // Read and written on this thread only.
    thread_local std::weak_ptr<Dispatcher> shared;
    if (auto existing = shared.lock()) return existing;
    auto made = std::make_shared<Dispatcher>();
    shared = made;
    return made;
}

void Dispatcher::Post(std::function<void()> work) {
    std::int64_t dueNs;
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->items.Push(std::move(work));
        if (m_queue->roundPending) return;
        m_queue->roundPending = true;
        dueNs = m_queue->nextRoundNs;
    }
    m_queue->AskForRound(dueNs);
}

}  // namespace KelmControl::Platform
