<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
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
    <message>
        <source>{0}: the stored value &quot;{1}&quot; could not be used and was replaced by {2}.</source>
        <comment>SettingReplacedText</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The network socket is open again.</source>
        <comment>SocketRestoredText</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Statuses from the units arrive again.</source>
        <comment>SilenceRestoredText</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unit discovery works again.</source>
        <comment>DnssdRestoredText</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not an IPv4 multicast address (224.0.0.0 to 239.255.255.255)</source>
        <comment>MulticastIpRefusedText</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port must be 1 to 65535</source>
        <comment>MulticastPortRefusedText</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>—</source>
        <comment>NoValueText</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not answering since {0}</source>
        <comment>NotAnsweringText</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting for the unit to answer</source>
        <comment>WaitingText</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not confirmed by the unit</source>
        <comment>UnconfirmedTooltip</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not answering</source>
        <comment>NotAnsweringEntry</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Added by address</source>
        <comment>AddedByHandEntry</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Answering</source>
        <comment>AnsweringText</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Talkback on</source>
        <comment>TalkbackOnText</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Talkback off</source>
        <comment>TalkbackOffText</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Program on</source>
        <comment>ProgramOnText</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Program off</source>
        <comment>ProgramOffText</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Below −12 dB</source>
        <comment>MeterQuietText</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Above {0} dB</source>
        <comment>MeterAboveText</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warning</source>
        <comment>KelmPanel.textWarningIcon.accessibleName</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The unit does not answer</source>
        <comment>KelmPanel.textWarningIcon.toolTip</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unit info</source>
        <comment>KelmPanel.butInfo.accessibleName</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unit settings</source>
        <comment>KelmPanel.butDeviceSettings.accessibleName</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close this panel</source>
        <comment>KelmPanel.buttonClose.accessibleName</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close this panel</source>
        <comment>KelmPanel.buttonClose.toolTip</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Input gain</source>
        <comment>KelmPanel.gainDial.accessibleName</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Input gain</source>
        <comment>KelmPanel.gainDial.toolTip</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gain</source>
        <comment>KelmPanel.labelGain.text</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gain in dB, −18 to +18; Enter to apply</source>
        <comment>KelmPanel.gainText.toolTip</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>dB</source>
        <comment>KelmPanel.labelDb.text</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Input</source>
        <comment>KelmPanel.labelInputSel.text</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Input type</source>
        <comment>KelmPanel.comboInputSel.accessibleName</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Input type</source>
        <comment>KelmPanel.comboInputSel.toolTip</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phantom (+48 V)</source>
        <comment>KelmPanel.comboInputSel.item0</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mic</source>
        <comment>KelmPanel.comboInputSel.item1</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Line</source>
        <comment>KelmPanel.comboInputSel.item2</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manual input control</source>
        <comment>KelmPanel.manualInputControl.text</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Allow the unit&apos;s own controls to change the input</source>
        <comment>KelmPanel.manualInputControl.toolTip</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Input level</source>
        <comment>KelmPanel.meter.accessibleName</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Input level</source>
        <comment>KelmPanel.meter.toolTip</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Limit the feedback pot</source>
        <comment>KelmPanel.switchFeedback.text</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The unit limits the range of its feedback pot</source>
        <comment>KelmPanel.switchFeedback.toolTip</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Limit the cue pot</source>
        <comment>KelmPanel.switchCue.text</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The unit limits the range of its cue pot</source>
        <comment>KelmPanel.switchCue.toolTip</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Talkback on the unit</source>
        <comment>KelmPanel.ledTalkback.toolTip</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TALKBACK</source>
        <comment>KelmPanel.butTalkback.Caption</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Press to talk back</source>
        <comment>KelmPanel.butTalkback.toolTip</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Talkback button mode</source>
        <comment>KelmPanel.comboTalkbackMode.accessibleName</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Talkback button mode</source>
        <comment>KelmPanel.comboTalkbackMode.toolTip</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Intelligent</source>
        <comment>KelmPanel.comboTalkbackMode.item0</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Momentary</source>
        <comment>KelmPanel.comboTalkbackMode.item1</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Latching</source>
        <comment>KelmPanel.comboTalkbackMode.item2</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cough</source>
        <comment>KelmPanel.comboTalkbackMode.item3</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Always on</source>
        <comment>KelmPanel.comboTalkbackMode.item4</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Always off</source>
        <comment>KelmPanel.comboTalkbackMode.item5</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Talkback mutes program</source>
        <comment>KelmPanel.talkbackMutes.accessibleName</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mutes program</source>
        <comment>KelmPanel.talkbackMutes.text</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Talkback mutes program</source>
        <comment>KelmPanel.talkbackMutes.toolTip</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Program on the unit</source>
        <comment>KelmPanel.ledProgram.toolTip</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PROGRAM</source>
        <comment>KelmPanel.butProgram.Caption</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Press for program</source>
        <comment>KelmPanel.butProgram.toolTip</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Program button mode</source>
        <comment>KelmPanel.comboProgramMode.accessibleName</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Program button mode</source>
        <comment>KelmPanel.comboProgramMode.toolTip</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Intelligent</source>
        <comment>KelmPanel.comboProgramMode.item0</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Momentary</source>
        <comment>KelmPanel.comboProgramMode.item1</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Latching</source>
        <comment>KelmPanel.comboProgramMode.item2</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cough</source>
        <comment>KelmPanel.comboProgramMode.item3</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Always on</source>
        <comment>KelmPanel.comboProgramMode.item4</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Always off</source>
        <comment>KelmPanel.comboProgramMode.item5</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Program mutes talkback</source>
        <comment>KelmPanel.programMutes.accessibleName</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mutes talkback</source>
        <comment>KelmPanel.programMutes.text</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Program mutes talkback</source>
        <comment>KelmPanel.programMutes.toolTip</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PUSH</source>
        <comment>MultimodeButton.button.text</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
