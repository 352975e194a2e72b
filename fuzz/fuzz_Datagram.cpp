// Whole datagrams of any size up to the largest UDP payload, through the code
// the delivery thread runs: the manager's routing by sender, the connection's
// receive handler with status adoption, info address parsing and firmware
// text. The first input byte picks the sender; the rest is the datagram.
#include <cstddef>
#include <cstdint>

#include "FuzzEngine.h"
#include "ModelImpl/KelmInfo.h"

using namespace KelmControl;
using Fuzzing::Check;

namespace {

constexpr std::size_t MAX_DATAGRAM = 65507;

struct Unit {
    std::shared_ptr<ModelImpl::KelmDevice> device;
    int statusEvents = 0;
    int infoEvents = 0;
};

struct Rig {
    Fuzzing::Engine engine;
    Unit units[2];

    Rig() {
        units[0].device = engine.Open(QStringLiteral("Commentary 7"), QStringLiteral("10.77.0.21"));
        units[1].device = engine.Open(QStringLiteral("Studio%1"), QStringLiteral("10.77.0.22"));
        for (Unit& unit : units) {
            unit.device->OnStatusChanged().Subscribe(
                [&unit](void*, const Model::StatusChange& parts) {
                    using Model::EStatusPart;
                    // Nothing here edits a unit: there is no confirmation to tell.
                    Check(!parts.testAnyFlags(EStatusPart::Confirmation));
                    if (parts.testFlag(EStatusPart::Info)) {
                        Check(parts == EStatusPart::Info);
                        ++unit.infoEvents;
                    } else {
                        Check(bool(parts));
                        ++unit.statusEvents;
                    }
                });
        }
    }
};

struct Sender {
    Platform::HostName address;
    QString port;
    int unit;  // the connection it must reach, -1 for none
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig rig;
    static const Sender SENDERS[] = {
        {Platform::HostName(QStringLiteral("10.77.0.21")), QStringLiteral("41161"), 0},
        {Platform::HostName(QStringLiteral("10.77.0.22")), QStringLiteral("41161"), 1},
        {Platform::HostName(QStringLiteral("10.77.0.23")), QStringLiteral("41161"), -1},
        {Platform::HostName(QStringLiteral("10.77.0.21")), QStringLiteral("6111"), -1},
        {Platform::HostName(QStringLiteral("unit-7")), QStringLiteral("41161"), -1},
    };
    if (size == 0 || size - 1 > MAX_DATAGRAM) return 0;
    const Sender& sender = SENDERS[data[0] % std::size(SENDERS)];

    int before[2][2];
    for (int i = 0; i < 2; ++i) {
        before[i][0] = rig.units[i].statusEvents;
        before[i][1] = rig.units[i].infoEvents;
    }
    rig.engine.communicator.Deliver(data + 1, size - 1, sender.address, sender.port);

    for (int i = 0; i < 2; ++i) {
        const Unit& unit = rig.units[i];
        const int statusEvents = unit.statusEvents - before[i][0];
        const int infoEvents = unit.infoEvents - before[i][1];
        Check(statusEvents + infoEvents <= 1);
        // Only the sender's own connection hears it, and every packet a
        // unit sends is a 16-byte header with an 8-byte payload.
        if (i != sender.unit || size - 1 != 24) Check(statusEvents == 0 && infoEvents == 0);

        const Model::IKelmStatus& status = unit.device->Status();
        if (statusEvents) {
            Check(status.IsValid());
            Check(static_cast<unsigned>(status.InputType()) < 3);
            Check(static_cast<unsigned>(status.ProgramButtonMode()) < 6);
            Check(static_cast<unsigned>(status.TalkbackButtonMode()) < 6);
            Check(status.MeterLevel() <= 0xFFFFFF);
        }
        if (infoEvents) {
            Check(unit.device->FirmwareVersion().startsWith(u'v'));
            Check(!unit.device->MulticastPort().isEmpty());
            Check(unit.device->MulticastIp().Type() == Platform::HostName::Kind::Ipv4);
        }
        Check(unit.device->Alive());
    }
    return 0;
}
