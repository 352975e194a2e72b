#pragma once

#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>

namespace KelmControl::Tests {

// The application's window as a lab test meets it: the real binary on an X
// server of its own, driven with real pointer events (xdotool) and read
// through the application's UI probe (App/UiProbe).
class E2eWindow {
public:
    struct Widget {
        QString Path;
        QString Class;
        QRect Rect;
        QString Text;
        QString ToolTip;
        std::optional<bool> Checked;

        QPoint Centre() const { return Rect.center(); }
    };

    static constexpr int UI_TIMEOUT_MS = 20000;

    E2eWindow() = default;
    ~E2eWindow();
    E2eWindow(const E2eWindow&) = delete;
    E2eWindow& operator=(const E2eWindow&) = delete;

    // The X server, on the lowest free display.
    bool StartDisplay();
    // The application in `environment` (DISPLAY, the platform and the probe
    // are added), with `arguments`.
    bool Start(const QProcessEnvironment& environment, const QStringList& arguments);
    // Ends the application the way a user does (SIGTERM); false if it had to
    // be killed. Bounded generously: under the sanitizers the end takes a while.
    bool Stop();
    // SIGKILL, as a crash or `kill -9` would.
    void Kill();
    bool IsRunning() const { return m_app.state() == QProcess::Running; }
    // How the last run ended (a sanitizer's report at exit makes it a failure).
    QProcess::ExitStatus ExitStatus() const { return m_app.exitStatus(); }
    int ExitCode() const { return m_app.exitCode(); }

    QList<Widget> Widgets() const;
    // The first widget whose path ends with the suffix.
    std::optional<Widget> Find(const QString& suffix) const;
    std::optional<Widget> WaitFor(const QString& suffix,
                                  const std::function<bool(const Widget&)>& condition,
                                  int timeoutMs = UI_TIMEOUT_MS) const;

    bool Xdo(const QStringList& arguments) const;
    bool MoveTo(QPoint point) const;
    bool ClickAt(QPoint point) const;

private:
    QProcess m_xvfb;
    QString m_display;
    QProcess m_app;
    QString m_probePath;
};

}  // namespace KelmControl::Tests
