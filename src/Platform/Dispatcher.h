#pragma once

#include <functional>
#include <memory>

class QObject;

namespace KelmControl::Platform {

// Posts work to one thread's event loop without waiting; items run one at a
// time, in the order posted. Posting is safe from any thread.
class IDispatcher {
public:
    virtual ~IDispatcher() = default;
    virtual void Post(std::function<void()> work) = 0;
};

// A dispatcher for the event loop of the thread that creates it (the UI
// thread, for the view models). Destroy it on that thread.
class Dispatcher final : public IDispatcher {
public:
    Dispatcher();
    ~Dispatcher() override;
    static std::shared_ptr<IDispatcher> ForCurrentThread();

    void Post(std::function<void()> work) override;

private:
    std::unique_ptr<QObject> m_context;
};

}  // namespace KelmControl::Platform
