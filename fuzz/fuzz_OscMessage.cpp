// Arbitrary datagrams as the OSC service takes them: decoded (bundles
// flattened, nesting bounded), each message's address split into its parts,
// each part matched as an OSC 1.0 pattern against the unit addresses and field
// names, and the arguments parsed for every field. Decoding never fails hard;
// a pattern that is not well formed matches nothing; a part without pattern
// characters matches exactly itself; what a field accepts is in its range.
#include <QByteArray>
#include <QStringList>
#include <cstddef>
#include <cstdint>

#include "Model/SettingsChange.h"
#include "Services/OscFields.h"
#include "Services/OscMessage.h"
#include "Services/OscPattern.h"

using namespace KelmControl::Services;

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

const QStringList& Targets() {
    static const QStringList targets = [] {
        QStringList all = OscFields::Names();
        all << QStringLiteral("Booth_1") << QStringLiteral("10.0.0.2:41161") << QString()
            << QStringLiteral("get") << QStringLiteral("[!]{,}*?");
        return all;
    }();
    return targets;
}

void Exercise(const OscMessage& message) {
    Check(message.Types.size() == message.Arguments.size());
    for (const QString& part : message.Path.split(u'/')) {
        const bool pattern = OscPattern::IsPattern(part);
        const bool wellFormed = OscPattern::IsWellFormed(part);
        for (const QString& target : Targets()) {
            const bool matches = OscPattern::Matches(part, target);
            if (!wellFormed) Check(!matches);
            if (!pattern) Check(matches == (part == target));
        }
    }
    for (const QString& field : OscFields::Names()) {
        KelmControl::Model::SettingsChange change;
        const auto refusal = OscFields::Parse(field, message, change);
        Check(refusal.has_value() == change.IsEmpty());
    }
    // What was decoded encodes again, and decodes to the same address.
    const auto again = OscMessage::Decode(message.Encode());
    if (const auto* messages = std::get_if<std::vector<OscMessage>>(&again)) {
        Check(messages->size() == 1);
        Check(messages->front().Path == message.Path || message.Path.toUtf8().contains('\0'));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray datagram(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto decoded = OscMessage::Decode(datagram);
    if (const auto* messages = std::get_if<std::vector<OscMessage>>(&decoded)) {
        for (const OscMessage& message : *messages) Exercise(message);
    }
    return 0;
}
