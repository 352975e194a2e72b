#include "ApiAnswers.h"

#include "CtlRun.h"
#include "Services/ChangeRequest.h"
#include "Services/UnitFields.h"

namespace KelmControl::Tools::ApiAnswers {

namespace {

using Model::EChangeResult;
namespace Fields = Services::UnitFields;

bool Flag(const QJsonObject& unit, const QString& key) { return unit.value(key).toBool(); }

QString Text(const QJsonObject& unit, const char* key) {
    return unit.value(QLatin1String(key)).toString();
}

}  // namespace

Services::UnitSnapshot Snapshot(const QJsonObject& unit) {
    Services::UnitSnapshot s;
    s.Name = Text(unit, "name");
    s.Id = Text(unit, "id");
    s.HostName = Text(unit, "host");
    s.Model = Text(unit, "model");
    s.FirmwareVersion = Text(unit, "firmware");
    s.MulticastAddress = Text(unit, "multicast_address");
    s.MulticastPort = QString::number(unit.value(QStringLiteral("multicast_port")).toInt());
    s.Alive = Flag(unit, QStringLiteral("alive"));
    s.StatusValid = Flag(unit, QStringLiteral("status_valid"));
    s.InputGain = static_cast<std::uint8_t>(std::clamp(unit.value(Fields::GAIN_RAW).toInt(), 0, 255));
    s.InputType = Fields::ParseInput(unit.value(Fields::INPUT).toString()).value_or(s.InputType);
    s.ManualInputControlEnabled = Flag(unit, Fields::MANUAL_INPUT);
    s.TalkbackButtonMode =
        Fields::ParseMode(unit.value(Fields::TALKBACK_MODE).toString()).value_or(s.TalkbackButtonMode);
    s.ProgramButtonMode =
        Fields::ParseMode(unit.value(Fields::PROGRAM_MODE).toString()).value_or(s.ProgramButtonMode);
    s.TalkbackMutesPgm = Flag(unit, Fields::TALKBACK_MUTES_PROGRAM);
    s.ProgramMutesTb = Flag(unit, Fields::PROGRAM_MUTES_TALKBACK);
    s.FeedbackPotLimited = Flag(unit, Fields::FEEDBACK_POT_LIMITED);
    s.CuePotLimited = Flag(unit, Fields::CUE_POT_LIMITED);
    s.TalkbackState = Flag(unit, Fields::TALKBACK);
    s.ProgramState = Flag(unit, Fields::PROGRAM);
    s.MeterLevel = static_cast<std::uint32_t>(
        std::max<qint64>(unit.value(QStringLiteral("meter")).toInteger(), 0));
    return s;
}

QJsonObject ChangeBody(const Model::SettingsChange& c) {
    QJsonObject body;
    if (c.InputGain) body.insert(Fields::GAIN_RAW, *c.InputGain);
    if (c.InputType) body.insert(Fields::INPUT, Fields::InputName(*c.InputType));
    if (c.ManualInputControlEnabled) body.insert(Fields::MANUAL_INPUT, *c.ManualInputControlEnabled);
    if (c.TalkbackButtonMode) body.insert(Fields::TALKBACK_MODE, Fields::ModeName(*c.TalkbackButtonMode));
    if (c.ProgramButtonMode) body.insert(Fields::PROGRAM_MODE, Fields::ModeName(*c.ProgramButtonMode));
    if (c.TalkbackMutesPgm) body.insert(Fields::TALKBACK_MUTES_PROGRAM, *c.TalkbackMutesPgm);
    if (c.ProgramMutesTb) body.insert(Fields::PROGRAM_MUTES_TALKBACK, *c.ProgramMutesTb);
    if (c.FeedbackPotLimited) body.insert(Fields::FEEDBACK_POT_LIMITED, *c.FeedbackPotLimited);
    if (c.CuePotLimited) body.insert(Fields::CUE_POT_LIMITED, *c.CuePotLimited);
    return body;
}

UnitResult ChangeResult(const QString& name, const QString& id, const ApiAnswer& answer) {
    const QString result = answer.Object().value(QStringLiteral("result")).toString();
    for (const EChangeResult known :
         {EChangeResult::Confirmed, EChangeResult::NotConfirmed, EChangeResult::NotAnswering}) {
        // The status and the result must agree: a 200 that is not "applied" is no confirmation.
        const int status = known == EChangeResult::Confirmed      ? 200
                           : known == EChangeResult::NotConfirmed ? 504
                                                                  : 409;
        if (answer.Status == status && result == Services::ChangeResultText(known)) {
            return ResultOf(name, id, known);
        }
    }
    if (answer.Status == 404) return {name, id, QStringLiteral("not found"), EXIT_NOT_FOUND};
    return ResultOf(name, id, EChangeResult::Refused);
}

UnitResult PresetResult(const QString& name, const QString& id, const QString& result) {
    for (const EChangeResult known :
         {EChangeResult::Confirmed, EChangeResult::NotConfirmed, EChangeResult::NotAnswering}) {
        if (result == Services::ChangeResultText(known)) return ResultOf(name, id, known);
    }
    return ResultOf(name, id, EChangeResult::Refused);
}

int Exit(const ApiAnswer& answer) {
    switch (answer.Status) {
        case 200: return EXIT_DONE;
        case 400: return EXIT_BAD_ARGUMENTS;
        case 404: return EXIT_NOT_FOUND;
        default: break;
    }
    return EXIT_NETWORK;
}

QString Problem(const ApiAnswer& answer) {
    if (answer.Status == 0) {
        return QStringLiteral("the running KelmControl does not answer: ") + answer.Failure;
    }
    if (answer.Status == 401 || answer.Status == 403) {
        return QStringLiteral("the running KelmControl refuses kelmctl's token (HTTP %1)")
            .arg(answer.Status);
    }
    const QString error = answer.Object().value(QStringLiteral("error")).toString();
    return error.isEmpty() ? QStringLiteral("the running KelmControl answered HTTP %1").arg(answer.Status)
                           : error;
}

}  // namespace KelmControl::Tools::ApiAnswers
