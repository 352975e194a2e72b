// DNS-SD reports from arbitrary bytes, along the path a resolved instance
// takes: Avahi's string list through the property conversion, the instance
// id, EnumDiscovery's record extraction and the network monitor with the
// real compatibility test.
#include <arpa/inet.h>
#include <avahi-common/address.h>
#include <avahi-common/strlst.h>

#include <QStringList>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzEngine.h"
#include "ModelImpl/EnumDiscovery.h"
#include "Platform/AvahiReport.h"
#include "support/AvahiFakeDeviceWatcher.h"

using namespace KelmControl;
using Fuzzing::Check;

namespace {

// The input: a flag byte (bit 0 an address is given, bit 1 avahi-core's list
// order, the rest the interface index), the IPv4 address (4 bytes, network
// order), the port (2 bytes), then fields of one length byte and that many
// bytes: the instance name, a second instance name, the host name, and the
// text items up to the end. A field cut short takes what is left.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    std::uint32_t Number(std::size_t bytes) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            value = (value << 8) | (More() ? m_data[m_at++] : 0);
        return value;
    }
    std::string Field() {
        const std::size_t length = std::min<std::size_t>(Number(1), m_size - m_at);
        std::string field(reinterpret_cast<const char*>(m_data + m_at), length);
        m_at += length;
        return field;
    }
    bool More() const { return m_at < m_size; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

bool IsUnitAddress(std::uint32_t hostOrder) {
    return (hostOrder >> 28) != 0xE && hostOrder != 0 && hostOrder != 0xFFFFFFFFu;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    const std::uint32_t flags = input.Number(1);
    const bool hasAddress = flags & 1;
    const auto order =
        flags & 2 ? Platform::TextListOrder::Reversed : Platform::TextListOrder::WireOrder;
    const int interfaceIndex = static_cast<int>(flags >> 2) - 1;
    const std::uint32_t ipv4 = input.Number(4);
    const auto port = static_cast<std::uint16_t>(input.Number(2));
    const std::string name = input.Field();
    const std::string otherName = input.Field();
    const std::string hostName = input.Field();
    std::vector<std::string> items;
    while (input.More()) items.push_back(input.Field());

    // The ids of two instances are equal exactly when they are the same instance.
    const auto id = Platform::MakeDnssdInstanceId(interfaceIndex, AVAHI_PROTO_INET, name.c_str(),
                                                  "_netaudio-cmc._udp", "local");
    Check(id == Platform::MakeDnssdInstanceId(interfaceIndex, AVAHI_PROTO_INET, otherName.c_str(),
                                              "_netaudio-cmc._udp", "local") ||
          std::string(name.c_str()) != std::string(otherName.c_str()));
    Check(id != Platform::MakeDnssdInstanceId(interfaceIndex + 1, AVAHI_PROTO_INET, name.c_str(),
                                              "_netaudio-cmc._udp", "local"));

    AvahiStringList* text = nullptr;
    for (const std::string& item : items) {
        text = avahi_string_list_add_arbitrary(
            text, reinterpret_cast<const std::uint8_t*>(item.data()), item.size());
    }
    AvahiAddress address{};
    address.proto = AVAHI_PROTO_INET;
    address.data.ipv4.address = htonl(ipv4);
    const Platform::DevicePropertySet properties =
        Platform::MakeDnssdProperties(name.c_str(), "_netaudio-cmc._udp", hostName.c_str(),
                                      hasAddress ? &address : nullptr, port, text, order);
    avahi_string_list_free(text);
    const QStringList attributes =
        properties.value(Platform::DnssdProperty::TextAttributes).toStringList();
    Check(attributes.size() == static_cast<qsizetype>(items.size()));

    Testing::FakeDeviceWatcher* watcher = nullptr;
    ModelImpl::EnumDiscovery discovery([&watcher](const QString& filter, const QStringList& names,
                                                  Platform::DeviceInformationKind kind) {
        auto fake = std::make_unique<Testing::FakeDeviceWatcher>(filter, names, kind);
        watcher = fake.get();
        return fake;
    });
    ModelImpl::NetworkMonitor monitor(discovery, &ModelImpl::KelmDevice::IsKelmDevice);
    Model::DeviceInfoPtr found;
    discovery.OnDeviceFound().Subscribe(
        [&found](void*, const Model::DeviceInfoPtr& record) { found = record; });
    Model::DeviceInfoPtr listed;
    monitor.OnDeviceAdded().Subscribe(
        [&listed](void*, const Model::DeviceInfoPtr& record) { listed = record; });
    discovery.Start();
    watcher->RaiseAdded(properties, id);

    if (!hasAddress || !IsUnitAddress(ipv4)) Check(!found);
    if (found) {
        Check(found->Id() == Platform::FormatIpv4(ipv4) + QStringLiteral(":41161"));
        Check(found->InstanceName() == QString::fromUtf8(name.c_str()));
        for (auto it = found->Attributes()->cbegin(); it != found->Attributes()->cend(); ++it) {
            Check(!it.key().isEmpty() && !it.value().isEmpty());
            Check(attributes.contains(it.key() + u'=' + it.value()));
        }
        Check(static_cast<bool>(listed) == ModelImpl::KelmDevice::IsKelmDevice(*found));
        Check(monitor.GetInfoFor(found->Id()) == listed);
    } else {
        Check(!listed);
    }
    return 0;
}
