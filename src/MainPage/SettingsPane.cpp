#include "MainPage/SettingsPane.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <stdexcept>

#include "Common/Settings.h"
#include "Platform/ResourceLoader.h"
#include "Services/HttpSettings.h"
#include "View/HttpSettingsBox.h"
#include "View/MarkupLoader.h"
#include "View/OscSettingsBox.h"

namespace KelmControl {

using Common::Settings;

namespace {

QString Text(const char* key) {
    return Platform::ResourceLoader::GetString(QString::fromLatin1(key));
}

}  // namespace

SettingsPane::SettingsPane(QWidget* host, ViewModels::IMainViewModel& viewModel,
                           SettingsPaneParts parts, std::function<void()> closePane,
                           QObject* parent)
    : QObject(parent),
      m_host(host),
      m_parts(std::move(parts)),
      m_viewModel(viewModel),
      m_closePane(std::move(closePane)) {}

QStringList SettingsPane::InterfaceOverride() const {
    return m_parts.InterfaceOverride ? m_parts.InterfaceOverride() : QStringList();
}

SettingsPane::~SettingsPane() = default;

template <typename T>
T* SettingsPane::Element(const char* name) const {
    T* element = form->findChild<T*>(QString::fromLatin1(name));
    if (!element) {
        throw std::runtime_error(std::string("MainPageSettings markup has no element ") + name);
    }
    return element;
}

void SettingsPane::Load(QWidget* before, QWidget* after, QWidget* afterOsc) {
    if (IsLoaded()) return;
    form = View::MarkupLoader::LoadMarkup(QStringLiteral("MainPageSettings"), m_host);
    m_host->layout()->addWidget(form);
    textMulticastIp = Element<QLineEdit>("textMulticastIp");
    textMulticastPort = Element<QLineEdit>("textMulticastPort");
    textMulticastIpError = Element<QLabel>("textMulticastIpError");
    textMulticastPortError = Element<QLabel>("textMulticastPortError");
    listInterfaces = Element<QListWidget>("listInterfaces");
    textInterfacesHint = Element<QLabel>("textInterfacesHint");
    m_interfaceChoice = std::make_unique<InterfaceChoice>(listInterfaces);
    // The OSC and HTTP settings follow the interfaces' hint in the pane.
    QWidget* fields = textInterfacesHint->parentWidget();
    if (auto* settingsLayout = qobject_cast<QBoxLayout*>(fields->layout())) {
        m_oscSettings = new View::OscSettingsBox(fields);
        m_httpSettings = new View::HttpSettingsBox(fields);
        const int at = settingsLayout->indexOf(textInterfacesHint) + 1;
        settingsLayout->insertWidget(at, m_oscSettings);
        settingsLayout->insertWidget(at + 1, m_httpSettings);
    }
    // Tab goes from the list through the settings to the footer, and through
    // the OSC settings just before the preset button, as it did when the
    // page's markup held the settings.
    QWidget* chain[] = {before,
                        textMulticastIp,
                        textMulticastPort,
                        listInterfaces,
                        Element<QWidget>("buttonCancel"),
                        Element<QWidget>("buttonOk"),
                        after};
    for (std::size_t i = 1; i < std::size(chain); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
    if (m_oscSettings && m_httpSettings && afterOsc) {
        // Collected first: each move below changes the chain being read.
        // setTabOrder ignores a widget that takes no focus.
        QList<QWidget*> boxed;
        for (QWidget* box : {static_cast<QWidget*>(m_oscSettings),
                             static_cast<QWidget*>(m_httpSettings)}) {
            for (QWidget* w = box->nextInFocusChain(); box->isAncestorOf(w);
                 w = w->nextInFocusChain()) {
                if (w->focusPolicy() & Qt::TabFocus) boxed << w;
            }
        }
        QWidget* previous = afterOsc->previousInFocusChain();
        for (QWidget* w : boxed) {
            QWidget::setTabOrder(previous, w);
            previous = w;
        }
        QWidget::setTabOrder(previous, afterOsc);
    }

    connect(Element<QAbstractButton>("buttonOk"), &QAbstractButton::clicked, this,
            &SettingsPane::buttonOk_Click);
    connect(Element<QAbstractButton>("buttonCancel"), &QAbstractButton::clicked, this,
            &SettingsPane::buttonCancel_Click);
    // Enter in either box applies, as the Apply button does.
    connect(textMulticastIp, &QLineEdit::returnPressed, this, &SettingsPane::buttonOk_Click);
    connect(textMulticastPort, &QLineEdit::returnPressed, this, &SettingsPane::buttonOk_Click);
    // The reason stays until the operator types anew.
    connect(textMulticastIp, &QLineEdit::textEdited, this,
            [this] { ShowRefusal(textMulticastIpError, {}); });
    connect(textMulticastPort, &QLineEdit::textEdited, this,
            [this] { ShowRefusal(textMulticastPortError, {}); });
    ShowStored();
}

void SettingsPane::Open() {
    ShowInterfaces();
    textMulticastIp->setFocus();
}

void SettingsPane::buttonOk_Click() { ApplyMulticastSettings(); }

void SettingsPane::buttonCancel_Click() {
    ShowStored();
    m_closePane();
}

QCoro::Task<> SettingsPane::ApplyMulticastSettings() {
    // A second Apply while the transport restarts would restart it again midway.
    if (m_applying) co_return;
    QPointer<SettingsPane> self(this);
    const auto ip = Settings::ParseMulticastIp(textMulticastIp->text());
    const auto port = Settings::ParseMulticastPort(textMulticastPort->text());
    ShowRefusal(textMulticastIpError, ip ? QString() : Text("MulticastIpRefusedText"));
    ShowRefusal(textMulticastPortError, port ? QString() : Text("MulticastPortRefusedText"));
    // Nothing is stored unless both are good: the stored pair is always one
    // the transport was told of.
    if (!ip || !port) {
        ShowStored();
        co_return;
    }
    // Refused OSC values keep the pane open with the operator's text.
    std::optional<Services::OscSettings> osc;
    if (m_oscSettings) {
        auto read = m_oscSettings->Read();
        if (std::holds_alternative<QString>(read)) co_return;
        osc = std::get<Services::OscSettings>(read);
    }
    std::optional<Services::HttpSettings> http;
    if (m_httpSettings) {
        auto read = m_httpSettings->Read();
        if (std::holds_alternative<QString>(read)) co_return;
        http = std::get<Services::HttpSettings>(read);
    }
    if (!(*ip == Settings::MulticastIp())) Settings::SetMulticastIp(*ip);
    if (*port != Settings::MulticastPort()) Settings::SetMulticastPort(*port);
    // A choice given on the command line is for this run only and not stored.
    if (InterfaceOverride().isEmpty()) {
        const QStringList interfaces = m_interfaceChoice->Chosen();
        if (interfaces != Settings::MulticastInterfaces())
            Settings::SetMulticastInterfaces(interfaces);
    }
    bool oscFailed = false;
    if (osc) {
        osc->Write(*Settings::Store());
        const QString problem = m_parts.ApplyOsc ? m_parts.ApplyOsc() : QString();
        // Otherwise what Read said stays: a list that admits nobody.
        if (!problem.isEmpty()) m_oscSettings->ShowProblem(problem);
        oscFailed = !problem.isEmpty();
    }
    bool httpFailed = false;
    if (http) {
        http->Write(*Settings::Store());
        const QString problem = m_parts.ApplyHttp ? m_parts.ApplyHttp() : QString();
        m_httpSettings->ShowProblem(problem);
        httpFailed = !problem.isEmpty();
    }
    bool failed = false;
    m_applying = true;
    try {
        // Unchanged values restart the transport too: Apply is how the
        // operator retries after the socket could not be created.
        co_await m_viewModel.OnMulticastSettingsChanged();
    } catch (...) {
        failed = true;
    }
    if (!self) co_return;
    m_applying = false;
    if (failed) {
        ShowStored();
        co_return;
    }
    if (oscFailed || httpFailed) co_return;
    m_closePane();
}

void SettingsPane::ShowRefusal(QLabel* label, const QString& reason) {
    label->setText(reason);
    label->setVisible(!reason.isEmpty());
    QWidget* box = label == textMulticastIpError ? static_cast<QWidget*>(textMulticastIp)
                                                 : static_cast<QWidget*>(textMulticastPort);
    box->setAccessibleDescription(reason);
}

void SettingsPane::ShowStored() {
    // Not loaded yet: loading shows what is stored then.
    if (!IsLoaded()) return;
    textMulticastIp->setText(Settings::MulticastIp().DisplayName());
    textMulticastPort->setText(Settings::MulticastPort());
    ShowInterfaces();
    if (m_oscSettings) m_oscSettings->Show(Services::OscSettings::Read(*Settings::Store()));
    if (m_httpSettings) {
        m_httpSettings->Show(
            Services::HttpSettings::Read(*Settings::Store()),
            m_parts.HttpPortOverride ? m_parts.HttpPortOverride() : std::optional<int>());
    }
}

void SettingsPane::Reset() {
    if (!IsLoaded()) return;
    ShowStored();
    ShowRefusal(textMulticastIpError, {});
    ShowRefusal(textMulticastPortError, {});
}

void SettingsPane::ShowInterfaces() {
    const QStringList fixed = InterfaceOverride();
    const auto interfaces =
        m_parts.Interfaces ? m_parts.Interfaces() : Platform::ListNetworkInterfaces();
    m_interfaceChoice->Show(interfaces,
                            fixed.isEmpty() ? Settings::MulticastInterfaces() : fixed,
                            !fixed.isEmpty());
    if (m_httpSettings) {
        QStringList addresses;
        for (const auto& interface : interfaces) {
            if (interface.up && !interface.loopback) addresses << interface.ipv4;
        }
        m_httpSettings->ShowAddresses(addresses);
    }
    textInterfacesHint->setText(Text(fixed.isEmpty() ? "InterfacesHint" : "InterfacesFixedHint"));
}

}  // namespace KelmControl
