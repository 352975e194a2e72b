/*
 * Sorts a host text into IPv4 address, IPv6 address or domain name and gives it a raw, a display
 * and a canonical form. TryCreate tests the kinds in that order, since a dotted number would also
 * pass the label rules of a domain name. The constructor wraps it and throws where TryCreate
 * returns nothing, while FromIpv4 starts from a number and cannot fail.
 */
#include "Platform/HostName.h"

#include <QHostAddress>
#include <QStringList>
#include <stdexcept>

namespace KelmControl::Platform {

namespace {

bool IsValidLabel(QStringView label) {
    if (label.isEmpty() || label.size() > 63) return false;
    if (label.front() == u'-' || label.back() == u'-') return false;
    for (const QChar c : label) {
        // Underscores pass as well, as in "_udp". Letters outside ASCII are refused, so an
        // international name must come in its "xn--" form.
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                        (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
        if (!ok) return false;
    }
    return true;
}

bool IsValidDomainName(const QString& text) {
    QStringView name(text);
    // One closing dot, the DNS root, is allowed: "unit-7.local." passes, but "unit-7.." leaves an
    // empty label and fails, and "." leaves nothing.
    if (name.endsWith(u'.')) name.chop(1);
    if (name.isEmpty() || name.size() > 253) return false;
    for (const auto label : name.split(u'.')) {
        if (!IsValidLabel(label)) return false;
    }
    return true;
}

}  // namespace

std::optional<std::uint32_t> ParseIpv4(const QString& text) {
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4) return std::nullopt;
    std::uint32_t address = 0;
    for (const QString& part : parts) {
        // Three digits at most also keep the value from overflowing. Leading zeros are read as
        // decimal, so "010" is 10.
        if (part.isEmpty() || part.size() > 3) return std::nullopt;
        unsigned value = 0;
        for (const QChar c : part) {
            // Compared with ASCII digits because QChar::isDigit accepts those of other scripts
            // too.
            if (c < u'0' || c > u'9') return std::nullopt;
            value = value * 10 + static_cast<unsigned>(c.unicode() - u'0');
        }
        if (value > 255) return std::nullopt;
        address = (address << 8) | value;
    }
    return address;
}

QString FormatIpv4(std::uint32_t address) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg((address >> 24) & 0xFF)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

std::optional<HostName> HostName::TryCreate(const QString& text) {
    HostName name;
    name.m_raw = text;
    if (const auto ipv4 = ParseIpv4(text)) {
        name.m_kind = Kind::Ipv4;
        name.m_ipv4 = *ipv4;
        name.m_display = FormatIpv4(*ipv4);
        name.m_canonical = name.m_display;
        return name;
    }
    // A domain name cannot contain a colon, so such text is an IPv6 address or nothing.
    if (text.contains(u':')) {
        QHostAddress address;
        if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv6Protocol) {
            return std::nullopt;
        }
        name.m_kind = Kind::Ipv6;
        // Qt's own spelling makes equal addresses compare equal: "FE80:0:0:0:0:0:0:1" becomes
        // "fe80::1".
        name.m_display = address.toString();
        name.m_canonical = name.m_display;
        return name;
    }
    // All-numeric dotted text that is not a full address is no domain name either.
    bool numeric = !text.isEmpty();
    for (const QChar c : text) numeric = numeric && (c.isDigit() || c == u'.');
    if (numeric || !IsValidDomainName(text)) return std::nullopt;
    name.m_kind = Kind::DomainName;
    name.m_display = text;
    // Lower case without the closing dot, so "Unit-7.Local." and "unit-7.local" share one
    // canonical form, while the display form keeps the text as given.
    QString canonical = text.toLower();
    if (canonical.endsWith(u'.')) canonical.chop(1);
    name.m_canonical = canonical;
    return name;
}

HostName::HostName(const QString& text) {
    auto parsed = TryCreate(text);
    if (!parsed) throw std::invalid_argument("Not a host name: " + text.toStdString());
    *this = std::move(*parsed);
}

HostName HostName::FromIpv4(std::uint32_t address) {
    HostName name;
    name.m_kind = Kind::Ipv4;
    name.m_ipv4 = address;
    name.m_display = FormatIpv4(address);
    // With no input text to keep, the raw form is the formatted address.
    name.m_raw = name.m_display;
    name.m_canonical = name.m_display;
    return name;
}

}  // namespace KelmControl::Platform
