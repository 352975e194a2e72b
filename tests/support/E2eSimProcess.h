#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

namespace KelmControl::Tests {

// A kelm-sim process in a lab host: its control input and the packets it
// logged, one JSON object per datagram received.
class E2eSimProcess {
public:
    E2eSimProcess() = default;
    // Ends the simulator by closing its input (its units withdraw with a goodbye).
    ~E2eSimProcess();
    E2eSimProcess(const E2eSimProcess&) = delete;
    E2eSimProcess& operator=(const E2eSimProcess&) = delete;

    // Starts the simulator in `host` with `arguments`; false when it could not
    // be started or ended at once (its standard error is then in Errors()).
    bool Start(int host, const QStringList& arguments);
    // The same on this machine, outside any lab (units on loopback addresses).
    bool StartHere(const QStringList& arguments);
    // Closes the input and waits for the end; false if it had to be killed.
    bool Stop();

    // One control line, e.g. "silence A"; waits for the simulator's reply and
    // returns true for "ok".
    bool Control(const QString& line);

    // Everything logged so far (the event loop must have run to read it).
    const QList<QJsonObject>& Packets() const { return m_packets; }
    QList<QJsonObject> PacketsOf(const QString& unit, const QString& command) const;
    // Waits, running the event loop, until a logged packet matches (looking
    // at those from index `from` on).
    bool WaitForPacket(const std::function<bool(const QJsonObject&)>& match, int timeoutMs,
                       qsizetype from = 0);
    void ClearPackets() { m_packets.clear(); }
    QString Errors() const { return m_errors; }

private:
    bool Run(const QString& program, const QStringList& arguments);
    void ReadOutput();
    void ReadErrors();

    QProcess m_process;
    QByteArray m_pendingOut;
    QByteArray m_pendingErr;
    QList<QJsonObject> m_packets;
    QStringList m_replies;
    QString m_errors;
};

}  // namespace KelmControl::Tests
