// Arbitrary datagrams through the receive path: header, then the status or
// info payload, as the connection decodes them.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ModelImpl/KelmHeader.h"
#include "ModelImpl/KelmInfo.h"
#include "ModelImpl/KelmStatus.h"
#include "Platform/DataReader.h"

using namespace KelmControl;

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

Platform::DataReader ReaderOver(const std::uint8_t* data, std::size_t size) {
    Platform::DataReader reader(data, size);
    reader.SetByteOrder(Platform::ByteOrder::LittleEndian);
    return reader;
}

std::uint64_t LittleEndian64(const std::uint8_t* bytes) {
    std::uint64_t value = 0;
    // Starts from the last byte so that byte 0 ends up lowest: 01 02 and six zeros give 0x0201.
    // Needs eight readable bytes.
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Kept across inputs, like a connection's, so change detection sees sequences.
    static ModelImpl::KelmStatus status;
    static ModelImpl::KelmInfo info;

    auto reader = ReaderOver(data, size);
    ModelImpl::KelmHeader header(Model::ECommand::GetStatus, 0);
    const bool accepted = header.Deserialise(reader);
    Check(accepted == header.Valid());
    if (!accepted) {
        // Input too short for a header must leave the reader untouched; for longer rejects the
        // position is not checked.
        if (size < 16) Check(reader.UnconsumedBufferLength() == size);
        return 0;
    }
    Check(size >= 16);
    // The size check above keeps this within the input. The eight bytes are seven characters and a
    // zero.
    Check(std::memcmp(data, "QM Kelm\0", 8) == 0);
    Check(reader.UnconsumedBufferLength() == size - 16);
    const auto command = static_cast<std::uint32_t>(header.Command());
    // Commands other than Status and Info pass the header and get no further check.
    Check(command >= 1 && command <= 5);

    if (header.Command() == Model::ECommand::Status) {
        const std::uint32_t before = status.RawSettings();
        const bool changed = status.DeserialisePayload(reader);
        // A payload of the wrong length also clears the validity left by an earlier input, while
        // the stored settings stay.
        if (size != 24) Check(!changed && !status.IsValid());
        if (changed) {
            Check(status.IsValid());
            // Reaching this line means size is 24, so bytes 16 to 23 exist. The raw settings are
            // the low half of that payload: 06 80 21 11 gives 0x11218006.
            Check(ModelImpl::KelmStatus::IsValidPayload(LittleEndian64(data + 16)));
            Check(status.RawSettings() == static_cast<std::uint32_t>(LittleEndian64(data + 16)));
            Check(static_cast<std::uint32_t>(status.InputType()) < 3);
            Check(static_cast<std::uint32_t>(status.ProgramButtonMode()) < 6);
            Check(static_cast<std::uint32_t>(status.TalkbackButtonMode()) < 6);
            Check(status.MeterLevel() <= 0xFFFFFF);
        } else {
            // A reject or a repeat stores nothing.
            Check(status.RawSettings() == before);
        }
    } else if (header.Command() == Model::ECommand::Info) {
        const bool changed = info.DeserialisePayload(reader);
        // Validity follows the length of this packet alone, whether or not anything changed.
        Check(info.IsValid() == (size == 24));
        if (changed) Check(info.FirmwareVersion() == (data[16] | (data[17] << 8)));
        // Must hold after a rejected payload too, also when no good one came before.
        Check(!info.MulticastAddress().isEmpty());
        Check(!info.MulticastPort().isEmpty());
        Check(ModelImpl::KelmInfo::FirmwareText(info.FirmwareVersion()).startsWith(u'v'));
    }
    return 0;
}
