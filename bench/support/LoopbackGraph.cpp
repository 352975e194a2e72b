#include "LoopbackGraph.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoroTask>
#include <QHash>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "Common/Defs.h"
#include "Common/Settings.h"
#include "Platform/HostName.h"
#include "Platform/SettingsStore.h"

using namespace KelmControl;

namespace KelmBench {

namespace {

// A key never set gives nullopt. The mutex covers both calls, and Get returns a copy, so no
// reference into the hash outlives the lock.
class MemoryStore final : public Platform::ISettingsStore {
public:
    std::optional<QVariant> Get(const QString& key) const override {
        std::lock_guard lock(m_mutex);
        const auto it = m_values.constFind(key);
        if (it == m_values.constEnd()) return std::nullopt;
        return *it;
    }
    void Set(const QString& key, const QVariant& value) override {
        std::lock_guard lock(m_mutex);
        m_values.insert(key, value);
    }

private:
    mutable std::mutex m_mutex;
    QHash<QString, QVariant> m_values;
};

// The port is chosen before the transport exists: its constructor may read the settings.
std::uint16_t UseFreePort() {
    // The store is replaced first, so the port is written to memory and not to the user's
    // settings.
    UseMemorySettings();
    const std::uint16_t port = FreeUdpPort();
    Common::Settings::SetMulticastPort(QString::number(port));
    return port;
}

}  // namespace

void UseMemorySettings() { Common::Settings::UseStore(std::make_shared<MemoryStore>()); }

// Binds to port 0 so that the kernel picks a number, reads it back and closes the socket, which
// leaves the port for the caller to bind.
std::uint16_t FreeUdpPort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// The transport is given the port; the group only on loopback, so nothing
// leaves the machine (loopback without multicast joins nothing).
LoopbackGraph::LoopbackGraph()
    : m_port(UseFreePort()), m_communicator([this] {
          // The lambda reads m_port, which is declared before the communicator and therefore
          // already set when this runs.
          return Model::MulticastSettings{Platform::HostName(QStringLiteral("239.254.50.123")),
                                          QString::number(m_port),
                                          {QStringLiteral("lo")}};
      }) {
    m_monitor = std::make_unique<ModelImpl::NetworkMonitor>(
        m_discovery, [](const Model::DeviceDiscoveryInformation& info) {
            return ModelImpl::KelmDevice::IsKelmDevice(info);
        });
    m_manager = std::make_unique<ModelImpl::DeviceManager>(*m_monitor, m_communicator);
    // waitFor runs the event loop until the start has finished, so the graph is ready when the
    // constructor returns.
    QCoro::waitFor(m_manager->Start());
}

LoopbackGraph::~LoopbackGraph() {
    for (const auto& device : m_devices) device->Detach();
    m_devices.clear();
    // The main page's view model may have stopped it already.
    if (m_communicator.State().bound) QCoro::waitFor(m_manager->Stop());
}

std::shared_ptr<KelmPanelViewModelImpl::KelmPanelViewModel> LoopbackGraph::Open(
    std::uint32_t address, std::uint16_t port) {
    const auto host = Platform::HostName::FromIpv4(address);
    const QString portText = QString::number(port);
    auto attributes = std::make_shared<Model::AttributeMap>();
    attributes->insert(QStringLiteral("vid"), Common::Defs::QmVendorId);
    attributes->insert(QStringLiteral("model"), Common::Defs::KelmModelId1);
    const QString name = QStringLiteral("Unit ") + host.DisplayName() + QLatin1Char(':') + portText;
    auto record = std::make_shared<Model::DeviceDiscoveryInformation>(
        QStringLiteral("bench-unit.local"), name, QStringLiteral("_netaudio-cmc._udp"), host,
        portText, std::move(attributes));
    // The device is created under the record's own id, so both name the same unit.
    const QString id = record->Id();
    m_discovery.Report(record);
    auto device = QCoro::waitFor(ModelImpl::KelmDevice::CreateNew(name, id, m_manager.get()));
    if (!device) {
        std::fprintf(stderr, "bench: cannot open %s\n", qPrintable(id));
        std::exit(2);
    }
    // The view model starts the connection, as in the application.
    m_devices.push_back(device);
    return std::make_shared<KelmPanelViewModelImpl::KelmPanelViewModel>(device);
}

}  // namespace KelmBench
