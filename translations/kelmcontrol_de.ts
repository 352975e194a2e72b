<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>KelmPanelContent</name>
    <message>
        <source>⚠</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The unit does not answer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ℹ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>⚙</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>✕</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close this panel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Input gain</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gain</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gain in dB, −18 to +18; Enter to apply</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>dB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Input</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Input type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phantom (+48 V)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Line</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manual input control</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Allow the unit&apos;s own controls to change the input</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Input level</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>−12</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>−6</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>+6</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Limit the feedback pot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The unit limits the range of its feedback pot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Limit the cue pot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The unit limits the range of its cue pot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Talkback on the unit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TALKBACK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Press to talk back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Momentary</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Talkback button mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Intelligent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Latching</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cough</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Always on</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Always off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mutes program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Talkback mutes program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Program on the unit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PROGRAM</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Press for program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Program button mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mutes talkback</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Program mutes talkback</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainPage</name>
    <message>
        <source>☰</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PaneToggleTooltip</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MulticastIpLabel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MulticastPortLabel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CancelText</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ApplyText</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>⚙</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SettingsTooltip</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AboutText</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>NoPanelsText</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>✕</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CloseStatusTooltip</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MultimodeButtonContent</name>
    <message>
        <source>PUSH</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Strings</name>
    <message>
        <source>Address	{0} : {1}
Multicast	{2} : {3}
Host name	{4}
Model	{5}
Firmware	{6}</source>
        <comment>DevicePropertiesText</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No units found</source>
        <comment>No devices</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Units found: {0}</source>
        <comment>X devices</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Multicast settings</source>
        <comment>SettingsText</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Input</source>
        <comment>InputText</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unit info</source>
        <comment>DeviceInfoText</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unit settings</source>
        <comment>DeviceSettingsText</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show unit info</source>
        <comment>OpenInfoTooltip</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back to input</source>
        <comment>CloseInfoTooltip</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show unit settings</source>
        <comment>OpenDeviceSettingsTooltip</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back to input</source>
        <comment>CloseDeviceSettingsTooltip</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show or hide the unit list</source>
        <comment>PaneToggleTooltip</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Multicast settings</source>
        <comment>SettingsTooltip</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Multicast group address</source>
        <comment>MulticastIpLabel</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Multicast port</source>
        <comment>MulticastPortLabel</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply</source>
        <comment>ApplyText</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>CancelText</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About</source>
        <comment>AboutText</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>{0} v{1}.{2}.{3}.{4}

Finds Kelm commentary and talkback units on the local network and controls them.</source>
        <comment>AboutBody</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dismiss</source>
        <comment>CloseStatusTooltip</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tick a unit in the list to open its control panel.</source>
        <comment>NoPanelsText</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
