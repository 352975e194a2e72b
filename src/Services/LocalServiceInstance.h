#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "Platform/DnssdPublisher.h"

namespace KelmControl::Services {

// A DNS-SD instance for one of this machine's own services: "KelmControl
// <what> on <machine>" on a host name of its own ("<machine>-<hostSuffix>")
// with `address`, every label cut to the 63 bytes DNS allows.
Platform::DnssdServiceInstance LocalServiceInstance(const QString& what, const QString& hostSuffix,
                                                   const QString& serviceType, quint16 port,
                                                   const QString& machine, const QString& address,
                                                   QStringList texts = {});

// The first IPv4 address of an interface that is up (running ones first),
// or none when the machine has no such address.
std::optional<QString> FirstLanAddress();

}  // namespace KelmControl::Services
