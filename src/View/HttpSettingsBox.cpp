#include "View/HttpSettingsBox.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "Platform/CompositeFormat.h"
#include "Platform/ResourceLoader.h"

namespace KelmControl::View {

namespace {

QString Text(const char* key) {
    return Platform::ResourceLoader::GetString(QString::fromLatin1(key));
}

QString Text(const char* key, const QStringList& values) {
    return Platform::FormatComposite(Text(key), values);
}

std::optional<int> ParsePort(const QString& text) {
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    if (!ok || port < 1 || port > 65535) return std::nullopt;
    return port;
}

QString Url(const QString& address, int port) {
    return QStringLiteral("http://%1:%2/").arg(address, QString::number(port));
}

}  // namespace

HttpSettingsBox::HttpSettingsBox(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("httpSettings"));
    checkHttpEnabled = new QCheckBox(Text("HttpEnabledText"), this);
    checkHttpEnabled->setObjectName(QStringLiteral("checkHttpEnabled"));
    textHttpPort = new QLineEdit(this);
    textHttpPort->setObjectName(QStringLiteral("textHttpPort"));
    auto* portLabel = new QLabel(Text("HttpPortLabel"), this);
    portLabel->setTextFormat(Qt::PlainText);
    portLabel->setBuddy(textHttpPort);
    checkHttpAllowLan = new QCheckBox(Text("HttpAllowLanText"), this);
    checkHttpAllowLan->setObjectName(QStringLiteral("checkHttpAllowLan"));
    checkHttpLocalNeedsToken = new QCheckBox(Text("HttpLocalNeedsTokenText"), this);
    checkHttpLocalNeedsToken->setObjectName(QStringLiteral("checkHttpLocalNeedsToken"));
    textHttpWhere = new QLabel(this);
    textHttpWhere->setObjectName(QStringLiteral("textHttpWhere"));
    textHttpWhere->setTextFormat(Qt::PlainText);
    textHttpWhere->setWordWrap(true);
    // The addresses are there to be copied into a browser.
    textHttpWhere->setTextInteractionFlags(Qt::TextSelectableByMouse);
    textHttpWhere->setStyleSheet(QStringLiteral("color: #6b7280; font-size: 8pt;"));
    textHttpError = new QLabel(this);
    textHttpError->setObjectName(QStringLiteral("textHttpError"));
    textHttpError->setTextFormat(Qt::PlainText);
    textHttpError->setWordWrap(true);
    textHttpError->setStyleSheet(QStringLiteral("color: #b3261e; font-size: 8pt;"));
    textHttpError->setVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(checkHttpEnabled);
    layout->addWidget(portLabel);
    layout->addWidget(textHttpPort);
    layout->addWidget(checkHttpAllowLan);
    layout->addWidget(checkHttpLocalNeedsToken);
    layout->addWidget(textHttpWhere);
    layout->addWidget(textHttpError);

    connect(checkHttpEnabled, &QCheckBox::toggled, this, &HttpSettingsBox::UpdateEnabled);
    connect(checkHttpAllowLan, &QCheckBox::toggled, this, &HttpSettingsBox::UpdateWhere);
    connect(checkHttpLocalNeedsToken, &QCheckBox::toggled, this, &HttpSettingsBox::UpdateWhere);
    connect(textHttpPort, &QLineEdit::textEdited, this, [this] {
        ShowProblem({});
        UpdateWhere();
    });
    UpdateEnabled();
}

void HttpSettingsBox::Show(const Services::HttpSettings& settings, std::optional<int> fixedPort) {
    m_shown = settings;
    m_fixedPort = fixedPort;
    checkHttpEnabled->setChecked(fixedPort || settings.Enabled);
    textHttpPort->setText(QString::number(fixedPort.value_or(settings.Port)));
    checkHttpAllowLan->setChecked(settings.AllowLan);
    checkHttpLocalNeedsToken->setChecked(settings.LocalNeedsToken);
    ShowProblem({});
    UpdateEnabled();
}

void HttpSettingsBox::ShowAddresses(QStringList addresses) {
    m_addresses = std::move(addresses);
    UpdateWhere();
}

std::variant<Services::HttpSettings, QString> HttpSettingsBox::Read() {
    Services::HttpSettings settings = m_shown;
    settings.AllowLan = checkHttpAllowLan->isChecked();
    settings.LocalNeedsToken = checkHttpLocalNeedsToken->isChecked();
    // The command line's port is for this run: the stored switch and port stay.
    if (m_fixedPort) return settings;
    settings.Enabled = checkHttpEnabled->isChecked();
    const auto port = ParsePort(textHttpPort->text());
    // A port the operator cannot see while the API is off is not checked.
    if (!port && settings.Enabled) {
        ShowProblem(Text("HttpPortRefusedText"));
        return Text("HttpPortRefusedText");
    }
    if (port) settings.Port = *port;
    return settings;
}

void HttpSettingsBox::ShowProblem(const QString& text) {
    textHttpError->setText(text);
    textHttpError->setVisible(!text.isEmpty());
    textHttpPort->setAccessibleDescription(text);
}

void HttpSettingsBox::UpdateEnabled() {
    const bool on = checkHttpEnabled->isChecked();
    checkHttpEnabled->setEnabled(!m_fixedPort);
    textHttpPort->setEnabled(on && !m_fixedPort);
    checkHttpAllowLan->setEnabled(on);
    checkHttpLocalNeedsToken->setEnabled(on);
    UpdateWhere();
}

void HttpSettingsBox::UpdateWhere() {
    QStringList lines;
    if (m_fixedPort) lines << Text("HttpFixedHint", {QString::number(*m_fixedPort)});
    if (!checkHttpEnabled->isChecked()) {
        lines << Text("HttpOffText");
        textHttpWhere->setText(lines.join(u'\n'));
        return;
    }
    const bool lan = checkHttpAllowLan->isChecked();
    const bool localToken = checkHttpLocalNeedsToken->isChecked();
    if (const auto port = ParsePort(textHttpPort->text())) {
        lines << Text("HttpLocalUrlText", {Url(QStringLiteral("127.0.0.1"), *port)});
        if (lan && m_addresses.isEmpty()) {
            lines << Text("HttpLanNoAddressText", {QString::number(*port)});
        } else if (lan) {
            QStringList urls;
            for (const QString& address : m_addresses) urls << Url(address, *port);
            lines << Text("HttpLanUrlText", {urls.join(u'\n')});
        }
    }
    if (localToken) {
        lines << Text("HttpTokenEveryHint");
    } else if (lan) {
        lines << Text("HttpTokenLanHint");
    }
    textHttpWhere->setText(lines.join(u'\n'));
}

}  // namespace KelmControl::View
