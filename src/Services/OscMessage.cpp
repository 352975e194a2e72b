#include "Services/OscMessage.h"

#include <lo/lo_lowlevel.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace KelmControl::Services {

namespace {

// Limits the recursion, whose depth the datagram decides. The outermost bundle has depth 0, so
// four levels are read and a fifth is refused.
constexpr int MAX_BUNDLE_DEPTH = 4;
// The length is given because the tag includes its closing zero byte: seven characters and the
// zero make 8.
const QByteArray BUNDLE_TAG("#bundle\0", 8);

using MessagePtr = std::unique_ptr<std::remove_pointer_t<lo_message>, decltype(&lo_message_free)>;

// OSC aligns arguments to 4 bytes only, so liblo's lo_arg (a union holding
// 8-byte members) is read by copying, never through the union.
template <typename T>
T ArgValue(const lo_arg* arg) {
    // liblo has already put the numbers into the host's byte order, so a plain copy is enough.
    T value;
    std::memcpy(&value, static_cast<const void*>(arg), sizeof value);
    return value;
}

std::optional<QString> DecodeOne(const QByteArray& bytes, std::vector<OscMessage>& out) {
    QByteArray copy = bytes;  // liblo reads the buffer it is given in place
    int result = 0;
    // data() detaches the copy from the caller's bytes, so changes made in place do not reach
    // them.
    MessagePtr message(
        lo_message_deserialise(copy.data(), static_cast<size_t>(copy.size()), &result),
        &lo_message_free);
    if (!message || result != 0) return QStringLiteral("a malformed OSC message");
    // The path is the datagram's first string, which liblo has just checked.
    OscMessage decoded;
    decoded.Path = QString::fromUtf8(copy.constData(), qstrnlen(copy.constData(), copy.size()));
    const char* types = lo_message_get_types(message.get());
    decoded.Types = QByteArray(types ? types : "");
    lo_arg** argv = lo_message_get_argv(message.get());
    for (qsizetype i = 0; i < decoded.Types.size(); ++i) {
        const lo_arg* arg = argv[i];
        switch (decoded.Types[i]) {
            case LO_INT32:
                decoded.Arguments << QVariant(ArgValue<std::int32_t>(arg));
                break;
            case LO_FLOAT:
                decoded.Arguments << QVariant(ArgValue<float>(arg));
                break;
            case LO_DOUBLE:
                decoded.Arguments << QVariant(ArgValue<double>(arg));
                break;
            case LO_INT64:
                // std::int64_t may be long, for which QVariant has no constructor of its own.
                decoded.Arguments << QVariant(static_cast<qlonglong>(ArgValue<std::int64_t>(arg)));
                break;
            case LO_STRING:
            case LO_SYMBOL:
                decoded.Arguments << QVariant(QString::fromUtf8(reinterpret_cast<const char*>(arg)));
                break;
            case LO_TRUE:
                decoded.Arguments << QVariant(true);
                break;
            case LO_FALSE:
                decoded.Arguments << QVariant(false);
                break;
            default:
                // An argument of another type still takes a place, so that Arguments[i] belongs to
                // Types[i].
                decoded.Arguments << QVariant();
                break;
        }
    }
    out.push_back(std::move(decoded));
    return std::nullopt;
}

std::optional<QString> DecodeElement(const QByteArray& bytes, std::vector<OscMessage>& out,
                                     int depth) {
    if (!bytes.startsWith(BUNDLE_TAG)) return DecodeOne(bytes, out);
    if (depth >= MAX_BUNDLE_DEPTH) return QStringLiteral("bundles nested too deep");
    // "#bundle", an 8-byte time tag (taken as "at once"), then sized elements.
    qsizetype at = 16;
    // The tag and the time tag take 8 bytes each. A bundle of exactly 16 bytes is valid and yields
    // no messages.
    if (bytes.size() < at) return QStringLiteral("a truncated bundle");
    while (at < bytes.size()) {
        if (bytes.size() - at < 4) return QStringLiteral("a truncated bundle");
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
        // The size is big-endian: the bytes 0, 0, 1, 4 give 260.
        const quint32 size =
            (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
        at += 4;
        // Checked against what is left before cutting, because mid would quietly return a shorter
        // piece.
        if (size % 4 != 0 || size > static_cast<quint32>(bytes.size() - at)) {
            return QStringLiteral("a bundle element of a bad size");
        }
        if (auto problem = DecodeElement(bytes.mid(at, size), out, depth + 1)) return problem;
        at += size;
    }
    return std::nullopt;
}

}  // namespace

std::variant<std::vector<OscMessage>, QString> OscMessage::Decode(const QByteArray& datagram) {
    std::vector<OscMessage> messages;
    // Messages decoded before the problem are discarded with it, so a datagram counts as a whole
    // or not at all.
    if (auto problem = DecodeElement(datagram, messages, 0)) return *problem;
    return messages;
}

QByteArray OscMessage::Encode() const {
    MessagePtr message(lo_message_new(), &lo_message_free);
    // Stops at the shorter of the two lists, so a tag without an argument is left out.
    for (qsizetype i = 0; i < Types.size() && i < Arguments.size(); ++i) {
        switch (Types[i]) {
            case 'i':
                lo_message_add_int32(message.get(), Arguments[i].toInt());
                break;
            case 'f':
                lo_message_add_float(message.get(), Arguments[i].toFloat());
                break;
            default:
                // Any tag other than 'i' and 'f' is written as a string.
                lo_message_add_string(message.get(), Arguments[i].toString().toUtf8().constData());
                break;
        }
    }
    const QByteArray path = Path.toUtf8();
    size_t size = 0;
    // With no buffer given, liblo allocates one with malloc; it is copied below and must be
    // released with free.
    void* data = lo_message_serialise(message.get(), path.constData(), nullptr, &size);
    if (!data) return {};
    QByteArray bytes(static_cast<const char*>(data), static_cast<qsizetype>(size));
    std::free(data);
    return bytes;
}

QByteArray OscMessage::EncodeBundle(const std::vector<OscMessage>& messages) {
    // "#bundle", the time tag 1 ("immediately"), then each element after its size.
    QByteArray bytes = BUNDLE_TAG + QByteArray(7, '\0') + QByteArray(1, '\1');
    for (const OscMessage& message : messages) {
        const QByteArray element = message.Encode();
        const auto size = static_cast<quint32>(element.size());
        const char sizeBytes[4] = {static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                                   static_cast<char>(size >> 8), static_cast<char>(size)};
        bytes.append(sizeBytes, 4);
        bytes += element;
    }
    return bytes;
}

}  // namespace KelmControl::Services
