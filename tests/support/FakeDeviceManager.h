#pragma once

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

#include "Model/IDeviceManager.h"

namespace KelmControl::Testing {

// A manager whose Start and Stop complete at once, or fault when told to.
class FakeDeviceManager final : public Model::IDeviceManager {
public:
    std::optional<QString> startFailure;
    std::optional<QString> stopFailure;

    int StartCount() const { return m_starts; }
    int StopCount() const { return m_stops; }
    int SettingsChangeCount() const { return m_settingsChanges; }
    void RaiseError(const QString& message) { m_error.Raise(this, message); }

    QCoro::Task<Model::DeviceInfoPtr> AddDevice(std::shared_ptr<Model::IManagedDevice>) override {
        co_return Model::DeviceInfoPtr{};
    }
    void RemoveDevice(Model::IManagedDevice*) override {}
    QCoro::Task<> Start() override {
        ++m_starts;
        if (startFailure) throw std::runtime_error(startFailure->toStdString());
        co_return;
    }
    QCoro::Task<> Stop() override {
        ++m_stops;
        if (stopFailure) throw std::runtime_error(stopFailure->toStdString());
        co_return;
    }
    QCoro::Task<> OnMulticastSettingsChanged() override {
        ++m_settingsChanges;
        co_return;
    }
    Platform::Event<QString>& OnError() override { return m_error; }
    Platform::Event<Model::NetworkCondition>& OnCondition() override { return m_condition; }
    Model::TrafficCounters& Counters() override { return m_counters; }
    void RaiseCondition(const QString& key, const QString& text) {
        m_condition.Raise(this, Model::NetworkCondition{key, text});
    }

private:
    Platform::Event<QString> m_error;
    Platform::Event<Model::NetworkCondition> m_condition;
    Model::TrafficCounters m_counters;
    int m_starts = 0;
    int m_stops = 0;
    int m_settingsChanges = 0;
};

}  // namespace KelmControl::Testing
