#pragma once

#include <QString>
#include <atomic>
#include <map>
#include <optional>
#include <stdexcept>

#include "Model/INetworkMonitor.h"
#include "Platform/HostName.h"
#include "DeviceInfos.h"

namespace KelmControl::Testing {

// A monitor whose events the test raises, from any thread.
class FakeNetworkMonitor final : public Model::INetworkMonitor {
public:
    // StartDiscovery throws this text when set, as a refusing DNS-SD back end would.
    std::optional<QString> startFailure;

    int StartCount() const { return m_starts.load(); }
    int StopCount() const { return m_stops.load(); }

    void RaiseAdded(const Model::DeviceInfoPtr& info) { m_added.Raise(this, info); }
    void RaiseUpdated(const Model::DeviceInfoPtr& info) { m_updated.Raise(this, info); }
    void RaiseRemoved(const QString& id) { m_removed.Raise(this, id); }
    bool HasSubscribers() const {
        return m_added.HasSubscribers() || m_updated.HasSubscribers() || m_removed.HasSubscribers();
    }

    void StartDiscovery() override {
        ++m_starts;
        if (startFailure) throw std::runtime_error(startFailure->toStdString());
    }
    void StopDiscovery() override { ++m_stops; }
    void Refresh() override {}
    void SetIsDeviceAlive(Model::DeviceAlivePredicate) override {}
    Platform::Event<Model::DeviceInfoPtr>& OnDeviceAdded() override { return m_added; }
    Platform::Event<Model::DeviceInfoPtr>& OnDeviceUpdated() override { return m_updated; }
    Platform::Event<QString>& OnDeviceRemoved() override { return m_removed; }
    Model::DeviceInfoPtr GetInfoFor(const QString&) const override { return nullptr; }

    // Units added by address: recorded, and listed through the events as the real monitor does.
    std::map<QString, Model::ManualUnitState> manualUnits;
    Model::DeviceInfoPtr AddManualUnit(const Platform::HostName& address, const QString& port,
                                       const QString& name) override {
        auto info =
            MakeDeviceInfo(address.DisplayName(), port,
                           name.isEmpty() ? QStringLiteral("Unit ") + address.DisplayName() : name);
        manualUnits.emplace(info->Id(), Model::ManualUnitState{});
        RaiseAdded(info);
        return info;
    }
    void RemoveManualUnit(const QString& id) override {
        if (manualUnits.erase(id) > 0) RaiseRemoved(id);
    }
    std::optional<Model::ManualUnitState> GetManualUnitState(const QString& id) const override {
        const auto it = manualUnits.find(id);
        if (it == manualUnits.end()) return std::nullopt;
        return it->second;
    }

private:
    Platform::Event<Model::DeviceInfoPtr> m_added;
    Platform::Event<Model::DeviceInfoPtr> m_updated;
    Platform::Event<QString> m_removed;
    std::atomic<int> m_starts{0};
    std::atomic<int> m_stops{0};
};

}  // namespace KelmControl::Testing
