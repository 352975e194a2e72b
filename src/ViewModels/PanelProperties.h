#pragma once

#include <QLatin1String>

namespace KelmControl::ViewModels::PanelProperties {

// The property names of a panel view model's notifications, one per part of
// the unit's state that changed, so that a view touches only that part. An
// empty name means that every property may have changed.
constexpr QLatin1String ALIVE("alive");  // IsDeviceAlive, IsDeviceStatusValid, LastStatusTime
// InputGainPercent, InputType, ManualInputControlEnabled, both button modes
// and mute interlocks, FeedbackPotLimited, CuePotLimited
constexpr QLatin1String SETTINGS("settings");
constexpr QLatin1String BUTTON_STATES("buttons");  // ProgramState, TalkbackState
constexpr QLatin1String METER("meter");            // MeterLevel
// DeviceInfo, FirmwareVersion, MulticastIpAddress, MulticastPort
constexpr QLatin1String INFO("info");
constexpr QLatin1String CONFIRMATION("confirmation");  // UnconfirmedFields

}  // namespace KelmControl::ViewModels::PanelProperties
