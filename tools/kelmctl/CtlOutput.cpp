#include "CtlOutput.h"

#include <QDateTime>
#include <QJsonDocument>
#include <cstdio>

#include "Platform/DisplayText.h"
#include "Services/UnitFields.h"

namespace KelmControl::Tools::CtlOutput {

namespace {

QString Value(const QJsonValue& value) {
    if (value.isBool()) return Services::UnitFields::BoolName(value.toBool());
    if (value.isDouble()) return QString::number(value.toDouble());
    return value.toString();
}

QString Pad(const QString& text, qsizetype width) { return text.leftJustified(width); }

}  // namespace

void Out(const QString& text) {
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void Error(const QString& text) {
    std::fputs((QStringLiteral("kelmctl: ") + text + u'\n').toUtf8().constData(), stderr);
}

void OutJson(const QJsonObject& object) {
    Out(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + u'\n');
}

void OutJson(const QJsonArray& array) {
    Out(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)));
}

QJsonObject ListEntry(const Services::UnitSnapshot& unit) {
    return QJsonObject{{QStringLiteral("name"), unit.Name},
                       {QStringLiteral("id"), unit.Id},
                       {QStringLiteral("host"), unit.HostName},
                       {QStringLiteral("model"), unit.Model},
                       {QStringLiteral("firmware"), unit.FirmwareVersion},
                       {QStringLiteral("alive"), unit.Alive}};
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
                            unit.Alive ? QStringLiteral("yes") : QStringLiteral("no")};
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
    for (auto it = json.begin(); it != json.end(); ++it) {
        text += it.key() + QStringLiteral(": ") + Platform::VisibleText(Value(it.value())) + u'\n';
    }
    return text;
}

QJsonObject WatchJson(const Services::UnitChange& change) {
    QJsonObject json;
    if (change.Kind == Services::UnitChange::EKind::Found ||
        change.Kind == Services::UnitChange::EKind::Lost) {
        json =
            QJsonObject{{QStringLiteral("name"), change.Name}, {QStringLiteral("id"), change.Id}};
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
                         Platform::VisibleText(change.Name) + QStringLiteral(" (") + change.Id +
                         u')';
    if (change.Kind == Services::UnitChange::EKind::Found ||
        change.Kind == Services::UnitChange::EKind::Lost) {
        return head + u'\n';
    }
    QStringList fields;
    const QJsonObject json = change.State.ToJson();
    for (const char* key :
         {"alive", "gain_db", "gain_raw", "input", "manual_input", "talkback_mode", "program_mode",
          "talkback_mutes_program", "program_mutes_talkback", "feedback_pot_limited",
          "cue_pot_limited", "talkback", "program", "firmware"}) {
        const QString name = QLatin1String(key);
        fields << name + u'=' + Platform::VisibleText(Value(json.value(name)));
    }
    return head + u' ' + fields.join(u' ') + u'\n';
}

}  // namespace KelmControl::Tools::CtlOutput
