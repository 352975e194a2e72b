#pragma once

#include <memory>

namespace KelmControl {

// The platform's request to suspend the process. Suspension waits while a
// deferral is taken and not completed.
class SuspendingOperation {
public:
    class Deferral {
    public:
        void Complete() {
            if (m_operation && !m_completed) --m_operation->m_pending;
            m_completed = true;
        }

    private:
        friend class SuspendingOperation;
        explicit Deferral(SuspendingOperation* operation) : m_operation(operation) {}
        SuspendingOperation* m_operation;
        bool m_completed = false;
    };

    Deferral GetDeferral() {
        ++m_pending;
        ++m_taken;
        return Deferral(this);
    }
    int DeferralsTaken() const { return m_taken; }
    // True when no deferral holds the suspension back.
    bool IsSuspensionAllowed() const { return m_pending == 0; }

private:
    int m_pending = 0;
    int m_taken = 0;
};

using SuspendingEventArgs = std::shared_ptr<SuspendingOperation>;

}  // namespace KelmControl
