#include "Services/OscArguments.h"

#include <cmath>

namespace KelmControl::Services::OscArguments {

namespace {

char OnlyType(const OscMessage& message) {
    return message.Types.size() == 1 && message.Arguments.size() == 1 ? message.Types[0] : '\0';
}

}  // namespace

std::optional<bool> Switch(const OscMessage& message) {
    switch (OnlyType(message)) {
        case 'i':
        case 'h': {
            const qlonglong value = message.Arguments[0].toLongLong();
            if (value == 0 || value == 1) return value == 1;
            return std::nullopt;
        }
        case 'f':
        case 'd': {
            const double value = message.Arguments[0].toDouble();
            if (!std::isfinite(value)) return std::nullopt;
            return value > 0.5;
        }
        case 'T':
            return true;
        case 'F':
            return false;
        case 's':
        case 'S': {
            const QString word = message.Arguments[0].toString().trimmed().toLower();
            if (word == u"on" || word == u"true" || word == u"1") return true;
            if (word == u"off" || word == u"false" || word == u"0") return false;
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

std::optional<double> Number(const OscMessage& message) {
    double value = NAN;
    switch (OnlyType(message)) {
        case 'i':
        case 'h':
            value = static_cast<double>(message.Arguments[0].toLongLong());
            break;
        case 'f':
        case 'd':
            value = message.Arguments[0].toDouble();
            break;
        case 's':
        case 'S': {
            bool ok = false;
            value = message.Arguments[0].toString().trimmed().toDouble(&ok);
            if (!ok) return std::nullopt;
            break;
        }
        default:
            return std::nullopt;
    }
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<QString> Word(const OscMessage& message) {
    const char type = OnlyType(message);
    if (type != 's' && type != 'S') return std::nullopt;
    return message.Arguments[0].toString();
}

}  // namespace KelmControl::Services::OscArguments
