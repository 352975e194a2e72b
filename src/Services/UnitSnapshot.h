#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "Model/EButtonMode.h"
#include "Model/EInputSel.h"
#include "Model/IKelmDevice.h"
#include "Model/SettingsChange.h"

namespace KelmControl::Services {

// Everything the tool and OSC tell about one open unit, read at one moment.
struct UnitSnapshot {
    QString Name;
    QString Id;
    QString HostName;
    QString Model;
    QString FirmwareVersion;
    QString MulticastAddress;
    QString MulticastPort;
    bool Alive = false;
    bool StatusValid = false;
    std::uint8_t InputGain = 0;
    Model::EInputSel InputType = Model::EInputSel::Line;
    bool ManualInputControlEnabled = false;
    Model::EButtonMode TalkbackButtonMode = Model::EButtonMode::Intelligent;
    Model::EButtonMode ProgramButtonMode = Model::EButtonMode::Intelligent;
    bool TalkbackMutesPgm = false;
    bool ProgramMutesTb = false;
    bool FeedbackPotLimited = false;
    bool CuePotLimited = false;
    bool TalkbackState = false;
    bool ProgramState = false;
    std::uint32_t MeterLevel = 0;

    static UnitSnapshot Of(const Model::IKelmDevice& device);

    // Equal but for the meter, which moves with every status.
    bool SameBesidesMeter(const UnitSnapshot& other) const;
    // The settings a preset keeps: never the button states or the meter.
    Model::SettingsChange PresetSettings() const;

    // Field names as the tool's `set` takes them; "name", "id", ... for the
    // rest. The gain is its step (gain_raw) and the step's value in dB with
    // two decimals (gain_db).
    QJsonObject ToJson() const;
    // The keys of ToJson in the order a reader expects them (identity first).
    static QStringList FieldNames();
};

}  // namespace KelmControl::Services
