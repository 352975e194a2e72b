#include "E2eWindow.h"

#include <signal.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace KelmControl::Tests {

E2eWindow::~E2eWindow() {
    Stop();
    if (m_xvfb.state() != QProcess::NotRunning) {
        m_xvfb.terminate();
        m_xvfb.waitForFinished(5000);
    }
    if (!m_probePath.isEmpty()) QFile::remove(m_probePath);
}

bool E2eWindow::StartDisplay() {
    // The server takes the lowest free display itself (its lock file is the
    // arbiter) and names it: labs that run at once never share one.
    m_xvfb.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp")});
    if (!m_xvfb.waitForStarted(5000)) return false;
    QByteArray named;
    const bool told = QTest::qWaitFor(
        [&] {
            named += m_xvfb.readAllStandardOutput();
            return named.contains('\n') || m_xvfb.state() == QProcess::NotRunning;
        },
        10000);
    bool number = false;
    named.trimmed().toInt(&number);
    if (!told || !number || m_xvfb.state() != QProcess::Running) return false;
    m_display = QStringLiteral(":") + QString::fromLatin1(named.trimmed());
    return true;
}

bool E2eWindow::Start(const QProcessEnvironment& environment, const QStringList& arguments) {
    if (m_probePath.isEmpty()) {
        QTemporaryDir dir;
        dir.setAutoRemove(false);
        m_probePath = dir.filePath(QStringLiteral("probe.json"));
    }
    QFile::remove(m_probePath);
    QProcessEnvironment env = environment;
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("KELM_UI_PROBE"), m_probePath);
    m_app.setProcessEnvironment(env);
    m_app.setProcessChannelMode(QProcess::ForwardedChannels);
    m_app.start(qEnvironmentVariable("KELM_BINARY_DIR") + QStringLiteral("/src/kelmcontrol"),
                arguments);
    return m_app.waitForStarted(10000);
}

bool E2eWindow::Stop() {
    if (m_app.state() == QProcess::NotRunning) return true;
    m_app.terminate();
    if (m_app.waitForFinished(60000)) return true;
    m_app.kill();
    m_app.waitForFinished(5000);
    return false;
}

void E2eWindow::Kill() {
    if (m_app.state() == QProcess::NotRunning) return;
    ::kill(static_cast<pid_t>(m_app.processId()), SIGKILL);
    m_app.waitForFinished(10000);
}

QList<E2eWindow::Widget> E2eWindow::Widgets() const {
    QFile file(m_probePath);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QList<Widget> widgets;
    for (const QJsonValue& value :
         QJsonDocument::fromJson(file.readAll()).object()[QLatin1String("widgets")].toArray()) {
        const QJsonObject o = value.toObject();
        Widget w{o[QLatin1String("path")].toString(),
                 o[QLatin1String("class")].toString(),
                 QRect(o[QLatin1String("x")].toInt(), o[QLatin1String("y")].toInt(),
                       o[QLatin1String("width")].toInt(), o[QLatin1String("height")].toInt()),
                 o[QLatin1String("text")].toString(),
                 o[QLatin1String("toolTip")].toString(),
                 std::nullopt};
        if (o.contains(QLatin1String("checked"))) w.Checked = o[QLatin1String("checked")].toBool();
        widgets << w;
    }
    return widgets;
}

std::optional<E2eWindow::Widget> E2eWindow::Find(const QString& suffix) const {
    for (const Widget& w : Widgets()) {
        if (w.Path.endsWith(suffix)) return w;
    }
    return std::nullopt;
}

std::optional<E2eWindow::Widget> E2eWindow::WaitFor(
    const QString& suffix, const std::function<bool(const Widget&)>& condition,
    int timeoutMs) const {
    std::optional<Widget> found;
    const bool met = QTest::qWaitFor(
        [&] {
            found = Find(suffix);
            return found && condition(*found);
        },
        timeoutMs);
    return met ? found : std::nullopt;
}

bool E2eWindow::Xdo(const QStringList& arguments) const {
    QProcess xdo;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    xdo.setProcessEnvironment(environment);
    xdo.start(QStringLiteral("xdotool"), arguments);
    return xdo.waitForFinished(5000) && xdo.exitCode() == 0;
}

bool E2eWindow::MoveTo(QPoint point) const {
    return Xdo(
        {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())});
}

bool E2eWindow::ClickAt(QPoint point) const {
    return MoveTo(point) && Xdo({QStringLiteral("click"), QStringLiteral("1")});
}

}  // namespace KelmControl::Tests
