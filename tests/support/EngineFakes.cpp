#include "EngineFakes.h"

#include <stdexcept>

#include "ModelImpl/KelmDevice.h"
#include "Platform/Clock.h"

namespace KelmControl::Testing {

QCoro::Task<> EngineFakeCommunicator::Start() {
    ++m_starts;
    m_bound = m_bindSucceeds.load();
    // A failed bind is not thrown: the task ends normally, and the caller learns of it from the
    // event or from IsRunning().
    if (!m_bound) m_onError.Raise(this, QStringLiteral("Can't create a network socket"));
    co_return;
}

QCoro::Task<> EngineFakeCommunicator::Stop() {
    ++m_stops;
    m_bound = false;
    co_return;
}

Model::TransportState EngineFakeCommunicator::State() const {
    // The joined interfaces are left empty here and filled in below, as only they need the lock.
    Model::TransportState state{
        m_bound, QStringLiteral("239.254.50.123"), QStringLiteral("6111"), {}, m_delivered};
    std::lock_guard lock(m_mutex);
    state.joinedInterfaces = m_joined;
    return state;
}

void EngineFakeCommunicator::SetJoinedInterfaces(const QStringList& names) {
    std::lock_guard lock(m_mutex);
    m_joined = names;
}

QCoro::Task<std::shared_ptr<Platform::IOutputStream>> EngineFakeCommunicator::GetOutputStreamFor(
    Platform::HostName remoteIp, QString remotePort) {
    co_await m_streamGate.Wait();
    std::lock_guard lock(m_mutex);
    if (m_failingAddresses.contains(remoteIp.DisplayName())) {
        throw std::runtime_error("No output stream for this endpoint");
    }
    auto stream = std::make_shared<RecordingStream>();
    m_requests.push_back({remoteIp.DisplayName(), remotePort, stream});
    co_return stream;
}

QCoro::Task<> EngineFakeCommunicator::SendDatagram(
    QByteArray data, std::shared_ptr<Platform::IOutputStream> stream) {
    // `data` is a by-value parameter and lives in the coroutine's frame, so the span stays valid
    // while the write waits at its gate.
    co_await stream->WriteAsync(std::span(reinterpret_cast<const std::uint8_t*>(data.constData()),
                                          static_cast<std::size_t>(data.size())));
}

QCoro::Task<> EngineFakeCommunicator::OnMulticastSettingsChanged() {
    ++m_rebuilds;
    // Thrown before m_bound changes, so a failed rebuild leaves the transport as it was, though it
    // is still counted.
    if (m_rebuildFails) throw std::runtime_error("No socket to stop");
    m_bound = m_bindSucceeds.load();
    if (!m_bound) m_onError.Raise(this, QStringLiteral("Can't create a network socket"));
    co_return;
}

void EngineFakeCommunicator::Deliver(const QByteArray& bytes, const QString& remoteAddress,
                                     const QString& remotePort) {
    Model::MessageReceivedArgs args{Platform::DataReader(QByteArrayView(bytes)),
                                    Platform::HostName(QStringLiteral("127.0.0.1")),
                                    Platform::HostName(remoteAddress), remotePort};
    // Set before the event is raised, so handlers read multi-byte values in little-endian order.
    args.reader.SetByteOrder(Platform::ByteOrder::LittleEndian);
    // Counted first, so a handler that calls State() sees this datagram included.
    ++m_delivered;
    m_onDatagramReceived.Raise(this, args);
}

std::vector<EngineFakeCommunicator::StreamRequest> EngineFakeCommunicator::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::shared_ptr<RecordingStream> EngineFakeCommunicator::LastStreamFor(
    const QString& address) const {
    std::lock_guard lock(m_mutex);
    for (auto it = m_requests.rbegin(); it != m_requests.rend(); ++it) {
        if (it->address == address) return it->stream;
    }
    return nullptr;
}

void EngineFakeCommunicator::FailStreamsFor(const QString& address) {
    std::lock_guard lock(m_mutex);
    m_failingAddresses.append(address);
}

void EngineFakeTimer::Start() {
    m_running = true;
    // Counts a start of a timer that is already running too.
    ++m_starts;
}

EngineFakeManagedDevice::EngineFakeManagedDevice(QString id,
                                                 std::shared_ptr<QList<QString>> checkLog)
    : m_id(std::move(id)), m_checkLog(std::move(checkLog)) {}

QCoro::Task<bool> EngineFakeManagedDevice::Connect() { co_return true; }

QCoro::Task<bool> EngineFakeManagedDevice::CheckAlive(std::uint32_t tickNow) {
    // The order in the shared log shows whether checks overlapped: "begin A", "begin B", "end A"
    // means they did, while "end A" before "begin B" means they ran in turn. Without a log nothing
    // is written.
    if (m_checkLog) m_checkLog->append(QStringLiteral("begin %1 %2").arg(m_id).arg(tickNow));
    co_await m_checkGate.Wait();
    if (m_checkLog) m_checkLog->append(QStringLiteral("end %1").arg(m_id));
    // Comes after the "end" entry, so a failing check is logged as complete too.
    if (m_checkFails) throw std::runtime_error("The check could not send");
    co_return m_alive.load();
}

void EngineFakeManagedDevice::OnDatagramReceived(Platform::DataReader& reader) {
    QByteArray bytes;
    while (const auto byte = reader.ReadByte()) bytes.append(static_cast<char>(*byte));
    // Holds what was left in the reader, from its current position to its end.
    std::lock_guard lock(m_mutex);
    m_received.push_back(bytes);
}

void EngineFakeManagedDevice::SetStream(std::shared_ptr<Platform::IOutputStream> stream) {
    std::lock_guard lock(m_mutex);
    m_streams.push_back(std::move(stream));
}

std::vector<QByteArray> EngineFakeManagedDevice::Received() const {
    std::lock_guard lock(m_mutex);
    return m_received;
}

std::vector<std::shared_ptr<Platform::IOutputStream>> EngineFakeManagedDevice::Streams() const {
    std::lock_guard lock(m_mutex);
    return m_streams;
}

Model::DeviceInfoPtr EngineMakeRecord(const QString& address, const QString& vendor,
                                      const QString& model, const QString& port) {
    auto attributes = std::make_shared<Model::AttributeMap>();
    attributes->insert(QStringLiteral("vid"), vendor);
    attributes->insert(QStringLiteral("model"), model);
    return std::make_shared<Model::DeviceDiscoveryInformation>(
        QStringLiteral("unit"), QStringLiteral("Unit at ") + address,
        QStringLiteral("_netaudio-cmc._udp"), Platform::HostName(address), port,
        std::move(attributes));
}

// The parts are joined in wire order, so the length stands before the command although it is the
// last parameter. It is taken as given, not worked out from the payload; the default "1800" is 24
// in little-endian order.
QByteArray EngineFromUnit(const char* commandHex, const char* payloadHex, const char* lengthHex) {
    return QByteArray::fromHex(QByteArray("514D204B656C6D00") + lengthHex + commandHex +
                               "00000000" + payloadHex);
}

// Members are built in the order of their declaration: the clock first, and `timer` before the
// manager. The lambda runs while the manager is being built, so a `timer` declared after it would
// be reset to null by its own initializer.
EngineRig::EngineRig(Model::DeviceCompatibilityPredicate isCompatible)
    : monitor(discovery, std::move(isCompatible)), manager(monitor, communicator, [this] {
          auto fake = std::make_unique<EngineFakeTimer>();
          // Taken before the pointer is handed over; it stays valid only as long as the manager
          // keeps the timer.
          timer = fake.get();
          return fake;
      }()) {}

EngineRig::~EngineRig() {
    // Three sends a second apart and the wait after the last, with room to spare.
    for (int ms = 0; ms < 10000 && ModelImpl::KelmDevice::LoopsRunning() > 0; ++ms) clock.Advance(1);
}

}  // namespace KelmControl::Testing
