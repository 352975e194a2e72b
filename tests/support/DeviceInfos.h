#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "Model/DeviceDiscoveryInformation.h"
#include "Platform/HostName.h"

namespace KelmControl::Testing {

// A discovery record as a unit announces itself.
inline Model::DeviceInfoPtr MakeDeviceInfo(const QString& address, const QString& port,
                                           const QString& instanceName,
                                           std::optional<QString> model = QStringLiteral("M1"),
                                           const QString& hostName = QStringLiteral("unit.local")) {
    auto attributes = std::make_shared<Model::AttributeMap>();
    attributes->insert(QStringLiteral("vid"), QStringLiteral("V"));
    if (model) attributes->insert(QStringLiteral("model"), *model);
    return std::make_shared<Model::DeviceDiscoveryInformation>(
        hostName, instanceName, QStringLiteral("_netaudio-cmc._udp"), Platform::HostName(address),
        port, std::move(attributes));
}

}  // namespace KelmControl::Testing
