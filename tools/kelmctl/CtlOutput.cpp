#include "CtlOutput.h"

#include <QDateTime>
#include <QJsonDocument>
#include <cstdio>

#include "Platform/DisplayText.h"
#include "Services/GainDecibels.h"
#include "Services/UnitFields.h"

namespace KelmControl::Tools::CtlOutput {

namespace {

bool g_json = false;
bool g_verbose = false;

QString Value(const QJsonValue& value) {
    if (value.isBool()) return Services::UnitFields::BoolName(value.toBool());
    if (value.isDouble()) return QString::number(value.toDouble());
    return value.toString();
}

// leftJustified does not cut by default, so text longer than the width comes back whole.
QString Pad(const QString& text, qsizetype width) { return text.leftJustified(width); }

void ToStandardError(const QString& line) {
    std::fputs((line + u'\n').toUtf8().constData(), stderr);
    std::fflush(stderr);
}

// Debug, info and warning lines of the services are for --verbose; what
// goes wrong is told by the command itself, with its exit status.
void OnMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (!g_verbose && type != QtCriticalMsg && type != QtFatalMsg) return;
    ToStandardError(QStringLiteral("kelmctl: ") + message);
}

}  // namespace

void Configure(bool json, bool verbose) {
    g_json = json;
    g_verbose = verbose;
    qInstallMessageHandler(OnMessage);
}

// Writes UTF-8 whatever the locale is. The flush makes each piece visible at once to a reader on a
// pipe, which matters for watch, where the process keeps running between lines.
void Out(const QString& text) {
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Compact puts the object on one line without a final newline, so it is added here; a stream of
// watch events is then one JSON object per line.
void OutJson(const QJsonObject& object) {
    Out(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + u'\n');
}

// Indented output already ends in a newline, so none is added.
void OutJson(const QJsonArray& array) {
    Out(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)));
}

int Fail(int code, const QString& text, const QJsonObject& extra) {
    if (g_json) {
        QJsonObject object = extra;
        object.insert(QStringLiteral("error"), text);
        object.insert(QStringLiteral("code"), code);
        ToStandardError(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    } else {
        ToStandardError(QStringLiteral("kelmctl: ") + text);
    }
    return code;
}

void Warn(const QString& text) {
    if (g_json) {
        ToStandardError(QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("warning"), text}}).toJson(QJsonDocument::Compact)));
    } else {
        ToStandardError(QStringLiteral("kelmctl: ") + text);
    }
}

void Note(const QString& text) {
    if (g_verbose) ToStandardError(QStringLiteral("kelmctl: ") + text);
}

QJsonObject UnitJson(const QString& name, const QString& id) {
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("id"), id.isEmpty() ? QJsonValue() : QJsonValue(id)}};
}

QJsonArray UnitsJson(const QList<Model::DeviceInfoPtr>& units) {
    QJsonArray array;
    for (const auto& unit : units) array.append(UnitJson(unit->InstanceName(), unit->Id()));
    return array;
}

QString UnitText(const QString& name, const QString& id) {
    return id.isEmpty() ? Platform::VisibleText(name)
                        : Platform::VisibleText(name) + QStringLiteral(" (") + id + u')';
}

QJsonObject ListEntry(const Services::UnitSnapshot& unit) {
    QJsonObject entry = UnitJson(unit.Name, unit.Id);
    entry.insert(QStringLiteral("host"), unit.HostName);
    entry.insert(QStringLiteral("model"), unit.Model);
    entry.insert(QStringLiteral("firmware"), unit.FirmwareVersion);
    entry.insert(QStringLiteral("alive"), unit.Alive);
    return entry;
}

QString ListTable(const QList<Services::UnitSnapshot>& units) {
    const QStringList headings{QStringLiteral("NAME"),     QStringLiteral("ID"),
                               QStringLiteral("HOST"),     QStringLiteral("MODEL"),
                               QStringLiteral("FIRMWARE"), QStringLiteral("ALIVE")};
    QList<QStringList> rows{headings};
    for (const auto& unit : units) {
        rows << QStringList{Platform::VisibleText(unit.Name),
                            unit.Id,
                            Platform::VisibleText(unit.HostName),
                            Platform::VisibleText(unit.Model),
                            Platform::VisibleText(unit.FirmwareVersion),
                            Services::UnitFields::BoolName(unit.Alive)};
    }
    QList<qsizetype> widths(headings.size(), 0);
    for (const auto& row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    }
    QString text;
    for (const auto& row : rows) {
        QString line;
        for (qsizetype i = 0; i < row.size(); ++i) {
            line += i + 1 < row.size() ? Pad(row[i], widths[i] + 2) : row[i];
        }
        text += line + u'\n';
    }
    return text;
}

QString StateText(const Services::UnitSnapshot& unit) {
    const QJsonObject json = unit.ToJson();
    QString text;
    // In the order of the JSON object's fields as they are built, not sorted.
    for (const QString& key : Services::UnitSnapshot::FieldNames()) {
        QString value = Value(json.value(key));
        if (key == Services::UnitFields::GAIN_DB) value = Services::GainDbText(unit.InputGain);
        text += key + QStringLiteral(": ") + Platform::VisibleText(value) + u'\n';
    }
    return text;
}

QJsonObject WatchJson(const Services::UnitChange& change) {
    QJsonObject json;
    if (change.Kind == Services::UnitChange::EKind::Found ||
        change.Kind == Services::UnitChange::EKind::Lost) {
        json = UnitJson(change.Name, change.Id);
        if (change.Kind == Services::UnitChange::EKind::Found) {
            json.insert(QStringLiteral("host"), change.State.HostName);
            json.insert(QStringLiteral("model"), change.State.Model);
        }
    } else {
        json = change.State.ToJson();
    }
    json.insert(QStringLiteral("event"), Services::UnitChange::KindName(change.Kind));
    json.insert(QStringLiteral("time"),
                QDateTime::currentDateTime()
                    .toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc())
                    .toString(Qt::ISODateWithMs));
    return json;
}

QString WatchText(const Services::UnitChange& change) {
    const QString head = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz ")) +
                         Services::UnitChange::KindName(change.Kind) + u' ' +
                         UnitText(change.Name, change.Id);
    if (change.Kind == Services::UnitChange::EKind::Found ||
        change.Kind == Services::UnitChange::EKind::Lost) {
        return head + u'\n';
    }
    QStringList fields;
    const QJsonObject json = change.State.ToJson();
    for (const QString& name :
         {QStringLiteral("alive"), Services::UnitFields::GAIN_DB, Services::UnitFields::GAIN_RAW,
          Services::UnitFields::INPUT, Services::UnitFields::MANUAL_INPUT,
          Services::UnitFields::TALKBACK_MODE, Services::UnitFields::PROGRAM_MODE,
          Services::UnitFields::TALKBACK_MUTES_PROGRAM,
          Services::UnitFields::PROGRAM_MUTES_TALKBACK, Services::UnitFields::FEEDBACK_POT_LIMITED,
          Services::UnitFields::CUE_POT_LIMITED, QStringLiteral("talkback"),
          QStringLiteral("program"), QStringLiteral("firmware")}) {
        QString value = Value(json.value(name));
        if (name == Services::UnitFields::GAIN_DB) {
            value = Services::GainDbText(change.State.InputGain);
        }
        fields << name + u'=' + Platform::VisibleText(value);
    }
    return head + u' ' + fields.join(u' ') + u'\n';
}

}  // namespace KelmControl::Tools::CtlOutput
