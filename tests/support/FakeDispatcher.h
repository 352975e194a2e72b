#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "Platform/Dispatcher.h"

namespace KelmControl::Testing {

// The dispatcher of the tests, counting the items posted but not yet run.
// Holding (the default), it keeps what is posted until the test runs it, so
// the queue can be looked at; posting and running allocate nothing up to 64
// items held. Forwarding, it hands every item on to a real dispatcher of the
// thread that makes it, as the UI thread's would run them.
class FakeDispatcher final : public Platform::IDispatcher {
public:
    enum class EMode { Hold, Forward };

    explicit FakeDispatcher(EMode mode = EMode::Hold) {
        if (mode == EMode::Forward) m_inner.emplace();
        m_items.reserve(64);
    }

    void Post(std::function<void()> work) override {
        const int queued = m_queued.fetch_add(1) + 1;
        int seen = m_maxQueued.load();
        while (queued > seen && !m_maxQueued.compare_exchange_weak(seen, queued)) {
        }
        if (m_inner) {
            m_inner->Post([this, work = std::move(work)] {
                m_queued.fetch_sub(1);
                work();
            });
            return;
        }
        std::lock_guard lock(m_mutex);
        m_items.push_back(std::move(work));
    }

    // Held now.
    std::size_t Size() const {
        std::lock_guard lock(m_mutex);
        return m_items.size();
    }
    // The most items ever posted and not yet run at one time.
    int MaxQueued() const { return m_maxQueued.load(); }

    // Runs what is held now; what those items post waits for the next call.
    void RunQueued() {
        for (std::size_t n = Size(); n > 0 && RunFirst(); --n) {
        }
    }
    // Runs until nothing is held, what the items post included.
    void RunAll() {
        while (RunFirst()) {
        }
    }

private:
    bool RunFirst() {
        std::function<void()> item;
        {
            std::lock_guard lock(m_mutex);
            if (m_items.empty()) return false;
            item = std::move(m_items.front());
            m_items.erase(m_items.begin());
        }
        m_queued.fetch_sub(1);
        item();
        return true;
    }

    std::optional<Platform::Dispatcher> m_inner;
    mutable std::mutex m_mutex;
    std::vector<std::function<void()>> m_items;
    std::atomic<int> m_queued{0};
    std::atomic<int> m_maxQueued{0};
};

}  // namespace KelmControl::Testing
