#include "Platform/Dispatcher.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

namespace KelmControl::Platform {

namespace {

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

struct Dispatcher::Queue {
    Queue() : fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~Queue() {
        if (fd >= 0) ::close(fd);
    }
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    void Wake() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
    }

    // On the owning thread: runs the work that was queued when it woke, so
    // other events get their turn between rounds.
    static void Run(const std::shared_ptr<Queue>& queue) {
        std::uint64_t wakes = 0;
        [[maybe_unused]] const ssize_t read = ::read(queue->fd, &wakes, sizeof wakes);
        std::size_t budget;
        {
            std::lock_guard lock(queue->mutex);
            if (queue->closed) return;
            budget = queue->items.Size();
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
        std::lock_guard lock(queue->mutex);
        if (queue->closed) return;
        if (queue->items.Empty()) {
            queue->wakePending = false;
        } else {
            queue->Wake();  // the next round
        }
    }

    std::mutex mutex;
    WorkRing items;            // guarded by mutex
    bool wakePending = false;  // guarded by mutex: a wake-up is on its way or being handled
    bool closed = false;       // guarded by mutex: the dispatcher is gone, nothing more runs
    const int fd;
};

namespace {

// Lives on the owning thread and watches the eventfd. It holds the queue, so
// the descriptor outlives the notifier.
class DispatchContext final : public QObject {
public:
    template <typename Queue>
    explicit DispatchContext(const std::shared_ptr<Queue>& queue)
        : m_notifier(queue->fd, QSocketNotifier::Read) {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, this,
                         [queue] { Queue::Run(queue); });
    }

private:
    QSocketNotifier m_notifier;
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
    return std::make_shared<Dispatcher>();
}

void Dispatcher::Post(std::function<void()> work) {
    std::lock_guard lock(m_queue->mutex);
    m_queue->items.Push(std::move(work));
    if (m_queue->wakePending) return;
    m_queue->wakePending = true;
    m_queue->Wake();
}

}  // namespace KelmControl::Platform
