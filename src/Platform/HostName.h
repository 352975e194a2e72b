#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace KelmControl::Platform {

// A network host name: an IPv4 address, an IPv6 address or a domain name,
// built from text. Equality compares kind and canonical text.
class HostName {
public:
    enum class Kind { Ipv4, Ipv6, DomainName };

    // Empty when the text is no host name.
    static std::optional<HostName> TryCreate(const QString& text);
    // Throws std::invalid_argument when the text is no host name.
    explicit HostName(const QString& text);
    static HostName FromIpv4(std::uint32_t address);

    // The text the value was built from.
    const QString& RawName() const { return m_raw; }
    // For addresses the normalised address (dotted decimal for IPv4); for names the raw text.
    const QString& DisplayName() const { return m_display; }
    // Normalised form: addresses as for display, names in lower case without a trailing dot.
    const QString& CanonicalName() const { return m_canonical; }
    Kind Type() const { return m_kind; }
    // The address in host order; only meaningful for Kind::Ipv4.
    std::uint32_t Ipv4Address() const { return m_ipv4; }

    bool IsEqual(const HostName& other) const {
        return m_kind == other.m_kind && m_canonical == other.m_canonical;
    }
    friend bool operator==(const HostName& a, const HostName& b) { return a.IsEqual(b); }

private:
    HostName() = default;

    QString m_raw;
    QString m_display;
    QString m_canonical;
    Kind m_kind = Kind::DomainName;
    std::uint32_t m_ipv4 = 0;
};

// Exactly four dotted decimal octets, each 0 to 255 with at most three digits.
std::optional<std::uint32_t> ParseIpv4(const QString& text);
QString FormatIpv4(std::uint32_t address);

}  // namespace KelmControl::Platform
