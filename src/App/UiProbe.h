#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

namespace KelmControl {

// For tests that drive the application from outside, as an operator would:
// writes, a few times a second, where each named widget of the shown windows
// is on screen and what it shows, as JSON to a file. Started by Program only
// when KELM_UI_PROBE names that file.
class UiProbe : public QObject {
    Q_OBJECT
public:
    static constexpr int INTERVAL_MS = 200;
    static constexpr const char* ENVIRONMENT_VARIABLE = "KELM_UI_PROBE";

    UiProbe(QString path, QObject* parent);

private:
    void Write();

    QString m_path;
    QTimer m_timer;
};

}  // namespace KelmControl
