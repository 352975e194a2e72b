#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <variant>

#include "Services/HttpSettings.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace KelmControl::View {

// The HTTP part of the settings pane: the web remote and the API on or off,
// the port, whether other computers may connect, whether this computer needs
// a token too, and where the page is reached as the fields stand. Shows and
// reads values; storing them and restarting the server is the page's.
class HttpSettingsBox : public QWidget {
    Q_OBJECT
public:
    explicit HttpSettingsBox(QWidget* parent = nullptr);

    // `fixedPort`: the command line's port for this run; the switch and the
    // port then show it and cannot be changed (what is stored stays).
    void Show(const Services::HttpSettings& settings, std::optional<int> fixedPort = std::nullopt);
    // This computer's addresses on its networks, for the line saying where
    // other computers reach the page.
    void ShowAddresses(QStringList addresses);
    // The values shown, or why they cannot be stored (also shown under the box).
    std::variant<Services::HttpSettings, QString> Read();
    // A problem to show under the box (empty: none).
    void ShowProblem(const QString& text);

private:
    void UpdateEnabled();
    void UpdateWhere();

    QCheckBox* checkHttpEnabled;
    QLineEdit* textHttpPort;
    QCheckBox* checkHttpAllowLan;
    QCheckBox* checkHttpLocalNeedsToken;
    QLabel* textHttpWhere;
    QLabel* textHttpError;
    Services::HttpSettings m_shown;
    std::optional<int> m_fixedPort;
    QStringList m_addresses;
};

}  // namespace KelmControl::View
