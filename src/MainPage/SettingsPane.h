#pragma once

#include <QCoroTask>
#include <QObject>
#include <functional>
#include <memory>
#include <vector>

#include "MainPage/InterfaceChoice.h"
#include "MainPage/MainPageParts.h"
#include "Platform/NetworkInterfaces.h"
#include "ViewModels/IMainViewModel.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QWidget;

namespace KelmControl {

namespace View {
class HttpSettingsBox;
class OscSettingsBox;
}  // namespace View

// The settings in the main page's pane: the multicast group and port, the
// interfaces to hear units on, OSC and the HTTP API. Apply stores what is
// accepted and restarts the listener and the services; Cancel and closing
// drop unapplied edits.
class SettingsPane : public QObject {
    Q_OBJECT
public:
    // `host` is the page's empty settings panel; `closePane` closes the page's
    // pane after Apply or Cancel.
    SettingsPane(QWidget* host, ViewModels::IMainViewModel& viewModel, SettingsPaneParts parts,
                 std::function<void()> closePane, QObject* parent);
    ~SettingsPane() override;

    // Most starts never open the settings: the markup is loaded on first need.
    // `before` and `after` are where Tab enters and leaves the form;
    // `afterOsc` the control Tab reaches after the OSC and HTTP settings.
    void Load(QWidget* before, QWidget* after, QWidget* afterOsc);
    bool IsLoaded() const { return textMulticastIp != nullptr; }
    // Interfaces come and go: the list is as of the moment the pane opens.
    void Open();
    // The stored values in place of the operator's edits; a refusal stays.
    void ShowStored();
    // The stored values, and no refusal: the pane closed.
    void Reset();

private:
    template <typename T>
    T* Element(const char* name) const;
    void buttonOk_Click();
    void buttonCancel_Click();
    QCoro::Task<> ApplyMulticastSettings();
    void ShowInterfaces();
    QStringList InterfaceOverride() const;
    // Shows why the box next to the label refused its input; "" hides it.
    void ShowRefusal(QLabel* label, const QString& reason);

    QWidget* const m_host;
    const SettingsPaneParts m_parts;
    ViewModels::IMainViewModel& m_viewModel;
    const std::function<void()> m_closePane;
    bool m_applying = false;
    std::unique_ptr<InterfaceChoice> m_interfaceChoice;
    View::OscSettingsBox* m_oscSettings = nullptr;
    View::HttpSettingsBox* m_httpSettings = nullptr;

    // Named elements of the markup.
    QWidget* form = nullptr;
    QLineEdit* textMulticastIp = nullptr;
    QLineEdit* textMulticastPort = nullptr;
    QLabel* textMulticastIpError = nullptr;
    QLabel* textMulticastPortError = nullptr;
    QListWidget* listInterfaces = nullptr;
    QLabel* textInterfacesHint = nullptr;
};

}  // namespace KelmControl
