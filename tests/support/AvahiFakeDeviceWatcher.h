#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>

#include "Platform/DeviceWatcher.h"

namespace KelmControl::Testing {

// A device watcher driven by the test: it keeps the status rules of the real
// one (Start refused while running or stopping, Stop refused while stopping)
// and delivers notifications only when the test raises them.
class FakeDeviceWatcher final : public Platform::IDeviceWatcher {
public:
    using WatcherStatus = Platform::DeviceWatcherStatus;

    FakeDeviceWatcher(QString filter, QStringList properties, Platform::DeviceInformationKind kind)
        : Filter(std::move(filter)), Properties(std::move(properties)), Kind(kind) {}

    WatcherStatus Status() const override { return m_status; }

    void Start() override {
        if (m_status == WatcherStatus::Started || m_status == WatcherStatus::EnumerationCompleted ||
            m_status == WatcherStatus::Stopping) {
            throw std::runtime_error("fake watcher: start refused");
        }
        ++StartCalls;
        m_status = WatcherStatus::Started;
    }

    void Stop() override {
        if (m_status == WatcherStatus::Stopping)
            throw std::runtime_error("fake watcher: stop refused");
        ++StopCalls;
        if (m_status == WatcherStatus::Started || m_status == WatcherStatus::EnumerationCompleted) {
            m_status = WatcherStatus::Stopping;
            m_stopRequested = true;
        }
    }

    Platform::Event<Platform::DeviceInformation>& Added() override { return m_added; }
    Platform::Event<Platform::DeviceInformation>& Updated() override { return m_updated; }
    Platform::Event<QString>& Removed() override { return m_removed; }
    Platform::Event<Platform::EventArgs>& EnumerationCompleted() override { return m_completed; }
    Platform::Event<Platform::EventArgs>& Stopped() override { return m_stopped; }

    // Puts the watcher into a status as if the platform had moved it there.
    void SetStatus(WatcherStatus status) { m_status = status; }

    // Completes a stop that Stop() asked for, as the platform would later.
    // Returns false when no stop was asked for.
    bool CompleteStop() {
        if (!m_stopRequested) return false;
        m_stopRequested = false;
        m_status = WatcherStatus::Stopped;
        m_stopped.Raise(this, {});
        return true;
    }

    void RaiseAdded(const Platform::DevicePropertySet& properties, const QString& id = {}) {
        m_added.Raise(this, Platform::DeviceInformation{id, properties});
    }
    void RaiseUpdated(const Platform::DevicePropertySet& properties, const QString& id = {}) {
        m_updated.Raise(this, Platform::DeviceInformation{id, properties});
    }
    void RaiseRemoved(const QString& id) { m_removed.Raise(this, id); }
    void RaiseEnumerationCompleted() {
        m_status = WatcherStatus::EnumerationCompleted;
        m_completed.Raise(this, {});
    }

    const QString Filter;
    const QStringList Properties;
    const Platform::DeviceInformationKind Kind;
    int StartCalls = 0;
    int StopCalls = 0;

private:
    WatcherStatus m_status = WatcherStatus::Created;
    bool m_stopRequested = false;
    Platform::Event<Platform::DeviceInformation> m_added;
    Platform::Event<Platform::DeviceInformation> m_updated;
    Platform::Event<QString> m_removed;
    Platform::Event<Platform::EventArgs> m_completed;
    Platform::Event<Platform::EventArgs> m_stopped;
};

}  // namespace KelmControl::Testing
