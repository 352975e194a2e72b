#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace KelmControl::Platform {

using SubscriptionId = std::uint64_t;

// An event with a sender and one argument. Subscribing and unsubscribing are
// safe from any thread; handlers run on the thread that raises the event.
// Raising takes a snapshot of the handler list (a shared pointer copy, no
// allocation), so a handler may subscribe or unsubscribe while it runs.
template <typename Arg>
class Event {
public:
    using Handler = std::function<void(void* sender, const Arg& arg)>;

    SubscriptionId Subscribe(Handler handler) {
        std::lock_guard lock(m_mutex);
        auto next = std::make_shared<List>(m_handlers ? *m_handlers : List{});
        const SubscriptionId id = ++m_lastId;
        next->push_back({id, std::move(handler)});
        m_handlers = std::move(next);
        return id;
    }

    void Unsubscribe(SubscriptionId id) {
        std::lock_guard lock(m_mutex);
        if (!m_handlers) return;
        auto next = std::make_shared<List>();
        for (const auto& entry : *m_handlers) {
            if (entry.id != id) next->push_back(entry);
        }
        m_handlers = next->empty() ? nullptr : std::move(next);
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
        for (const auto& entry : *handlers) entry.handler(sender, arg);
    }

private:
    struct Entry {
        SubscriptionId id;
        Handler handler;
    };
    using List = std::vector<Entry>;

    mutable std::mutex m_mutex;
    std::shared_ptr<const List> m_handlers;
    SubscriptionId m_lastId = 0;
};

// The argument of events that carry nothing.
struct EventArgs {};

}  // namespace KelmControl::Platform
