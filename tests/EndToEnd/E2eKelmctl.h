#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "support/E2eLab.h"

namespace KelmControl::Tests {

// kelmctl as a user runs it, in the lab's application host.
struct E2eKelmctlResult {
    int Exit = -1;
    QByteArray Out;
    QByteArray Err;
};

inline QString KelmctlPath() {
    return qEnvironmentVariable("KELM_BINARY_DIR") + QStringLiteral("/tools/kelmctl/kelmctl");
}

// A generous wait for discovery by default (commands end once the unit is
// found); a --wait among the arguments comes later and wins.
inline QStringList KelmctlCommand(const QStringList& arguments) {
    return QStringList{KelmctlPath(), QStringLiteral("--wait"), QStringLiteral("10")} + arguments +
           QStringList{QStringLiteral("--dnssd-backend"), E2eLab::Backend()};
}

// Runs it to its end (bounded generously; a run that hangs is killed and fails).
inline E2eKelmctlResult RunKelmctl(const QStringList& arguments, int host = E2eLab::APP_HOST) {
    QProcess process;
    process.start(E2eLab::ExecProgram(), E2eLab::ExecArguments(host, KelmctlCommand(arguments)));
    E2eKelmctlResult result;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        result.Err = "kelmctl did not end";
        return result;
    }
    result.Exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.Out = process.readAllStandardOutput();
    result.Err = process.readAllStandardError();
    return result;
}

// The JSON lines of a text, each parsed; an unparsable line gives an empty object.
inline QList<QJsonObject> JsonLines(const QByteArray& text) {
    QList<QJsonObject> objects;
    for (const QByteArray& line : text.split('\n')) {
        if (line.trimmed().isEmpty()) continue;
        objects << QJsonDocument::fromJson(line).object();
    }
    return objects;
}

}  // namespace KelmControl::Tests
