#pragma once

#include <QString>
#include <cstdint>

namespace KelmControl::Platform {

struct PackageVersionNumber {
    std::uint16_t Major = 0;
    std::uint16_t Minor = 0;
    std::uint16_t Build = 0;
    std::uint16_t Revision = 0;
};

// The application's display name and four-part version, from the build.
class PackageIdentity {
public:
    static QString DisplayName();
    static PackageVersionNumber Version();
    // The version as the package carries it ("1.0.0"), for --version.
    static QString VersionText();
};

}  // namespace KelmControl::Platform
