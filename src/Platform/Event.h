#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace KelmControl::Platform {

using SubscriptionId = std::uint64_t;

namespace EventDetail {

// The handlers running on this thread, innermost first: an unsubscribe from
// inside a handler must not wait for that handler itself.
struct RunningHandler {
    const void* slot;
    const RunningHandler* outer;
};
inline thread_local const RunningHandler* t_running = nullptr;

}  // namespace EventDetail

// An event with a sender and one argument. Subscribing and unsubscribing are
// safe from any thread; handlers run on the thread that raises the event.
// Raising takes a snapshot of the handler list (a shared pointer copy, no
// allocation), so a handler may subscribe or unsubscribe while it runs.
//
// Unsubscribe returns only once no other thread is running the handler: an
// object that unsubscribes in its destructor is never called after it. A
// handler unsubscribing itself (or an outer handler on the same thread) does
// not wait for itself.
template <typename Arg>
class Event {
public:
    using Handler = std::function<void(void* sender, const Arg& arg)>;

    SubscriptionId Subscribe(Handler handler) {
        auto slot = std::make_shared<Slot>();
        slot->handler = std::move(handler);
        std::lock_guard lock(m_mutex);
        auto next = std::make_shared<List>(m_handlers ? *m_handlers : List{});
        slot->id = ++m_lastId;
        const SubscriptionId id = slot->id;
        next->push_back(std::move(slot));
        m_handlers = std::move(next);
        return id;
    }

    void Unsubscribe(SubscriptionId id) {
        std::shared_ptr<Slot> removed;
        std::unique_lock lock(m_mutex);
        if (!m_handlers) return;
        auto next = std::make_shared<List>();
        for (const auto& slot : *m_handlers) {
            if (slot->id == id) {
                removed = slot;
            } else {
                next->push_back(slot);
            }
        }
        if (!removed) return;
        m_handlers = next->empty() ? nullptr : std::move(next);
        removed->removed.store(true);
        const int own = RunningOnThisThread(removed.get());
        m_idle.wait(lock, [&] { return removed->running.load() <= own; });
    }

    bool HasSubscribers() const {
        std::lock_guard lock(m_mutex);
        return m_handlers != nullptr;
    }

    void Raise(void* sender, const Arg& arg) const {
        std::shared_ptr<const List> handlers;
        {
            std::lock_guard lock(m_mutex);
            handlers = m_handlers;
        }
        if (!handlers) return;
        for (const auto& slot : *handlers) Run(*slot, sender, arg);
    }

private:
    struct Slot {
        SubscriptionId id = 0;
        Handler handler;
        // Raises inside the handler now, and whether it was unsubscribed: a
        // raise counts itself in before it looks, an unsubscribe marks the
        // slot before it counts, so one of the two always sees the other.
        std::atomic<int> running{0};
        std::atomic<bool> removed{false};
    };
    using List = std::vector<std::shared_ptr<Slot>>;

    void Run(Slot& slot, void* sender, const Arg& arg) const {
        slot.running.fetch_add(1);
        if (!slot.removed.load()) {
            const EventDetail::RunningHandler frame{&slot, EventDetail::t_running};
            EventDetail::t_running = &frame;
            try {
                slot.handler(sender, arg);
            } catch (...) {
                EventDetail::t_running = frame.outer;
                Leave(slot);
                throw;
            }
            EventDetail::t_running = frame.outer;
        }
        Leave(slot);
    }

    void Leave(Slot& slot) const {
        slot.running.fetch_sub(1);
        // Only an unsubscribe waits, and only for a removed slot.
        if (slot.removed.load()) {
            std::lock_guard lock(m_mutex);
            m_idle.notify_all();
        }
    }

    static int RunningOnThisThread(const Slot* slot) {
        int count = 0;
        for (auto* frame = EventDetail::t_running; frame; frame = frame->outer) {
            if (frame->slot == slot) ++count;
        }
        return count;
    }

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_idle;
    std::shared_ptr<const List> m_handlers;
    SubscriptionId m_lastId = 0;
};

// The argument of events that carry nothing.
struct EventArgs {};

}  // namespace KelmControl::Platform
