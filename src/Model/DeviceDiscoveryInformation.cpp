/*
 * Builds the record of one discovered unit: the constructor derives the id from address and port,
 * and the vendor and model from the report's attributes. Equality compares the whole record, while
 * the hash uses the id alone.
 */
#include "Model/DeviceDiscoveryInformation.h"

#include <QHash>

namespace KelmControl::Model {

namespace {

// Attribute lookups are case-sensitive, so a key sent as "VID" is not found.
const QString VENDOR_KEY = QStringLiteral("vid");
const QString MAKER_KEY = QStringLiteral("mf");
const QString MODEL_KEY = QStringLiteral("model");

}  // namespace

DeviceDiscoveryInformation::DeviceDiscoveryInformation(QString hostName, QString instanceName,
                                                       QString serviceName,
                                                       Platform::HostName address, QString port,
                                                       AttributeMapPtr attributes)
    : m_hostName(std::move(hostName)),
      m_instanceName(std::move(instanceName)),
      m_serviceName(std::move(serviceName)),
      m_address(std::move(address)),
      m_port(std::move(port)),
      m_attributes(std::move(attributes)) {
    // Reads the members, not the parameters, which have been moved from by now.
    m_id = MakeId(m_address, m_port);
    if (!m_attributes) return;

    // "vid" wins whenever present; "mf" is the older attribute.
    auto vendor = m_attributes->constFind(VENDOR_KEY);
    if (vendor == m_attributes->constEnd()) vendor = m_attributes->constFind(MAKER_KEY);
    // Upper case makes "1a2b" and "1A2B" the same vendor. With neither attribute present the
    // vendor stays absent.
    if (vendor != m_attributes->constEnd()) m_vendorId = vendor->toUpper();

    // Only leading underscores are padding; trailing ones are kept as sent.
    const auto model = m_attributes->constFind(MODEL_KEY);
    if (model != m_attributes->constEnd()) {
        qsizetype first = 0;
        while (first < model->size() && model->at(first) == u'_') ++first;
        // "__abc_" has two leading underscores and becomes "abc_"; a value of underscores alone
        // gives an empty model, not an absent one.
        m_model = model->mid(first);
    }
}

QString DeviceDiscoveryInformation::MakeId(const Platform::HostName& address, const QString& port) {
    return address.DisplayName() + u':' + port;
}

// Two null pointers are equal, one null is not. TimeToLive is left out, so a record's ageing does
// not affect the result.
bool DeviceDiscoveryInformation::Equal(const DeviceDiscoveryInformation* my,
                                       const DeviceDiscoveryInformation* other) {
    if (my == other) return true;
    if (!my || !other) return false;
    return my->m_id == other->m_id && my->m_hostName == other->m_hostName &&
           my->m_instanceName == other->m_instanceName &&
           my->m_serviceName == other->m_serviceName && my->m_address.IsEqual(other->m_address) &&
           my->m_port == other->m_port && my->m_attributes == other->m_attributes;
}

bool DeviceDiscoveryInformation::Equals(const DeviceDiscoveryInformation* other) const {
    if (!other) return false;
    return Equal(this, other);
}

// Equal records share an id and therefore a hash; records that differ only in other fields
// collide, and Equal tells them apart.
std::size_t DeviceDiscoveryInformation::GetHashCode() const { return qHash(m_id); }

}  // namespace KelmControl::Model
