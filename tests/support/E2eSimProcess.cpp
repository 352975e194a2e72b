#include "E2eSimProcess.h"

#include <QJsonDocument>
#include <QTest>

#include "E2eLab.h"

namespace KelmControl::Tests {
namespace {

constexpr int START_TIMEOUT_MS = 5000;
constexpr int STOP_TIMEOUT_MS = 5000;
constexpr int REPLY_TIMEOUT_MS = 5000;

// Takes the complete lines off the front of a buffer.
QList<QByteArray> TakeLines(QByteArray& buffer) {
    QList<QByteArray> lines;
    qsizetype newline;
    // An unfinished last line stays for the next read: "ab\ncd" yields "ab" and leaves "cd" in the
    // buffer.
    while ((newline = buffer.indexOf('\n')) >= 0) {
        lines << buffer.left(newline);
        buffer.remove(0, newline + 1);
    }
    return lines;
}

}  // namespace

// Stops while the buffers and lists still exist; m_process is declared before them and so is
// destroyed after them.
E2eSimProcess::~E2eSimProcess() { Stop(); }

bool E2eSimProcess::Start(int host, const QStringList& arguments) {
    return Run(E2eLab::ExecProgram(),
               E2eLab::ExecArguments(host, QStringList{E2eLab::SimulatorPath()} + arguments));
}

bool E2eSimProcess::StartHere(const QStringList& arguments) {
    return Run(E2eLab::SimulatorPath(), arguments);
}

bool E2eSimProcess::Run(const QString& program, const QStringList& arguments) {
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { ReadOutput(); });
    QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] { ReadErrors(); });
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(START_TIMEOUT_MS)) return false;
    // A simulator that cannot bind its addresses ends at once.
    return !m_process.waitForFinished(300);
}

bool E2eSimProcess::Stop() {
    // A simulator that was never started or has already ended counts as stopped.
    if (m_process.state() == QProcess::NotRunning) return true;
    m_process.closeWriteChannel();
    if (m_process.waitForFinished(STOP_TIMEOUT_MS)) return true;
    m_process.kill();
    m_process.waitForFinished(STOP_TIMEOUT_MS);
    return false;
}

bool E2eSimProcess::Control(const QString& line) {
    // Replies do not name their command, so the answer is found by position: the first one added
    // after this count.
    const qsizetype before = m_replies.size();
    m_process.write(line.toUtf8() + '\n');
    if (!QTest::qWaitFor([&] { return m_replies.size() > before; }, REPLY_TIMEOUT_MS)) return false;
    return m_replies[before] == QLatin1String("ok");
}

QList<QJsonObject> E2eSimProcess::PacketsOf(const QString& unit, const QString& command) const {
    QList<QJsonObject> matching;
    for (const QJsonObject& packet : m_packets) {
        if (packet.value(QLatin1String("unit")).toString() == unit &&
            packet.value(QLatin1String("command")).toString() == command) {
            matching << packet;
        }
    }
    return matching;
}

bool E2eSimProcess::WaitForPacket(const std::function<bool(const QJsonObject&)>& match,
                                  int timeoutMs, qsizetype from) {
    // Kept between polls, so each packet is tested once. Passing the packet count from before an
    // action as `from` leaves out older packets.
    qsizetype seen = from;
    return QTest::qWaitFor(
        [&] {
            for (; seen < m_packets.size(); ++seen) {
                if (match(m_packets[seen])) return true;
            }
            return false;
        },
        timeoutMs);
}

void E2eSimProcess::ReadOutput() {
    m_pendingOut += m_process.readAllStandardOutput();
    for (const QByteArray& line : TakeLines(m_pendingOut)) {
        const QJsonDocument document = QJsonDocument::fromJson(line);
        // Text that is not valid JSON gives a null document, so such lines are dropped.
        if (document.isObject()) m_packets << document.object();
    }
}

void E2eSimProcess::ReadErrors() {
    m_pendingErr += m_process.readAllStandardError();
    for (const QByteArray& line : TakeLines(m_pendingErr)) {
        const QString text = QString::fromUtf8(line);
        // Only these two forms wake a waiting Control(); other lines are kept for Errors().
        if (text == QLatin1String("ok") || text.startsWith(QLatin1String("error: "))) {
            m_replies << text;
        } else {
            m_errors += text + QLatin1Char('\n');
        }
    }
}

}  // namespace KelmControl::Tests
