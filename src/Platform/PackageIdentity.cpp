#include "Platform/PackageIdentity.h"

#include "Platform/PackageVersion.h"

namespace KelmControl::Platform {

QString PackageIdentity::DisplayName() { return QString::fromLatin1(PackageVersion::DisplayName); }

PackageVersionNumber PackageIdentity::Version() {
    return {PackageVersion::Major, PackageVersion::Minor, PackageVersion::Build,
            PackageVersion::Revision};
}

QString PackageIdentity::VersionText() { return QString::fromLatin1(PackageVersion::PackageText); }

}  // namespace KelmControl::Platform
