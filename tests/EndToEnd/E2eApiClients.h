#pragma once

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>
#include <algorithm>
#include <functional>

#include "E2eKelmctl.h"
#include "support/E2eLab.h"

// Clients of the HTTP API that are not the project's, run in lab hosts:
// curl for requests, python3-websockets for the events. Both wait with the
// event loop running, so they also reach a service in the test's own process.
namespace KelmControl::Tests::E2eApi {

// The clients the API tests drive it with: curl, and Python for its WebSocket client.
inline bool ApiClientsInstalled() {
    for (const char* program : {"curl", "python3"}) {
        if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty()) return false;
    }
    return true;
}

inline QString LabScript(const QString& name) {
    return qEnvironmentVariable("KELM_SOURCE_DIR") + QStringLiteral("/tests/EndToEnd/lab/") + name;
}

// Waits for a process with the event loop running; kills it when it overruns.
inline bool Finish(QProcess& process, int timeoutMs) {
    if (QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs)) {
        return true;
    }
    process.kill();
    process.waitForFinished();
    return false;
}

struct Answer {
    int Code = 0;
    QByteArray Body;
    QJsonObject Object() const { return QJsonDocument::fromJson(Body).object(); }
};

// One request by curl from `host` to `base` (e.g. "http://127.0.0.1:8611").
inline Answer Curl(int host, const QString& base, const QString& method, const QString& path,
                   const QByteArray& body = {}, const QString& token = {}) {
    QStringList arguments{QStringLiteral("curl"), QStringLiteral("-s"), QStringLiteral("-X"),
                          method, QStringLiteral("-w"), QStringLiteral("\n%{http_code}"),
                          QStringLiteral("--max-time"), QStringLiteral("30")};
    if (!token.isEmpty()) {
        arguments << QStringLiteral("-H") << QStringLiteral("Authorization: Bearer ") + token;
    }
    if (!body.isNull()) {
        arguments << QStringLiteral("-H") << QStringLiteral("Content-Type: application/json")
                  << QStringLiteral("--data-binary") << QStringLiteral("@-");
    }
    arguments << base + path;
    QProcess curl;
    curl.start(E2eLab::ExecProgram(), E2eLab::ExecArguments(host, arguments));
    curl.write(body);
    curl.closeWriteChannel();
    if (!Finish(curl, 60000)) return {};
    const QByteArray out = curl.readAllStandardOutput();
    const qsizetype end = out.lastIndexOf('\n');
    return Answer{out.mid(end + 1).toInt(), out.left(std::max<qsizetype>(end, 0))};
}

// The WebSocket client (tests/EndToEnd/lab/ws-client.py), running until it
// ends by itself or is dropped.
struct Events {
    QProcess process;
    QByteArray out;
    QElapsedTimer running;

    void Start(int host, const QString& url, const QStringList& arguments) {
        running.start();
        process.start(E2eLab::ExecProgram(),
                      E2eLab::ExecArguments(host, QStringList{QStringLiteral("/usr/bin/python3"),
                                                              LabScript(QStringLiteral("ws-client.py")),
                                                              url} +
                                                      arguments));
    }
    void Read() { out += process.readAllStandardOutput(); }
    bool Heard(const QByteArray& text, int timeoutMs = 15000) {
        return Until([&] { return out.contains(text); }, timeoutMs);
    }
    bool Until(const std::function<bool()>& done, int timeoutMs = 15000) {
        return QTest::qWaitFor(
            [&] {
                Read();
                return done();
            },
            timeoutMs);
    }
    // The messages of one type, optionally only those about one unit.
    QList<QJsonObject> Of(const QString& type, const QString& id = {}) const {
        QList<QJsonObject> messages;
        for (const QJsonObject& message : JsonLines(out)) {
            if (message.value(QStringLiteral("type")).toString() != type) continue;
            if (!id.isEmpty() && message.value(QStringLiteral("id")).toString() != id) continue;
            messages << message;
        }
        return messages;
    }
    ~Events() {
        if (process.state() == QProcess::NotRunning) return;
        process.kill();
        process.waitForFinished();
    }
};

}  // namespace KelmControl::Tests::E2eApi
