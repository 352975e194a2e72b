#pragma once

#include <QString>
#include <QWidget>
#include <variant>

#include "Services/OscSettings.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace KelmControl::View {

// The OSC part of the settings pane: on or off, the port, whether other
// computers may send, which of them, and where feedback goes. Shows and
// reads values, and says when the list admits nobody; storing them and
// restarting the service is the page's.
class OscSettingsBox : public QWidget {
    Q_OBJECT
public:
    explicit OscSettingsBox(QWidget* parent = nullptr);

    void Show(const Services::OscSettings& settings);
    // The values shown, or why they cannot be stored (also shown under the box).
    std::variant<Services::OscSettings, QString> Read();
    // A problem to show under the box (empty: none).
    void ShowProblem(const QString& text);

private:
    void UpdateEnabled();

    QCheckBox* checkOscEnabled;
    QLineEdit* textOscPort;
    QCheckBox* checkOscAllowLan;
    QLineEdit* textOscClients;
    QLineEdit* textOscFeedback;
    QLabel* textOscError;
    // What was shown, for the values the box has no field for.
    Services::OscSettings m_shown;
};

}  // namespace KelmControl::View
