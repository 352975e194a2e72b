#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <optional>
#include <variant>
#include <vector>

namespace KelmControl::Services {

// One OSC 1.0 message: its address, its type tags (without the comma) and
// its arguments (int32 as int, float32 as float, string as QString, others as
// they come).
struct OscMessage {
    QString Path;
    QByteArray Types;
    QVariantList Arguments;

    // The messages of one datagram (a bundle's elements, nested bundles
    // flattened, in order), or why the datagram is not OSC.
    static std::variant<std::vector<OscMessage>, QString> Decode(const QByteArray& datagram);
    // The wire image; arguments typed by Types ('i', 'f', 's').
    QByteArray Encode() const;
    // One bundle ("at once") of the messages' wire images, in order.
    static QByteArray EncodeBundle(const std::vector<OscMessage>& messages);
};

}  // namespace KelmControl::Services
