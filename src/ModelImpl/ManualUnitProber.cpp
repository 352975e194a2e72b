#include "ModelImpl/ManualUnitProber.h"

#include <algorithm>

#include "ModelImpl/KelmHeader.h"
#include "ModelImpl/KelmInfo.h"
#include "Platform/Clock.h"
#include "Platform/DataWriter.h"

namespace KelmControl::ModelImpl {

namespace {

// Unsigned subtraction stays right when the tick counter wraps: now 5 and then 0xFFFFFFFB give 10.
// A "then" later than now gives a huge value.
std::uint32_t Elapsed(std::uint32_t now, std::uint32_t then) { return now - then; }

}  // namespace

ManualUnitProber::ManualUnitProber(NetworkMonitor& monitor, Model::ICommunicator& communicator,
                                   std::unique_ptr<Platform::ITimer> timer)
    : m_monitor(monitor), m_communicator(communicator), m_timer(std::move(timer)) {
    m_datagramSubscription = m_communicator.OnDatagramReceived().Subscribe(
        [this](void*, const Model::MessageReceivedArgs& e) { OnDatagramReceived(e); });
    m_tickSubscription =
        m_timer->Tick().Subscribe([this](void*, const Platform::EventArgs&) { ProbeNow(); });
    m_timer->SetInterval(PROBE_INTERVAL);
    m_timer->Start();
}

ManualUnitProber::~ManualUnitProber() {
    m_timer->Stop();
    m_timer->Tick().Unsubscribe(m_tickSubscription);
    m_communicator.OnDatagramReceived().Unsubscribe(m_datagramSubscription);
}

QCoro::Task<> ManualUnitProber::ProbeNow() {
    const std::uint32_t now = Platform::Clock::Ticks();
    UpdateTargets(now);
    std::vector<Target> targets;
    {
        std::lock_guard lock(m_lock);
        // A copy, because a datagram can mark an answer and another round can replace the list
        // while this one waits in Send.
        targets = m_targets;
    }
    for (Target& target : targets) {
        const bool answering =
            target.lastAnswerTick && Elapsed(now, *target.lastAnswerTick) <= ANSWER_TIMEOUT_MS;
        // A new unit has the same time to answer as one that went quiet.
        const bool waited = Elapsed(now, target.firstProbeTick) > ANSWER_TIMEOUT_MS / 2;
        if (answering) {
            m_monitor.SetManualUnitNotAnswering(target.id, false);
        } else if (waited || target.lastAnswerTick) {
            m_monitor.SetManualUnitNotAnswering(target.id, true);
        }
        co_await Send(std::move(target));
    }
}

// The monitor's list, keeping what is known of the units still on it.
void ManualUnitProber::UpdateTargets(std::uint32_t now) {
    // Fetched before m_lock is taken, so the monitor's lock and this one are not held together.
    const std::vector<NetworkMonitor::ManualProbe> probes = m_monitor.ManualUnits();
    std::lock_guard lock(m_lock);
    std::vector<Target> targets;
    targets.reserve(probes.size());
    for (const auto& probe : probes) {
        const auto known = std::find_if(m_targets.begin(), m_targets.end(),
                                        [&](const Target& t) { return t.id == probe.id; });
        if (known != m_targets.end()) {
            // Moves the old entry over with its first probe tick, last answer and stream; units no
            // longer listed go away with the old vector.
            targets.push_back(std::move(*known));
            continue;
        }
        bool ok = false;
        const std::uint16_t portNumber = probe.port.toUShort(&ok);
        // Such a unit gets no target, so it is neither probed nor reported to the monitor.
        if (!ok || probe.address.Type() != Platform::HostName::Kind::Ipv4) continue;
        targets.push_back({probe.id, probe.address, probe.port, probe.address.Ipv4Address(),
                           portNumber, now, std::nullopt, nullptr});
    }
    m_targets = std::move(targets);
}

QCoro::Task<> ManualUnitProber::Send(Target target) {
    // Nobody waits for a round: a unit that cannot be reached is only one that does not answer.
    // A kept stream belongs to the socket it was made on: after a settings
    // change that socket is closed and every write faults, so a failed write
    // on a kept stream is tried once more on a new one.
    for (bool kept = target.stream != nullptr;; kept = false) {
        try {
            auto stream = target.stream;
            if (!stream) stream = co_await m_communicator.GetOutputStreamFor(target.address, target.port);
            KeepStream(target.id, stream);
            Platform::DataWriter writer(stream);
            writer.SetByteOrder(Platform::ByteOrder::LittleEndian);
            KelmHeader(Model::ECommand::GetInfo, 0).Serialise(writer);
            co_await writer.StoreAsync();
            co_await writer.FlushAsync();
            co_return;
        } catch (...) {
        }
        target.stream = nullptr;
        KeepStream(target.id, nullptr);
        if (!kept) co_return;
    }
}

void ManualUnitProber::KeepStream(const QString& id,
                                  const std::shared_ptr<Platform::IOutputStream>& stream) {
    std::lock_guard lock(m_lock);
    for (Target& t : m_targets) {
        if (t.id == id) t.stream = stream;
    }
}

void ManualUnitProber::OnDatagramReceived(const Model::MessageReceivedArgs& e) {
    if (e.remoteAddress.Type() != Platform::HostName::Kind::Ipv4) return;
    const std::uint32_t ipv4 = e.remoteAddress.Ipv4Address();
    bool ok = false;
    const std::uint16_t port = e.remotePort.toUShort(&ok);
    if (!ok) return;
    // Held to the end, since target points into m_targets.
    std::lock_guard lock(m_lock);
    const auto target = std::find_if(m_targets.begin(), m_targets.end(), [&](const Target& t) {
        return t.ipv4 == ipv4 && t.portNumber == port;
    });
    if (target == m_targets.end()) return;
    // A copy: the device manager reads the same datagram.
    Platform::DataReader reader = e.reader;
    KelmHeader header(Model::ECommand::GetInfo, 0);
    if (!header.Deserialise(reader) || header.Command() != Model::ECommand::Info) return;
    KelmInfo info;
    info.DeserialisePayload(reader);
    // Asks IsValid because DeserialisePayload returns whether the info changed, not whether it was
    // well-formed.
    if (info.IsValid()) target->lastAnswerTick = Platform::Clock::Ticks();
}

}  // namespace KelmControl::ModelImpl
