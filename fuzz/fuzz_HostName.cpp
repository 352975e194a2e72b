// Arbitrary text as a host name: building never fails hard, and the
// canonical text of anything accepted builds an equal value again (the
// settings store keeps that text and reads it back).
#include <QString>
#include <cstddef>
#include <cstdint>

#include "Platform/HostName.h"

using namespace KelmControl::Platform;

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void Exercise(const QString& text) {
    const auto name = HostName::TryCreate(text);
    if (!name) return;
    Check(name->RawName() == text);
    Check(!name->CanonicalName().isEmpty());
    Check(!name->DisplayName().isEmpty());
    Check(name->IsEqual(*name));

    const auto canonical = HostName::TryCreate(name->CanonicalName());
    Check(canonical.has_value());
    Check(canonical->IsEqual(*name));
    Check(canonical->CanonicalName() == name->CanonicalName());

    const auto display = HostName::TryCreate(name->DisplayName());
    Check(display.has_value());
    Check(display->IsEqual(*name));

    if (name->Type() == HostName::Kind::Ipv4) {
        Check(HostName::FromIpv4(name->Ipv4Address()).IsEqual(*name));
        Check(FormatIpv4(name->Ipv4Address()) == name->DisplayName());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* chars = reinterpret_cast<const char*>(data);
    const auto length = static_cast<qsizetype>(size);
    Exercise(QString::fromUtf8(chars, length));
    Exercise(QString::fromLatin1(chars, length));
    return 0;
}
