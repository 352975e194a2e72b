#include "Services/PresetStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <cmath>

#include "Services/GainDecibels.h"
#include "Services/UnitFields.h"

namespace KelmControl::Services {

namespace {

const QString SUFFIX = QStringLiteral(".json");
const QString KEY_FORMAT = QStringLiteral("format");
const QString KEY_VERSION = QStringLiteral("version");
const QString KEY_SETTINGS = QStringLiteral("settings");
const QString FORMAT = QStringLiteral("kelm-preset");
constexpr qsizetype MAX_NAME_LENGTH = 100;
constexpr qint64 MAX_FILE_SIZE = 64 * 1024;

bool IsComplete(const Model::SettingsChange& s) {
    return s.InputGain && s.InputType && s.ManualInputControlEnabled && s.TalkbackButtonMode &&
           s.ProgramButtonMode && s.TalkbackMutesPgm && s.ProgramMutesTb && s.FeedbackPotLimited &&
           s.CuePotLimited;
}

QString OnOff(bool value) { return value ? QStringLiteral("on") : QStringLiteral("off"); }

}  // namespace

QString PresetStore::DefaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/presets");
}

PresetStore::PresetStore(QString folder) : m_folder(std::move(folder)) {}

std::optional<QString> PresetStore::CheckName(const QString& name) {
    if (name.isEmpty()) return QStringLiteral("a preset needs a name");
    if (name.size() > MAX_NAME_LENGTH) {
        return QStringLiteral("a preset name has at most %1 characters").arg(MAX_NAME_LENGTH);
    }
    if (name.startsWith(QLatin1Char('.'))) {
        return QStringLiteral("a preset name may not begin with a dot");
    }
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\')) {
            return QStringLiteral("a preset name may not hold / or \\");
        }
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            return QStringLiteral("a preset name may not hold control characters");
        }
    }
    return std::nullopt;
}

QString PresetStore::PathOf(const QString& name) const { return m_folder + u'/' + name + SUFFIX; }

QByteArray PresetStore::Encode(const Model::SettingsChange& s) {
    using namespace UnitFields;
    const QJsonObject settings{
        {GAIN_DB, GainDbFromRaw(s.InputGain.value_or(0))},
        {INPUT, InputName(s.InputType.value_or(Model::EInputSel::Line))},
        {MANUAL_INPUT, OnOff(s.ManualInputControlEnabled.value_or(false))},
        {TALKBACK_MODE, ModeName(s.TalkbackButtonMode.value_or(Model::EButtonMode::Intelligent))},
        {PROGRAM_MODE, ModeName(s.ProgramButtonMode.value_or(Model::EButtonMode::Intelligent))},
        {TALKBACK_MUTES_PROGRAM, OnOff(s.TalkbackMutesPgm.value_or(false))},
        {PROGRAM_MUTES_TALKBACK, OnOff(s.ProgramMutesTb.value_or(false))},
        {FEEDBACK_POT_LIMITED, OnOff(s.FeedbackPotLimited.value_or(true))},
        {CUE_POT_LIMITED, OnOff(s.CuePotLimited.value_or(true))},
    };
    const QJsonObject root{{KEY_FORMAT, FORMAT}, {KEY_VERSION, VERSION}, {KEY_SETTINGS, settings}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::variant<Model::SettingsChange, QString> PresetStore::Decode(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return QStringLiteral("it is not a JSON object");
    }
    const QJsonObject root = document.object();
    if (root.value(KEY_FORMAT).toString() != FORMAT) {
        return QStringLiteral("it is not a preset (no \"format\": \"kelm-preset\")");
    }
    const QJsonValue version = root.value(KEY_VERSION);
    if (!version.isDouble() || version.toDouble() != VERSION) {
        return QStringLiteral("it is of version ") +
               (version.isDouble() ? QString::number(version.toDouble())
                                   : QStringLiteral("(none)")) +
               QStringLiteral("; this program reads version ") + QString::number(VERSION);
    }
    const QJsonValue settingsValue = root.value(KEY_SETTINGS);
    if (!settingsValue.isObject()) return QStringLiteral("it has no \"settings\" object");
    const QJsonObject settings = settingsValue.toObject();
    Model::SettingsChange change;
    for (const QString& field : UnitFields::SettingNames()) {
        const QJsonValue value = settings.value(field);
        QString text;
        if (field == UnitFields::GAIN_DB) {
            if (!value.isDouble()) return QStringLiteral("\"") + field + "\" is not a number";
            text = QString::number(value.toDouble(), 'g', 17);
        } else {
            if (!value.isString()) return QStringLiteral("\"") + field + "\" is missing";
            text = value.toString();
        }
        if (auto problem = UnitFields::ParseField(field, text, change)) return *problem;
    }
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        if (!UnitFields::SettingNames().contains(it.key())) {
            return QStringLiteral("unknown field \"") + it.key() + QStringLiteral("\"");
        }
    }
    return change;
}

std::optional<QString> PresetStore::Save(const QString& name,
                                         const Model::SettingsChange& settings) const {
    if (auto problem = CheckName(name)) return *problem;
    if (!IsComplete(settings)) return QStringLiteral("the unit's settings are not all known");
    if (!QDir().mkpath(m_folder)) return QStringLiteral("cannot create ") + m_folder;
    QSaveFile file(PathOf(name));
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    file.write(Encode(settings));
    if (!file.commit()) return file.errorString();
    return std::nullopt;
}

std::variant<Model::SettingsChange, QString> PresetStore::Load(const QString& name) const {
    const QString refused = QStringLiteral("preset \"") + name + QStringLiteral("\" refused: ");
    if (auto problem = CheckName(name)) return refused + *problem;
    QFile file(PathOf(name));
    if (!file.exists())
        return QStringLiteral("no preset \"") + name + QStringLiteral("\" in ") + m_folder;
    if (file.size() > MAX_FILE_SIZE) return refused + QStringLiteral("the file is too large");
    if (!file.open(QIODevice::ReadOnly)) return refused + file.errorString();
    auto decoded = Decode(file.readAll());
    if (auto* problem = std::get_if<QString>(&decoded)) return refused + *problem;
    return decoded;
}

QStringList PresetStore::List() const {
    QStringList names;
    const QStringList files =
        QDir(m_folder).entryList({QStringLiteral("*") + SUFFIX}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        const QString name = file.chopped(SUFFIX.size());
        if (!CheckName(name)) names << name;
    }
    return names;
}

}  // namespace KelmControl::Services
