#pragma once

#include <QDateTime>
#include <QString>

#include "Model/EChangeResult.h"

namespace KelmControl::Services {

// Who asked for a change. Elsewhere: a status showed a change nobody in this
// process sent (the unit's own keys, another operator, another machine).
struct ChangeSource {
    enum class EKind { Panel, Kelmctl, Osc, Preset, Api, Elsewhere };
    EKind Kind = EKind::Elsewhere;
    // Osc: the client's "address:port"; Api: the token's name or "local";
    // Preset: the preset's name. Empty otherwise.
    QString Detail;
    // Preset only: the front end that applied it.
    EKind Via = EKind::Panel;

    friend bool operator==(const ChangeSource&, const ChangeSource&) = default;
};

// One entry of the change feed and of the show log: one field of one unit.
struct ChangeEntry {
    QDateTime Time;  // when it was sent; Elsewhere: when a status showed it
    QString UnitId;
    QString UnitName;
    QString Field;  // the UnitFields name, or "talkback" / "program" for the button states
    QString Before;
    QString After;  // both as kelmctl prints the value
    Model::EChangeResult Result = Model::EChangeResult::Confirmed;
    ChangeSource Source;
};

inline QString SourceKindName(ChangeSource::EKind kind) {
    switch (kind) {
        case ChangeSource::EKind::Panel: return QStringLiteral("panel");
        case ChangeSource::EKind::Kelmctl: return QStringLiteral("kelmctl");
        case ChangeSource::EKind::Osc: return QStringLiteral("osc");
        case ChangeSource::EKind::Preset: return QStringLiteral("preset");
        case ChangeSource::EKind::Api: return QStringLiteral("api");
        case ChangeSource::EKind::Elsewhere: break;
    }
    return QStringLiteral("elsewhere");
}

inline QString ChangeResultName(Model::EChangeResult result) {
    switch (result) {
        case Model::EChangeResult::Confirmed: return QStringLiteral("confirmed");
        case Model::EChangeResult::NotConfirmed: return QStringLiteral("not_confirmed");
        case Model::EChangeResult::NotAnswering: return QStringLiteral("not_answering");
        case Model::EChangeResult::Refused: break;
    }
    return QStringLiteral("refused");
}

}  // namespace KelmControl::Services
