// Discovery records built from arbitrary DNS-SD texts: construction never
// fails, and the record's derived fields and equality keep their rules.
#include <fuzzer/FuzzedDataProvider.h>

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Model/DeviceDiscoveryInformation.h"
#include "Platform/HostName.h"

using namespace KelmControl;
using KelmControl::Model::AttributeMap;
using KelmControl::Model::DeviceDiscoveryInformation;

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

QString Text(FuzzedDataProvider& input) {
    const std::string bytes = input.ConsumeRandomLengthString(64);
    // Invalid UTF-8 turns into replacement characters instead of failing, and the explicit length
    // keeps embedded zero bytes.
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const QString hostName = Text(input);
    const QString instanceName = Text(input);
    const QString serviceName = Text(input);
    const QString addressText = Text(input);
    const QString port = Text(input);

    auto attributes = std::make_shared<AttributeMap>();
    const int count = input.ConsumeIntegralInRange(0, 8);
    for (int i = 0; i < count; ++i) {
        // Bias keys toward the ones the record reads.
        static const char* const KNOWN[] = {"vid", "mf", "model", "VID", "Model"};
        // Keys are matched by exact case, so VID and Model count as other keys and must not set
        // the vendor or model.
        QString key = input.ConsumeBool()
                          ? QString::fromLatin1(KNOWN[input.ConsumeIntegralInRange(0, 4)])
                          : Text(input);
        attributes->insert(key, Text(input));
    }

    // Text that is no host name falls back to four input bytes as an IPv4 address, so every input
    // reaches the constructor.
    const auto parsed = Platform::HostName::TryCreate(addressText);
    const Platform::HostName address =
        parsed ? *parsed : Platform::HostName::FromIpv4(input.ConsumeIntegral<std::uint32_t>());

    const DeviceDiscoveryInformation record(hostName, instanceName, serviceName, address, port,
                                            attributes);
    Check(record.Id() == DeviceDiscoveryInformation::MakeId(address, port));
    Check(record.Id() == address.DisplayName() + u':' + port);
    Check(record.TimeToLive() == DeviceDiscoveryInformation::MaxTimeToLive);

    const auto vid = attributes->constFind(QStringLiteral("vid"));
    const auto mf = attributes->constFind(QStringLiteral("mf"));
    // vid wins over mf whenever the key exists, even with an empty value, and letters come out in
    // upper case: 4d6b becomes 4D6B.
    if (vid != attributes->constEnd()) {
        Check(record.VendorId() == vid->toUpper());
    } else if (mf != attributes->constEnd()) {
        Check(record.VendorId() == mf->toUpper());
    } else {
        Check(!record.VendorId().has_value());
    }
    const auto model = attributes->constFind(QStringLiteral("model"));
    Check(record.Model().has_value() == (model != attributes->constEnd()));
    if (record.Model()) {
        // Leading underscores must be gone while the rest stays a tail of the attribute: for __20,
        // 20 passes and _20 does not.
        Check(!record.Model()->startsWith(u'_'));
        Check(model->endsWith(*record.Model()));
    }

    Check(DeviceDiscoveryInformation::Equal(&record, &record));
    const DeviceDiscoveryInformation shared(hostName, instanceName, serviceName, address, port,
                                            attributes);
    // Equal because both records hold the same attribute map object.
    Check(record.Equals(&shared));
    Check(record.GetHashCode() == shared.GetHashCode());
    const DeviceDiscoveryInformation copied(hostName, instanceName, serviceName, address, port,
                                            std::make_shared<AttributeMap>(*attributes));
    // The same entries in a separate map make the records unequal, as the maps compare by
    // identity. The hash must not depend on that, and unequal records may share one.
    Check(!record.Equals(&copied));
    Check(record.GetHashCode() == copied.GetHashCode());
    return 0;
}
