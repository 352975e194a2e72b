#include "View/OscSettingsBox.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "Platform/CompositeFormat.h"
#include "Platform/ResourceLoader.h"
#include "View/ReasonTexts.h"

namespace KelmControl::View {

namespace {

QString Text(const char* key) {
    return Platform::ResourceLoader::GetString(QString::fromLatin1(key));
}

QLabel* Label(const char* key, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(Text(key), parent);
    label->setTextFormat(Qt::PlainText);
    // The pane is narrow: a long label wraps rather than widening it.
    label->setWordWrap(true);
    label->setBuddy(buddy);
    return label;
}

}  // namespace

OscSettingsBox::OscSettingsBox(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("oscSettings"));
    checkOscEnabled = new QCheckBox(Text("OscEnabledText"), this);
    checkOscEnabled->setObjectName(QStringLiteral("checkOscEnabled"));
    textOscPort = new QLineEdit(this);
    textOscPort->setObjectName(QStringLiteral("textOscPort"));
    checkOscAllowLan = new QCheckBox(Text("OscAllowLanText"), this);
    checkOscAllowLan->setObjectName(QStringLiteral("checkOscAllowLan"));
    textOscClients = new QLineEdit(this);
    textOscClients->setObjectName(QStringLiteral("textOscClients"));
    textOscFeedback = new QLineEdit(this);
    textOscFeedback->setObjectName(QStringLiteral("textOscFeedback"));
    textOscError = new QLabel(this);
    textOscError->setObjectName(QStringLiteral("textOscError"));
    textOscError->setTextFormat(Qt::PlainText);
    textOscError->setWordWrap(true);
    textOscError->setStyleSheet(QStringLiteral("color: #b3261e; font-size: 8pt;"));
    textOscError->setVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(checkOscEnabled);
    layout->addWidget(Label("OscPortLabel", textOscPort, this));
    layout->addWidget(textOscPort);
    layout->addWidget(checkOscAllowLan);
    layout->addWidget(Label("OscClientsLabel", textOscClients, this));
    layout->addWidget(textOscClients);
    layout->addWidget(Label("OscFeedbackLabel", textOscFeedback, this));
    layout->addWidget(textOscFeedback);
    layout->addWidget(textOscError);

    connect(checkOscEnabled, &QCheckBox::toggled, this, &OscSettingsBox::UpdateEnabled);
    connect(checkOscAllowLan, &QCheckBox::toggled, this, &OscSettingsBox::UpdateEnabled);
    connect(textOscPort, &QLineEdit::textEdited, this, [this] { ShowProblem({}); });
    connect(textOscClients, &QLineEdit::textEdited, this, [this] { ShowProblem({}); });
    connect(textOscFeedback, &QLineEdit::textEdited, this, [this] { ShowProblem({}); });
    UpdateEnabled();
}

void OscSettingsBox::Show(const Services::OscSettings& settings) {
    checkOscEnabled->setChecked(settings.Enabled);
    textOscPort->setText(QString::number(settings.Port));
    m_shown = settings;
    checkOscAllowLan->setChecked(settings.AllowLan);
    textOscClients->setText(
        (settings.AllowedClients + settings.RefusedClients).join(QStringLiteral(", ")));
    textOscFeedback->setText(Services::OscSettings::TargetText(settings.FeedbackTarget));
    ShowProblem(settings.Enabled ? NobodyAdmittedText(settings) : QString());
    UpdateEnabled();
}

std::variant<Services::OscSettings, QString> OscSettingsBox::Read() {
    Services::OscSettings settings = m_shown;
    settings.Enabled = checkOscEnabled->isChecked();
    settings.AllowLan = checkOscAllowLan->isChecked();
    bool ok = false;
    const int port = textOscPort->text().trimmed().toInt(&ok);
    if (!ok || port < 1 || port > 65535) {
        ShowProblem(Text("OscPortRefusedText"));
        return Text("OscPortRefusedText");
    }
    settings.Port = port;
    const auto clients = Services::OscSettings::ParseClients(textOscClients->text());
    if (const auto* bad = std::get_if<QString>(&clients)) {
        const QString problem = Platform::FormatComposite(Text("OscClientsRefusedText"), {*bad});
        ShowProblem(problem);
        return problem;
    }
    settings.AllowedClients = std::get<QStringList>(clients);
    settings.RefusedClients.clear();
    const auto target = Services::OscSettings::ParseTarget(textOscFeedback->text());
    if (!target) {
        const QString problem = Platform::FormatComposite(Text("OscFeedbackRefusedText"),
                                                          {textOscFeedback->text().trimmed()});
        ShowProblem(problem);
        return problem;
    }
    settings.FeedbackTarget = *target;
    // Stored as asked, but said: the status bar keeps saying it.
    ShowProblem(settings.Enabled ? NobodyAdmittedText(settings) : QString());
    return settings;
}

void OscSettingsBox::ShowProblem(const QString& text) {
    textOscError->setText(text);
    textOscError->setVisible(!text.isEmpty());
}

void OscSettingsBox::UpdateEnabled() {
    const bool on = checkOscEnabled->isChecked();
    textOscPort->setEnabled(on);
    checkOscAllowLan->setEnabled(on);
    textOscClients->setEnabled(on && checkOscAllowLan->isChecked());
    textOscFeedback->setEnabled(on);
}

}  // namespace KelmControl::View
