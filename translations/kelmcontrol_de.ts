<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Program</name>
    <message>
        <source>Finds Kelm commentary and talkback units on the local network and controls them.</source>
        <translation>Findet Kelm-Kommentar- und Talkback-Geräte im lokalen Netz und steuert sie.</translation>
    </message>
    <message>
        <source>DNS-SD stack to find units with: auto (the system&apos;s avahi-daemon when it answers, else the embedded one), daemon or embedded. Overrides the &quot;dnssdBackend&quot; setting.</source>
        <translation>DNS-SD-Dienst für die Gerätesuche: auto (der avahi-daemon des Systems, wenn er antwortet, sonst der eingebaute), daemon oder embedded. Hat Vorrang vor der Einstellung &quot;dnssdBackend&quot;.</translation>
    </message>
    <message>
        <source>Network interface to find and hear units on (repeat for several), for this run instead of the &quot;multicastInterfaces&quot; setting.</source>
        <translation>Netzwerkschnittstelle, auf der Geräte gesucht und empfangen werden (für mehrere wiederholen); gilt für diesen Start statt der Einstellung &quot;multicastInterfaces&quot;.</translation>
    </message>
    <message>
        <source>unknown DNS-SD back end &quot;%1&quot; (use auto, daemon or embedded)</source>
        <translation>unbekannter DNS-SD-Dienst „%1“ (auto, daemon oder embedded angeben)</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is no network interface name</source>
        <translation>„%1“ ist kein Name einer Netzwerkschnittstelle</translation>
    </message>
    <message>
        <source>Try &quot;%1 --help&quot;.</source>
        <translation>Hilfe mit „%1 --help“.</translation>
    </message>
    <message>
        <source>Serve the HTTP and WebSocket API on this port for this run.</source>
        <translation>Die HTTP- und WebSocket-Schnittstelle für diesen Lauf auf diesem Port anbieten.</translation>
    </message>
    <message>
        <source>bad --http-port &quot;%1&quot; (use 1 to 65535)</source>
        <translation>ungültiger --http-port &quot;%1&quot; (1 bis 65535 verwenden)</translation>
    </message>
</context>
<context>
    <name>QCommandLineParser</name>
    <message>
        <source>Usage: %1</source>
        <translation>Aufruf: %1</translation>
    </message>
    <message>
        <source>[options]</source>
        <translation>[Optionen]</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>Optionen:</translation>
    </message>
    <message>
        <source>Arguments:</source>
        <translation>Argumente:</translation>
    </message>
    <message>
        <source>Displays help on commandline options.</source>
        <translation>Zeigt die Hilfe zu den Befehlszeilenoptionen.</translation>
    </message>
    <message>
        <source>Displays help including Qt specific options.</source>
        <translation>Zeigt die Hilfe einschließlich der Qt-eigenen Optionen.</translation>
    </message>
    <message>
        <source>Displays version information.</source>
        <translation>Zeigt die Versionsinformation.</translation>
    </message>
    <message>
        <source>Unknown option &apos;%1&apos;.</source>
        <translation>Unbekannte Option „%1“.</translation>
    </message>
    <message>
        <source>Unknown options: %1.</source>
        <translation>Unbekannte Optionen: %1.</translation>
    </message>
    <message>
        <source>Missing value after &apos;%1&apos;.</source>
        <translation>Fehlender Wert nach „%1“.</translation>
    </message>
    <message>
        <source>Unexpected value after &apos;%1&apos;.</source>
        <translation>Unerwarteter Wert nach „%1“.</translation>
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
        <translation>Adresse	{0} : {1}
Multicast	{2} : {3}
Hostname	{4}
Modell	{5}
Firmware	{6}</translation>
    </message>
    <message>
        <source>No units found</source>
        <comment>No devices</comment>
        <translation>Keine Geräte gefunden</translation>
    </message>
    <message>
        <source>Units found: {0}</source>
        <comment>X devices</comment>
        <translation>Gefundene Geräte: {0}</translation>
    </message>
    <message>
        <source>Input</source>
        <comment>InputText</comment>
        <translation>Eingang</translation>
    </message>
    <message>
        <source>Unit info</source>
        <comment>DeviceInfoText</comment>
        <translation>Geräteinfo</translation>
    </message>
    <message>
        <source>Unit settings</source>
        <comment>DeviceSettingsText</comment>
        <translation>Geräteeinstellungen</translation>
    </message>
    <message>
        <source>Show unit info</source>
        <comment>OpenInfoTooltip</comment>
        <translation>Geräteinfo anzeigen</translation>
    </message>
    <message>
        <source>Back to input</source>
        <comment>CloseInfoTooltip</comment>
        <translation>Zurück zum Eingang</translation>
    </message>
    <message>
        <source>Show unit settings</source>
        <comment>OpenDeviceSettingsTooltip</comment>
        <translation>Geräteeinstellungen anzeigen</translation>
    </message>
    <message>
        <source>Back to input</source>
        <comment>CloseDeviceSettingsTooltip</comment>
        <translation>Zurück zum Eingang</translation>
    </message>
    <message>
        <source>Show or hide the unit list</source>
        <comment>PaneToggleTooltip</comment>
        <translation>Geräteliste ein- oder ausblenden</translation>
    </message>
    <message>
        <source>Multicast group address</source>
        <comment>MulticastIpLabel</comment>
        <translation>Multicast-Gruppenadresse</translation>
    </message>
    <message>
        <source>Multicast port</source>
        <comment>MulticastPortLabel</comment>
        <translation>Multicast-Port</translation>
    </message>
    <message>
        <source>Apply</source>
        <comment>ApplyText</comment>
        <translation>Übernehmen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>CancelText</comment>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>About</source>
        <comment>AboutText</comment>
        <translation>Über</translation>
    </message>
    <message>
        <source>Dismiss</source>
        <comment>CloseStatusTooltip</comment>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Tick a unit in the list to open its control panel.</source>
        <comment>NoPanelsText</comment>
        <translation>Ein Gerät in der Liste ankreuzen, um sein Bedienfeld zu öffnen.</translation>
    </message>
    <message>
        <source>{0}: the stored value &quot;{1}&quot; could not be used and was replaced by {2}.</source>
        <comment>SettingReplacedText</comment>
        <translation>{0}: Der gespeicherte Wert „{1}“ war nicht verwendbar und wurde durch {2} ersetzt.</translation>
    </message>
    <message>
        <source>The network socket is open again.</source>
        <comment>SocketRestoredText</comment>
        <translation>Der Netzwerk-Socket ist wieder offen.</translation>
    </message>
    <message>
        <source>Statuses from the units arrive again.</source>
        <comment>SilenceRestoredText</comment>
        <translation>Statusmeldungen der Geräte kommen wieder an.</translation>
    </message>
    <message>
        <source>Unit discovery works again.</source>
        <comment>DnssdRestoredText</comment>
        <translation>Die Gerätesuche funktioniert wieder.</translation>
    </message>
    <message>
        <source>Not an IPv4 multicast address (224.0.0.0 to 239.255.255.255)</source>
        <comment>MulticastIpRefusedText</comment>
        <translation>Keine IPv4-Multicast-Adresse (224.0.0.0 bis 239.255.255.255)</translation>
    </message>
    <message>
        <source>Port must be 1 to 65535</source>
        <comment>MulticastPortRefusedText</comment>
        <translation>Der Port muss zwischen 1 und 65535 liegen</translation>
    </message>
    <message>
        <source>—</source>
        <comment>NoValueText</comment>
        <translation>—</translation>
    </message>
    <message>
        <source>Not answering since {0}</source>
        <comment>NotAnsweringText</comment>
        <translation>Antwortet nicht seit {0}</translation>
    </message>
    <message>
        <source>Waiting for the unit to answer</source>
        <comment>WaitingText</comment>
        <translation>Warten auf Antwort des Geräts</translation>
    </message>
    <message>
        <source>Not confirmed by the unit</source>
        <comment>UnconfirmedTooltip</comment>
        <translation>Vom Gerät nicht bestätigt</translation>
    </message>
    <message>
        <source>Not answering</source>
        <comment>NotAnsweringEntry</comment>
        <translation>Antwortet nicht</translation>
    </message>
    <message>
        <source>Added by address</source>
        <comment>AddedByHandEntry</comment>
        <translation>Per Adresse hinzugefügt</translation>
    </message>
    <message>
        <source>Answering</source>
        <comment>AnsweringText</comment>
        <translation>Antwortet</translation>
    </message>
    <message>
        <source>Talkback on</source>
        <comment>TalkbackOnText</comment>
        <translation>Talkback ein</translation>
    </message>
    <message>
        <source>Talkback off</source>
        <comment>TalkbackOffText</comment>
        <translation>Talkback aus</translation>
    </message>
    <message>
        <source>Program on</source>
        <comment>ProgramOnText</comment>
        <translation>Programm ein</translation>
    </message>
    <message>
        <source>Program off</source>
        <comment>ProgramOffText</comment>
        <translation>Programm aus</translation>
    </message>
    <message>
        <source>Below −12 dB</source>
        <comment>MeterQuietText</comment>
        <translation>Unter −12 dB</translation>
    </message>
    <message>
        <source>Above {0} dB</source>
        <comment>MeterAboveText</comment>
        <translation>Über {0} dB</translation>
    </message>
    <message>
        <source>Warning</source>
        <comment>KelmPanel.textWarningIcon.accessibleName</comment>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>The unit does not answer</source>
        <comment>KelmPanel.textWarningIcon.toolTip</comment>
        <translation>Das Gerät antwortet nicht</translation>
    </message>
    <message>
        <source>Unit info</source>
        <comment>KelmPanel.butInfo.accessibleName</comment>
        <translation>Geräteinfo</translation>
    </message>
    <message>
        <source>Unit settings</source>
        <comment>KelmPanel.butDeviceSettings.accessibleName</comment>
        <translation>Geräteeinstellungen</translation>
    </message>
    <message>
        <source>Close this panel</source>
        <comment>KelmPanel.buttonClose.accessibleName</comment>
        <translation>Dieses Bedienfeld schließen</translation>
    </message>
    <message>
        <source>Close this panel</source>
        <comment>KelmPanel.buttonClose.toolTip</comment>
        <translation>Dieses Bedienfeld schließen</translation>
    </message>
    <message>
        <source>Input gain</source>
        <comment>KelmPanel.gainDial.accessibleName</comment>
        <translation>Eingangsverstärkung</translation>
    </message>
    <message>
        <source>Input gain</source>
        <comment>KelmPanel.gainDial.toolTip</comment>
        <translation>Eingangsverstärkung</translation>
    </message>
    <message>
        <source>Gain</source>
        <comment>KelmPanel.labelGain.text</comment>
        <translation>Verstärkung</translation>
    </message>
    <message>
        <source>Gain in dB, −18 to +18; Enter to apply</source>
        <comment>KelmPanel.gainText.toolTip</comment>
        <translation>Verstärkung in dB, −18 bis +18; Eingabetaste übernimmt</translation>
    </message>
    <message>
        <source>dB</source>
        <comment>KelmPanel.labelDb.text</comment>
        <translation>dB</translation>
    </message>
    <message>
        <source>Input</source>
        <comment>KelmPanel.labelInputSel.text</comment>
        <translation>Eingang</translation>
    </message>
    <message>
        <source>Input type</source>
        <comment>KelmPanel.comboInputSel.accessibleName</comment>
        <translation>Eingangsart</translation>
    </message>
    <message>
        <source>Input type</source>
        <comment>KelmPanel.comboInputSel.toolTip</comment>
        <translation>Eingangsart</translation>
    </message>
    <message>
        <source>Phantom (+48 V)</source>
        <comment>KelmPanel.comboInputSel.item0</comment>
        <translation>Phantom (+48 V)</translation>
    </message>
    <message>
        <source>Mic</source>
        <comment>KelmPanel.comboInputSel.item1</comment>
        <translation>Mikrofon</translation>
    </message>
    <message>
        <source>Line</source>
        <comment>KelmPanel.comboInputSel.item2</comment>
        <translation>Line</translation>
    </message>
    <message>
        <source>Manual input control</source>
        <comment>KelmPanel.manualInputControl.text</comment>
        <translation>Eingang am Gerät einstellbar</translation>
    </message>
    <message>
        <source>Allow the unit&apos;s own controls to change the input</source>
        <comment>KelmPanel.manualInputControl.toolTip</comment>
        <translation>Die Bedienelemente am Gerät dürfen den Eingang ändern</translation>
    </message>
    <message>
        <source>Input level</source>
        <comment>KelmPanel.meter.accessibleName</comment>
        <translation>Eingangspegel</translation>
    </message>
    <message>
        <source>Input level</source>
        <comment>KelmPanel.meter.toolTip</comment>
        <translation>Eingangspegel</translation>
    </message>
    <message>
        <source>Limit the feedback pot</source>
        <comment>KelmPanel.switchFeedback.text</comment>
        <translation>Rückhörregler begrenzen</translation>
    </message>
    <message>
        <source>The unit limits the range of its feedback pot</source>
        <comment>KelmPanel.switchFeedback.toolTip</comment>
        <translation>Das Gerät begrenzt den Bereich seines Rückhörreglers</translation>
    </message>
    <message>
        <source>Limit the cue pot</source>
        <comment>KelmPanel.switchCue.text</comment>
        <translation>Cue-Regler begrenzen</translation>
    </message>
    <message>
        <source>The unit limits the range of its cue pot</source>
        <comment>KelmPanel.switchCue.toolTip</comment>
        <translation>Das Gerät begrenzt den Bereich seines Cue-Reglers</translation>
    </message>
    <message>
        <source>Talkback on the unit</source>
        <comment>KelmPanel.ledTalkback.toolTip</comment>
        <translation>Talkback am Gerät</translation>
    </message>
    <message>
        <source>TALKBACK</source>
        <comment>KelmPanel.butTalkback.Caption</comment>
        <translation>TALKBACK</translation>
    </message>
    <message>
        <source>Press to talk back</source>
        <comment>KelmPanel.butTalkback.toolTip</comment>
        <translation>Drücken für Talkback</translation>
    </message>
    <message>
        <source>Talkback button mode</source>
        <comment>KelmPanel.comboTalkbackMode.accessibleName</comment>
        <translation>Betriebsart der Talkback-Taste</translation>
    </message>
    <message>
        <source>Talkback button mode</source>
        <comment>KelmPanel.comboTalkbackMode.toolTip</comment>
        <translation>Betriebsart der Talkback-Taste</translation>
    </message>
    <message>
        <source>Intelligent</source>
        <comment>KelmPanel.comboTalkbackMode.item0</comment>
        <translation>Intelligent</translation>
    </message>
    <message>
        <source>Momentary</source>
        <comment>KelmPanel.comboTalkbackMode.item1</comment>
        <translation>Tastend</translation>
    </message>
    <message>
        <source>Latching</source>
        <comment>KelmPanel.comboTalkbackMode.item2</comment>
        <translation>Rastend</translation>
    </message>
    <message>
        <source>Cough</source>
        <comment>KelmPanel.comboTalkbackMode.item3</comment>
        <translation>Räuspern</translation>
    </message>
    <message>
        <source>Always on</source>
        <comment>KelmPanel.comboTalkbackMode.item4</comment>
        <translation>Immer an</translation>
    </message>
    <message>
        <source>Always off</source>
        <comment>KelmPanel.comboTalkbackMode.item5</comment>
        <translation>Immer aus</translation>
    </message>
    <message>
        <source>Talkback mutes program</source>
        <comment>KelmPanel.talkbackMutes.accessibleName</comment>
        <translation>Talkback schaltet das Programm stumm</translation>
    </message>
    <message>
        <source>Mutes program</source>
        <comment>KelmPanel.talkbackMutes.text</comment>
        <translation>Schaltet Programm stumm</translation>
    </message>
    <message>
        <source>Talkback mutes program</source>
        <comment>KelmPanel.talkbackMutes.toolTip</comment>
        <translation>Talkback schaltet das Programm stumm</translation>
    </message>
    <message>
        <source>Program on the unit</source>
        <comment>KelmPanel.ledProgram.toolTip</comment>
        <translation>Programm am Gerät</translation>
    </message>
    <message>
        <source>PROGRAM</source>
        <comment>KelmPanel.butProgram.Caption</comment>
        <translation>PROGRAMM</translation>
    </message>
    <message>
        <source>Press for program</source>
        <comment>KelmPanel.butProgram.toolTip</comment>
        <translation>Drücken für Programm</translation>
    </message>
    <message>
        <source>Program button mode</source>
        <comment>KelmPanel.comboProgramMode.accessibleName</comment>
        <translation>Betriebsart der Programm-Taste</translation>
    </message>
    <message>
        <source>Program button mode</source>
        <comment>KelmPanel.comboProgramMode.toolTip</comment>
        <translation>Betriebsart der Programm-Taste</translation>
    </message>
    <message>
        <source>Intelligent</source>
        <comment>KelmPanel.comboProgramMode.item0</comment>
        <translation>Intelligent</translation>
    </message>
    <message>
        <source>Momentary</source>
        <comment>KelmPanel.comboProgramMode.item1</comment>
        <translation>Tastend</translation>
    </message>
    <message>
        <source>Latching</source>
        <comment>KelmPanel.comboProgramMode.item2</comment>
        <translation>Rastend</translation>
    </message>
    <message>
        <source>Cough</source>
        <comment>KelmPanel.comboProgramMode.item3</comment>
        <translation>Räuspern</translation>
    </message>
    <message>
        <source>Always on</source>
        <comment>KelmPanel.comboProgramMode.item4</comment>
        <translation>Immer an</translation>
    </message>
    <message>
        <source>Always off</source>
        <comment>KelmPanel.comboProgramMode.item5</comment>
        <translation>Immer aus</translation>
    </message>
    <message>
        <source>Program mutes talkback</source>
        <comment>KelmPanel.programMutes.accessibleName</comment>
        <translation>Programm schaltet Talkback stumm</translation>
    </message>
    <message>
        <source>Mutes talkback</source>
        <comment>KelmPanel.programMutes.text</comment>
        <translation>Schaltet Talkback stumm</translation>
    </message>
    <message>
        <source>Program mutes talkback</source>
        <comment>KelmPanel.programMutes.toolTip</comment>
        <translation>Programm schaltet Talkback stumm</translation>
    </message>
    <message>
        <source>PUSH</source>
        <comment>MultimodeButton.button.text</comment>
        <translation>DRÜCKEN</translation>
    </message>
    <message>
        <source>Add unit by address…</source>
        <comment>AddUnitTooltip</comment>
        <translation>Gerät über Adresse hinzufügen…</translation>
    </message>
    <message>
        <source>Add unit by address…</source>
        <comment>AddUnitText</comment>
        <translation>Gerät über Adresse hinzufügen…</translation>
    </message>
    <message>
        <source>Add a unit by its address</source>
        <comment>AddUnitTitle</comment>
        <translation>Gerät über seine Adresse hinzufügen</translation>
    </message>
    <message>
        <source>For networks where the unit&apos;s announcement does not arrive. Its statuses still come by multicast, so the group must reach this machine.</source>
        <comment>AddUnitHint</comment>
        <translation>Für Netze, in denen die Ankündigung des Geräts nicht ankommt. Seine Statusmeldungen kommen weiterhin per Multicast, die Gruppe muss diesen Rechner also erreichen.</translation>
    </message>
    <message>
        <source>Address (IPv4)</source>
        <comment>AddUnitAddressLabel</comment>
        <translation>Adresse (IPv4)</translation>
    </message>
    <message>
        <source>Name (optional)</source>
        <comment>AddUnitNameLabel</comment>
        <translation>Name (optional)</translation>
    </message>
    <message>
        <source>Add</source>
        <comment>AddUnitConfirm</comment>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Not an IPv4 address: four numbers from 0 to 255, for example 10.77.0.9</source>
        <comment>AddUnitNotAnAddress</comment>
        <translation>Keine IPv4-Adresse: vier Zahlen von 0 bis 255, zum Beispiel 10.77.0.9</translation>
    </message>
    <message>
        <source>Not a unit&apos;s address: 0.0.0.0, multicast groups and 255.255.255.255 cannot be units</source>
        <comment>AddUnitNotAUnitAddress</comment>
        <translation>Keine Geräteadresse: 0.0.0.0, Multicast-Gruppen und 255.255.255.255 können keine Geräte sein</translation>
    </message>
    <message>
        <source>This address is in the list already</source>
        <comment>AddUnitAlreadyAdded</comment>
        <translation>Diese Adresse steht schon in der Liste</translation>
    </message>
    <message>
        <source>Remove from the list</source>
        <comment>RemoveUnitText</comment>
        <translation>Aus der Liste entfernen</translation>
    </message>
    <message>
        <source>Interfaces to hear units on</source>
        <comment>InterfacesLabel</comment>
        <translation>Schnittstellen für den Empfang der Geräte</translation>
    </message>
    <message>
        <source>Chosen on the command line for this run.</source>
        <comment>InterfacesFixedHint</comment>
        <translation>Für diesen Lauf auf der Kommandozeile gewählt.</translation>
    </message>
    <message>
        <source>{0} — {1} — {2}</source>
        <comment>InterfaceEntry</comment>
        <translation>{0} — {1} — {2}</translation>
    </message>
    <message>
        <source>{0} — absent</source>
        <comment>InterfaceAbsentEntry</comment>
        <translation>{0} — nicht vorhanden</translation>
    </message>
    <message>
        <source>Not on this machine now; kept in the choice</source>
        <comment>InterfaceAbsentText</comment>
        <translation>Zurzeit nicht auf diesem Rechner; bleibt in der Auswahl</translation>
    </message>
    <message>
        <source>no IPv4 address</source>
        <comment>InterfaceNoAddressText</comment>
        <translation>keine IPv4-Adresse</translation>
    </message>
    <message>
        <source>up</source>
        <comment>InterfaceUpText</comment>
        <translation>aktiv</translation>
    </message>
    <message>
        <source>down</source>
        <comment>InterfaceDownText</comment>
        <translation>inaktiv</translation>
    </message>
    <message>
        <source>every interface</source>
        <comment>AllInterfacesText</comment>
        <translation>alle Schnittstellen</translation>
    </message>
    <message>
        <source>unknown error</source>
        <comment>UnknownErrorText</comment>
        <translation>unbekannter Fehler</translation>
    </message>
    <message>
        <source>Could not start the network connection: {0}</source>
        <comment>StartConnectionFailedText</comment>
        <translation>Die Netzwerkverbindung konnte nicht gestartet werden: {0}</translation>
    </message>
    <message>
        <source>Could not start the search for units: {0}</source>
        <comment>StartSearchFailedText</comment>
        <translation>Die Gerätesuche konnte nicht gestartet werden: {0}</translation>
    </message>
    <message>
        <source>Could not stop the search for units: {0}</source>
        <comment>StopSearchFailedText</comment>
        <translation>Die Gerätesuche konnte nicht beendet werden: {0}</translation>
    </message>
    <message>
        <source>Could not stop the network connection: {0}</source>
        <comment>StopConnectionFailedText</comment>
        <translation>Die Netzwerkverbindung konnte nicht beendet werden: {0}</translation>
    </message>
    <message>
        <source>Could not open the device {0}: {1}</source>
        <comment>OpenDeviceFailedText</comment>
        <translation>Das Gerät {0} konnte nicht geöffnet werden: {1}</translation>
    </message>
    <message>
        <source>Unit discovery is waiting for the DNS-SD service (avahi-daemon) to start</source>
        <comment>DnssdWaitingText</comment>
        <translation>Die Gerätesuche wartet auf den Start des DNS-SD-Dienstes (avahi-daemon)</translation>
    </message>
    <message>
        <source>Unit discovery stopped because the built-in DNS-SD service failed ({0}); it restarts in a few seconds</source>
        <comment>DnssdEmbeddedFailedText</comment>
        <translation>Die Gerätesuche wurde angehalten, weil der eingebaute DNS-SD-Dienst ausgefallen ist ({0}); sie startet in wenigen Sekunden neu</translation>
    </message>
    <message>
        <source>Unit discovery cannot search the network ({0}); it tries again in a few seconds</source>
        <comment>DnssdBrowseFailedText</comment>
        <translation>Die Gerätesuche kann das Netz nicht durchsuchen ({0}); sie versucht es in wenigen Sekunden erneut</translation>
    </message>
    <message>
        <source>Unit discovery is limited to network interfaces that are not present ({0}); it starts on them as soon as one appears</source>
        <comment>DnssdNoInterfaceText</comment>
        <translation>Die Gerätesuche ist auf Netzwerkschnittstellen beschränkt, die nicht vorhanden sind ({0}); sie beginnt, sobald eine davon erscheint</translation>
    </message>
    <message>
        <source>The units&apos; reports cannot be received: UDP port {0} cannot be opened (another program may be using it). Trying again every {1} seconds.</source>
        <comment>SocketFailedText</comment>
        <translation>Die Meldungen der Geräte können nicht empfangen werden: UDP-Port {0} lässt sich nicht öffnen (vielleicht belegt ihn ein anderes Programm). Neuer Versuch alle {1} Sekunden.</translation>
    </message>
    <message>
        <source>Nothing has arrived from any unit for {0} seconds on the multicast group {1}, port {2} (received on: {3}). If the units are on another network, choose its interface in the settings.</source>
        <comment>SilenceText</comment>
        <translation>Seit {0} Sekunden ist von keinem Gerät etwas auf der Multicast-Gruppe {1}, Port {2} angekommen (empfangen auf: {3}). Sind die Geräte in einem anderen Netz, dessen Schnittstelle in den Einstellungen wählen.</translation>
    </message>
    <message>
        <source>no interface</source>
        <comment>NoInterfaceText</comment>
        <translation>keine Schnittstelle</translation>
    </message>
    <message>
        <source>Unit {0}</source>
        <comment>UnitAtAddressName</comment>
        <translation>Gerät {0}</translation>
    </message>
    <message>
        <source>None ticked: every interface. The search for units takes a change at the next start.</source>
        <comment>InterfacesHint</comment>
        <translation>Keine angekreuzt: alle Schnittstellen. Die Gerätesuche übernimmt eine Änderung beim nächsten Start.</translation>
    </message>
    <message>
        <source>Unit list</source>
        <comment>DeviceListName</comment>
        <translation>Adresse	{0} : {1}
Multicast	{2} : {3}
Hostname	{4}
Modell	{5}
Firmware	{6}</translation>
    </message>
    <message>
        <source>Control panels</source>
        <comment>PanelsAreaName</comment>
        <translation>Bedienfelder</translation>
    </message>
    <message>
        <source>Control by OSC</source>
        <comment>OscEnabledText</comment>
        <translation>Steuerung über OSC</translation>
    </message>
    <message>
        <source>OSC port</source>
        <comment>OscPortLabel</comment>
        <translation>OSC-Port</translation>
    </message>
    <message>
        <source>Accept OSC from other computers</source>
        <comment>OscAllowLanText</comment>
        <translation>OSC aus dem Netz annehmen</translation>
    </message>
    <message>
        <source>The OSC port is a number from 1 to 65535</source>
        <comment>OscPortRefusedText</comment>
        <translation>Der OSC-Port ist eine Zahl von 1 bis 65535</translation>
    </message>
    <message>
        <source>Presets: save this unit&apos;s settings, or recall one</source>
        <comment>PresetPanelTooltip</comment>
        <translation>Voreinstellungen: die Einstellungen dieses Geräts speichern oder eine abrufen</translation>
    </message>
    <message>
        <source>Apply a preset to every open unit</source>
        <comment>PresetAllTooltip</comment>
        <translation>Eine Voreinstellung auf jedes geöffnete Gerät anwenden</translation>
    </message>
    <message>
        <source>Save settings as preset…</source>
        <comment>PresetSaveText</comment>
        <translation>Einstellungen als Voreinstellung speichern…</translation>
    </message>
    <message>
        <source>No presets yet</source>
        <comment>PresetNoneText</comment>
        <translation>Noch keine Voreinstellungen</translation>
    </message>
    <message>
        <source>Save preset</source>
        <comment>PresetNameTitle</comment>
        <translation>Voreinstellung speichern</translation>
    </message>
    <message>
        <source>Name of the preset</source>
        <comment>PresetNameLabel</comment>
        <translation>Name der Voreinstellung</translation>
    </message>
    <message>
        <source>Preset {0}</source>
        <comment>PresetResultTitle</comment>
        <translation>Voreinstellung {0}</translation>
    </message>
    <message>
        <source>Preset not saved: {0}</source>
        <comment>PresetNotSavedText</comment>
        <translation>Voreinstellung nicht gespeichert: {0}</translation>
    </message>
    <message>
        <source>{0}: {1}</source>
        <comment>PresetUnitResultText</comment>
        <translation>{0}: {1}</translation>
    </message>
    <message>
        <source>applied</source>
        <comment>PresetAppliedText</comment>
        <translation>übernommen</translation>
    </message>
    <message>
        <source>not confirmed</source>
        <comment>PresetNotConfirmedText</comment>
        <translation>nicht bestätigt</translation>
    </message>
    <message>
        <source>not answering</source>
        <comment>PresetNotAnsweringText</comment>
        <translation>antwortet nicht</translation>
    </message>
    <message>
        <source>send failed</source>
        <comment>PresetSendFailedText</comment>
        <translation>Senden fehlgeschlagen</translation>
    </message>
    <message>
        <source>Preset &quot;{0}&quot; refused: {1}</source>
        <comment>PresetRefusedText</comment>
        <translation>Voreinstellung „{0}“ abgelehnt: {1}</translation>
    </message>
    <message>
        <source>There is no preset &quot;{0}&quot; in {1}</source>
        <comment>PresetNotFoundText</comment>
        <translation>Es gibt keine Voreinstellung „{0}“ in {1}</translation>
    </message>
    <message>
        <source>a preset needs a name</source>
        <comment>PresetNameEmptyText</comment>
        <translation>eine Voreinstellung braucht einen Namen</translation>
    </message>
    <message>
        <source>a preset name has at most {0} characters</source>
        <comment>PresetNameTooLongText</comment>
        <translation>der Name einer Voreinstellung hat höchstens {0} Zeichen</translation>
    </message>
    <message>
        <source>a preset name may not begin with a dot</source>
        <comment>PresetNameDotText</comment>
        <translation>der Name einer Voreinstellung darf nicht mit einem Punkt beginnen</translation>
    </message>
    <message>
        <source>a preset name may not contain / or \</source>
        <comment>PresetNameSeparatorText</comment>
        <translation>der Name einer Voreinstellung darf weder / noch \ enthalten</translation>
    </message>
    <message>
        <source>a preset name may not contain control characters</source>
        <comment>PresetNameControlText</comment>
        <translation>der Name einer Voreinstellung darf keine Steuerzeichen enthalten</translation>
    </message>
    <message>
        <source>the unit has not reported all of its settings yet</source>
        <comment>PresetSettingsUnknownText</comment>
        <translation>das Gerät hat noch nicht alle seine Einstellungen gemeldet</translation>
    </message>
    <message>
        <source>the folder {0} cannot be created</source>
        <comment>PresetFolderText</comment>
        <translation>der Ordner {0} kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>the file cannot be written: {0}</source>
        <comment>PresetWriteFailedText</comment>
        <translation>die Datei kann nicht geschrieben werden: {0}</translation>
    </message>
    <message>
        <source>the unit cannot be opened</source>
        <comment>PresetUnitNotOpenedText</comment>
        <translation>das Gerät kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>the unit did not answer</source>
        <comment>PresetUnitNotAnsweringText</comment>
        <translation>das Gerät hat nicht geantwortet</translation>
    </message>
    <message>
        <source>the file is too large</source>
        <comment>PresetFileTooLargeText</comment>
        <translation>die Datei ist zu groß</translation>
    </message>
    <message>
        <source>the file cannot be read: {0}</source>
        <comment>PresetReadFailedText</comment>
        <translation>die Datei kann nicht gelesen werden: {0}</translation>
    </message>
    <message>
        <source>the file is not a JSON object</source>
        <comment>PresetNotJsonText</comment>
        <translation>die Datei ist kein JSON-Objekt</translation>
    </message>
    <message>
        <source>the file is not a preset (it lacks &quot;format&quot;: &quot;kelm-preset&quot;)</source>
        <comment>PresetNotPresetText</comment>
        <translation>die Datei ist keine Voreinstellung (ihr fehlt &quot;format&quot;: &quot;kelm-preset&quot;)</translation>
    </message>
    <message>
        <source>the file is of version {0}; this program reads version {1}</source>
        <comment>PresetOtherVersionText</comment>
        <translation>die Datei hat die Version {0}; dieses Programm liest Version {1}</translation>
    </message>
    <message>
        <source>the file has no version; this program reads version {0}</source>
        <comment>PresetNoVersionText</comment>
        <translation>die Datei hat keine Version; dieses Programm liest Version {0}</translation>
    </message>
    <message>
        <source>the file has no &quot;settings&quot; object</source>
        <comment>PresetNoSettingsText</comment>
        <translation>der Datei fehlt das Objekt &quot;settings&quot;</translation>
    </message>
    <message>
        <source>&quot;{0}&quot; is not a number</source>
        <comment>PresetNotNumberText</comment>
        <translation>„{0}“ ist keine Zahl</translation>
    </message>
    <message>
        <source>unknown field &quot;{0}&quot;</source>
        <comment>PresetUnknownFieldText</comment>
        <translation>unbekanntes Feld „{0}“</translation>
    </message>
    <message>
        <source>bad value &quot;{0}&quot; for {1} (accepted: {2})</source>
        <comment>FieldBadValueText</comment>
        <translation>ungültiger Wert „{0}“ für {1} (erlaubt: {2})</translation>
    </message>
    <message>
        <source>a number of dB from {0} to {1}</source>
        <comment>FieldGainRangeText</comment>
        <translation>eine Zahl in dB von {0} bis {1}</translation>
    </message>
    <message>
        <source>&quot;{0}&quot; is not FIELD=VALUE (fields: {1})</source>
        <comment>FieldNotAssignmentText</comment>
        <translation>„{0}“ hat nicht die Form FELD=WERT (Felder: {1})</translation>
    </message>
    <message>
        <source>unknown field &quot;{0}&quot; (fields: {1})</source>
        <comment>FieldUnknownText</comment>
        <translation>unbekanntes Feld „{0}“ (Felder: {1})</translation>
    </message>
    <message>
        <source>OSC cannot listen on {0}, port {1}: {2}</source>
        <comment>OscListenFailedText</comment>
        <translation>OSC kann nicht auf {0}, Port {1} empfangen: {2}</translation>
    </message>
    <message>
        <source>The preset could not be applied: {0}</source>
        <comment>PresetNotAppliedText</comment>
        <translation>Die Voreinstellung konnte nicht angewendet werden: {0}</translation>
    </message>
    <message>
        <source>the file&apos;s &quot;settings&quot; hold no field</source>
        <comment>PresetSettingsEmptyText</comment>
        <translation>die „settings“ der Datei enthalten kein Feld</translation>
    </message>
    <message>
        <source>&quot;gain_db&quot; and &quot;gain_raw&quot; in the file are different steps</source>
        <comment>PresetGainMismatchText</comment>
        <translation>„gain_db“ und „gain_raw“ der Datei sind verschiedene Stufen</translation>
    </message>
    <message>
        <source>the file is not a regular file</source>
        <comment>PresetNotRegularFileText</comment>
        <translation>die Datei ist keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>a preset &quot;{0}&quot; exists already</source>
        <comment>PresetExistsText</comment>
        <translation>eine Voreinstellung „{0}“ gibt es schon</translation>
    </message>
    <message>
        <source>A preset &quot;{0}&quot; exists already. Replace it with this unit&apos;s settings?</source>
        <comment>PresetReplaceText</comment>
        <translation>Eine Voreinstellung „{0}“ gibt es schon. Durch die Einstellungen dieses Geräts ersetzen?</translation>
    </message>
    <message>
        <source>Changed elsewhere at {0} (was {1})</source>
        <comment>ChangedElsewhereTooltip</comment>
        <translation>Anderswo geändert um {0} (vorher {1})</translation>
    </message>
    <message>
        <source>Changed by {0} at {1}</source>
        <comment>ChangedByTooltip</comment>
        <translation>Geändert von {0} um {1}</translation>
    </message>
    <message>
        <source>Panel</source>
        <comment>SourcePanelText</comment>
        <translation>Bedienfeld</translation>
    </message>
    <message>
        <source>kelmctl</source>
        <comment>SourceKelmctlText</comment>
        <translation>kelmctl</translation>
    </message>
    <message>
        <source>OSC</source>
        <comment>SourceOscText</comment>
        <translation>OSC</translation>
    </message>
    <message>
        <source>Preset</source>
        <comment>SourcePresetText</comment>
        <translation>Voreinstellung</translation>
    </message>
    <message>
        <source>API</source>
        <comment>SourceApiText</comment>
        <translation>API</translation>
    </message>
    <message>
        <source>Elsewhere</source>
        <comment>SourceElsewhereText</comment>
        <translation>Anderswo</translation>
    </message>
    <message>
        <source>{0} {1}</source>
        <comment>SourceDetailText</comment>
        <translation>{0} {1}</translation>
    </message>
    <message>
        <source>Preset “{0}” via {1}</source>
        <comment>SourcePresetViaText</comment>
        <translation>Voreinstellung „{0}“ über {1}</translation>
    </message>
    <message>
        <source>Confirmed</source>
        <comment>ResultConfirmedText</comment>
        <translation>Bestätigt</translation>
    </message>
    <message>
        <source>Not confirmed</source>
        <comment>ResultNotConfirmedText</comment>
        <translation>Nicht bestätigt</translation>
    </message>
    <message>
        <source>Not answering</source>
        <comment>ResultNotAnsweringText</comment>
        <translation>Antwortet nicht</translation>
    </message>
    <message>
        <source>Refused</source>
        <comment>ResultRefusedText</comment>
        <translation>Abgelehnt</translation>
    </message>
    <message>
        <source>Talkback button</source>
        <comment>FieldTalkbackText</comment>
        <translation>Talkback-Taste</translation>
    </message>
    <message>
        <source>Program button</source>
        <comment>FieldProgramText</comment>
        <translation>Programm-Taste</translation>
    </message>
    <message>
        <source>On</source>
        <comment>ValueOnText</comment>
        <translation>Ein</translation>
    </message>
    <message>
        <source>Off</source>
        <comment>ValueOffText</comment>
        <translation>Aus</translation>
    </message>
    <message>
        <source>{0} dB</source>
        <comment>ValueGainText</comment>
        <translation>{0} dB</translation>
    </message>
    <message>
        <source>Show log</source>
        <comment>LogViewTitle</comment>
        <translation>Sendeprotokoll</translation>
    </message>
    <message>
        <source>Show log: who changed what, and when (Ctrl+L)</source>
        <comment>LogButtonTooltip</comment>
        <translation>Sendeprotokoll: wer was wann geändert hat (Strg+L)</translation>
    </message>
    <message>
        <source>Time</source>
        <comment>LogTimeHeader</comment>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Unit</source>
        <comment>LogUnitHeader</comment>
        <translation>Gerät</translation>
    </message>
    <message>
        <source>What</source>
        <comment>LogWhatHeader</comment>
        <translation>Was</translation>
    </message>
    <message>
        <source>Before → after</source>
        <comment>LogChangeHeader</comment>
        <translation>Vorher → nachher</translation>
    </message>
    <message>
        <source>Source</source>
        <comment>LogSourceHeader</comment>
        <translation>Quelle</translation>
    </message>
    <message>
        <source>Result</source>
        <comment>LogResultHeader</comment>
        <translation>Ergebnis</translation>
    </message>
    <message>
        <source>{0} → {1}</source>
        <comment>LogChangeText</comment>
        <translation>{0} → {1}</translation>
    </message>
    <message>
        <source>Unit</source>
        <comment>LogUnitFilterLabel</comment>
        <translation>Gerät</translation>
    </message>
    <message>
        <source>Source</source>
        <comment>LogSourceFilterLabel</comment>
        <translation>Quelle</translation>
    </message>
    <message>
        <source>All units</source>
        <comment>LogAllUnitsText</comment>
        <translation>Alle Geräte</translation>
    </message>
    <message>
        <source>All sources</source>
        <comment>LogAllSourcesText</comment>
        <translation>Alle Quellen</translation>
    </message>
    <message>
        <source>Export…</source>
        <comment>LogExportText</comment>
        <translation>Exportieren…</translation>
    </message>
    <message>
        <source>Export the shown entries</source>
        <comment>LogExportTitle</comment>
        <translation>Die gezeigten Einträge exportieren</translation>
    </message>
    <message>
        <source>CSV (*.csv);;JSON (*.json)</source>
        <comment>LogExportFilters</comment>
        <translation>CSV (*.csv);;JSON (*.json)</translation>
    </message>
    <message>
        <source>The entries could not be written to {0}: {1}</source>
        <comment>LogExportFailedText</comment>
        <translation>Die Einträge konnten nicht nach {0} geschrieben werden: {1}</translation>
    </message>
    <message>
        <source>Entries shown: {0}</source>
        <comment>LogCountText</comment>
        <translation>Gezeigte Einträge: {0}</translation>
    </message>
    <message>
        <source>Only from these addresses or subnets (empty: none)</source>
        <comment>OscClientsLabel</comment>
        <translation>Nur von (Adressen/Netze, leer: keine)</translation>
    </message>
    <message>
        <source>Not an address or subnet: {0}. Host names are not accepted: give the computer&apos;s IP address.</source>
        <comment>OscClientsRefusedText</comment>
        <translation>Keine Adresse und kein Subnetz: {0}. Hostnamen werden nicht angenommen: geben Sie die IP-Adresse des Computers an.</translation>
    </message>
    <message>
        <source>Not an address and port: {0}</source>
        <comment>OscFeedbackRefusedText</comment>
        <translation>Keine Adresse mit Port: {0}</translation>
    </message>
    <message>
        <source>OSC accepts no other computer: the list of allowed clients holds no address.</source>
        <comment>OscNobodyAdmittedText</comment>
        <translation>OSC nimmt keinen anderen Computer an: die Liste der erlaubten Clients enthält keine Adresse.</translation>
    </message>
    <message>
        <source>OSC accepts no other computer: {0} is not an address (host names are not accepted).</source>
        <comment>OscNobodyAdmittedRefusedText</comment>
        <translation>OSC nimmt keinen anderen Computer an: {0} ist keine Adresse (Hostnamen werden nicht angenommen).</translation>
    </message>
    <message>
        <source>OSC cannot listen on {0}, port {1}: {2}. Trying again every second.</source>
        <comment>OscListenRetryingText</comment>
        <translation>OSC kann nicht auf {0}, Port {1} empfangen: {2}. Neuer Versuch jede Sekunde.</translation>
    </message>
    <message>
        <source>OSC is listening.</source>
        <comment>OscListeningText</comment>
        <translation>OSC empfängt.</translation>
    </message>
    <message>
        <source>Send feedback to (address:port)</source>
        <comment>OscFeedbackLabel</comment>
        <translation>Rückmeldung an (Adresse:Port)</translation>
    </message>
    <message>
        <source>Remove {0} from the list?</source>
        <comment>RemoveUnitQuestionText</comment>
        <translation>{0} aus der Liste entfernen?</translation>
    </message>
    <message>
        <source>Remove {0} from the list? Its control panel closes.</source>
        <comment>RemoveOpenUnitQuestionText</comment>
        <translation>{0} aus der Liste entfernen? Sein Bedienfeld wird geschlossen.</translation>
    </message>
    <message>
        <source>Remove</source>
        <comment>RemoveUnitConfirm</comment>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>On-air lock</source>
        <comment>OnAirLockText</comment>
        <translation>Sendesperre</translation>
    </message>
    <message>
        <source>While on, the panels change nothing but the program and talkback presses (Ctrl+Shift+L)</source>
        <comment>OnAirLockTooltip</comment>
        <translation>Solange sie an ist, ändern die Bedienfelder nichts außer über die Tasten Programm und Talkback (Strg+Umschalt+L)</translation>
    </message>
    <message>
        <source>Locked for air: switch the on-air lock off to change this</source>
        <comment>OnAirLockedControlTooltip</comment>
        <translation>Für die Sendung gesperrt: zum Ändern die Sendesperre ausschalten</translation>
    </message>
    <message>
        <source>Locked</source>
        <comment>OnAirLockPanelText</comment>
        <translation>Gesperrt</translation>
    </message>
    <message>
        <source>The on-air lock is on: only the program and talkback presses work</source>
        <comment>OnAirLockPanelTooltip</comment>
        <translation>Die Sendesperre ist an: nur die Tasten Programm und Talkback wirken</translation>
    </message>
    <message>
        <source>unknown</source>
        <comment>UnknownModelText</comment>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>No units yet. Units on this network appear in the list by themselves within a few seconds. Where their announcements do not reach this machine, add a unit by its address with + below the list. To try the application without units, run bash scripts/demo in its source folder.</source>
        <comment>NoUnitsHelpText</comment>
        <translation>Noch keine Geräte. Geräte in diesem Netz erscheinen nach wenigen Sekunden von selbst in der Liste. Wo ihre Ankündigungen diesen Rechner nicht erreichen, fügen Sie ein Gerät mit + unter der Liste über seine Adresse hinzu. Um die Anwendung ohne Geräte auszuprobieren, starten Sie bash scripts/demo in ihrem Quellordner.</translation>
    </message>
    <message>
        <source>by address</source>
        <comment>AddedByHandTag</comment>
        <translation>per Adresse</translation>
    </message>
    <message>
        <source>Cannot open the display (DISPLAY is not set); kelmcontrol needs a desktop session</source>
        <comment>NoDisplayText</comment>
        <translation>Die Anzeige lässt sich nicht öffnen (DISPLAY ist nicht gesetzt); kelmcontrol braucht eine Desktop-Sitzung</translation>
    </message>
    <message>
        <source>Cannot open the display &quot;{0}&quot;; kelmcontrol needs a desktop session</source>
        <comment>DisplayNotOpenedText</comment>
        <translation>Die Anzeige „{0}“ lässt sich nicht öffnen; kelmcontrol braucht eine Desktop-Sitzung</translation>
    </message>
    <message>
        <source>Could not open the device {0}: the listener&apos;s port cannot be opened ({1})</source>
        <comment>OpenDeviceNoSocketText</comment>
        <translation>Das Gerät {0} konnte nicht geöffnet werden: Der Port des Empfängers lässt sich nicht öffnen ({1})</translation>
    </message>
    <message>
        <source>Apply preset {0}?</source>
        <comment>PresetConfirmTitle</comment>
        <translation>Voreinstellung {0} anwenden?</translation>
    </message>
    <message>
        <source>Preset {0} changes these units:</source>
        <comment>PresetConfirmText</comment>
        <translation>Die Voreinstellung {0} ändert an diesen Geräten:</translation>
    </message>
    <message>
        <source>Apply</source>
        <comment>PresetConfirmButton</comment>
        <translation>Anwenden</translation>
    </message>
    <message>
        <source>nothing changes</source>
        <comment>PresetNoChangeText</comment>
        <translation>nichts ändert sich</translation>
    </message>
    <message>
        <source>its settings are not known yet</source>
        <comment>PresetStateUnknownText</comment>
        <translation>seine Einstellungen sind noch nicht bekannt</translation>
    </message>
    <message>
        <source>gain {0} → {1} dB</source>
        <comment>PresetChangeGainText</comment>
        <translation>Verstärkung {0} → {1} dB</translation>
    </message>
    <message>
        <source>input {0} → {1}</source>
        <comment>PresetChangeInputText</comment>
        <translation>Eingang {0} → {1}</translation>
    </message>
    <message>
        <source>manual input control {0} → {1}</source>
        <comment>PresetChangeManualText</comment>
        <translation>Eingang am Gerät einstellbar {0} → {1}</translation>
    </message>
    <message>
        <source>program button {0} → {1}</source>
        <comment>PresetChangeProgramModeText</comment>
        <translation>Programmtaste {0} → {1}</translation>
    </message>
    <message>
        <source>program mutes talkback {0} → {1}</source>
        <comment>PresetChangeProgramMutesText</comment>
        <translation>Programm schaltet Talkback stumm {0} → {1}</translation>
    </message>
    <message>
        <source>talkback button {0} → {1}</source>
        <comment>PresetChangeTalkbackModeText</comment>
        <translation>Talkbacktaste {0} → {1}</translation>
    </message>
    <message>
        <source>talkback mutes program {0} → {1}</source>
        <comment>PresetChangeTalkbackMutesText</comment>
        <translation>Talkback schaltet Programm stumm {0} → {1}</translation>
    </message>
    <message>
        <source>feedback pot limited {0} → {1}</source>
        <comment>PresetChangeFeedbackText</comment>
        <translation>Rückhörregler begrenzt {0} → {1}</translation>
    </message>
    <message>
        <source>cue pot limited {0} → {1}</source>
        <comment>PresetChangeCueText</comment>
        <translation>Cue-Regler begrenzt {0} → {1}</translation>
    </message>
    <message>
        <source>on</source>
        <comment>PresetOnText</comment>
        <translation>ein</translation>
    </message>
    <message>
        <source>off</source>
        <comment>PresetOffText</comment>
        <translation>aus</translation>
    </message>
    <message>
        <source>The HTTP API cannot listen on {0}, port {1}: {2}.</source>
        <comment>HttpListenFailedText</comment>
        <translation>Die HTTP-Schnittstelle kann nicht auf {0}, Port {1} lauschen: {2}.</translation>
    </message>
    <message>
        <source>{0} v{1}.{2}.{3}.{4}

Finds Kelm commentary and talkback units on the local network and controls them.

Shortcuts:
Ctrl+1 … Ctrl+9: panel 1 to 9
Ctrl+Tab, Ctrl+Shift+Tab: next, previous panel
Ctrl+F: find a unit in the list
Ctrl+Shift+O: overview
Ctrl+Shift+L: on-air lock
Ctrl+L: show log
Ctrl+Q: quit</source>
        <comment>AboutBody</comment>
        <translation>{0} v{1}.{2}.{3}.{4}

Findet Kelm-Kommentar- und Talkback-Geräte im lokalen Netz und steuert sie.

Tastenkürzel:
Strg+1 … Strg+9: Bedienfeld 1 bis 9
Strg+Tab, Strg+Umschalt+Tab: nächstes, voriges Bedienfeld
Strg+F: Gerät in der Liste suchen
Strg+Umschalt+O: Übersicht
Strg+Umschalt+L: Sendesperre
Strg+L: Protokoll zeigen
Strg+Q: Beenden</translation>
    </message>
    <message>
        <source>Overview</source>
        <comment>OverviewText</comment>
        <translation>Übersicht</translation>
    </message>
    <message>
        <source>Every open unit as one tile with its tallies and meter; a click opens its panel (Ctrl+Shift+O)</source>
        <comment>OverviewTooltip</comment>
        <translation>Jedes offene Gerät als Kachel mit Tallys und Pegel; ein Klick öffnet sein Bedienfeld (Strg+Umschalt+O)</translation>
    </message>
    <message>
        <source>Big tallies</source>
        <comment>BigTallyText</comment>
        <translation>Große Tallys</translation>
    </message>
    <message>
        <source>Large names and talk states in the overview, readable across a room</source>
        <comment>BigTallyTooltip</comment>
        <translation>Große Namen und Sprechzustände in der Übersicht, quer durch den Raum lesbar</translation>
    </message>
    <message>
        <source>Click to open the full panel</source>
        <comment>OverviewTileTooltip</comment>
        <translation>Klicken öffnet das ganze Bedienfeld</translation>
    </message>
    <message>
        <source>Find a unit (Ctrl+F)</source>
        <comment>FindUnitPlaceholder</comment>
        <translation>Gerät suchen (Strg+F)</translation>
    </message>
    <message>
        <source>Find a unit by name</source>
        <comment>FindUnitName</comment>
        <translation>Gerät nach Namen suchen</translation>
    </message>
    <message>
        <source>Web remote and HTTP API</source>
        <comment>HttpEnabledText</comment>
        <translation>Web-Fernbedienung und API</translation>
    </message>
    <message>
        <source>HTTP port</source>
        <comment>HttpPortLabel</comment>
        <translation>HTTP-Port</translation>
    </message>
    <message>
        <source>The HTTP port is a number from 1 to 65535</source>
        <comment>HttpPortRefusedText</comment>
        <translation>Der HTTP-Port ist eine Zahl von 1 bis 65535</translation>
    </message>
    <message>
        <source>Off: neither the web remote nor the API is served.</source>
        <comment>HttpOffText</comment>
        <translation>Aus: weder Web-Fernbedienung noch API werden angeboten.</translation>
    </message>
    <message>
        <source>On this computer: {0}</source>
        <comment>HttpLocalUrlText</comment>
        <translation>Auf diesem Rechner: {0}</translation>
    </message>
    <message>
        <source>From other computers:
{0}</source>
        <comment>HttpLanUrlText</comment>
        <translation>Von anderen Rechnern:
{0}</translation>
    </message>
    <message>
        <source>From other computers: this computer&apos;s address, port {0}</source>
        <comment>HttpLanNoAddressText</comment>
        <translation>Von anderen Rechnern: die Adresse dieses Rechners, Port {0}</translation>
    </message>
    <message>
        <source>Other computers need a token: kelmctl token add NAME --role view|operate</source>
        <comment>HttpTokenLanHint</comment>
        <translation>Andere Rechner brauchen ein Token: kelmctl token add NAME --role view|operate</translation>
    </message>
    <message>
        <source>Every request needs a token: kelmctl token add NAME --role view|operate</source>
        <comment>HttpTokenEveryHint</comment>
        <translation>Jede Anfrage braucht ein Token: kelmctl token add NAME --role view|operate</translation>
    </message>
    <message>
        <source>Port {0} is chosen on the command line for this run.</source>
        <comment>HttpFixedHint</comment>
        <translation>Port {0} für diesen Lauf auf der Kommandozeile gewählt.</translation>
    </message>
    <message>
        <source>Allow other computers</source>
        <comment>HttpAllowLanText</comment>
        <translation>Andere Rechner zulassen</translation>
    </message>
    <message>
        <source>This computer needs a token too</source>
        <comment>HttpLocalNeedsTokenText</comment>
        <translation>Token auch für diesen Rechner</translation>
    </message>
    <message>
        <source>Token</source>
        <comment>WebTokenLabel</comment>
        <translation>Token</translation>
    </message>
    <message>
        <source>This page is opened from another computer: give a token made on the KelmControl computer with kelmctl token add NAME --role operate (or --role view for the tallies).</source>
        <comment>WebTokenHint</comment>
        <translation>Diese Seite ist von einem anderen Rechner aus geöffnet: Geben Sie ein Token ein, das auf dem KelmControl-Rechner mit kelmctl token add NAME --role operate erzeugt wurde (oder --role view für die Tallys).</translation>
    </message>
    <message>
        <source>Connect</source>
        <comment>WebTokenConnect</comment>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>The token was not accepted.</source>
        <comment>WebTokenRefusedText</comment>
        <translation>Das Token wurde nicht angenommen.</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <comment>WebConnectingText</comment>
        <translation>Verbinde…</translation>
    </message>
    <message>
        <source>Connection lost; trying again…</source>
        <comment>WebConnectionLostText</comment>
        <translation>Verbindung verloren; neuer Versuch…</translation>
    </message>
    <message>
        <source>View only: the tallies of every unit</source>
        <comment>WebViewOnlyText</comment>
        <translation>Nur ansehen: die Tallys aller Geräte</translation>
    </message>
    <message>
        <source>Gain down one step</source>
        <comment>WebGainDownName</comment>
        <translation>Verstärkung einen Schritt herunter</translation>
    </message>
    <message>
        <source>Gain up one step</source>
        <comment>WebGainUpName</comment>
        <translation>Verstärkung einen Schritt hinauf</translation>
    </message>
    <message>
        <source>{0}, {1}</source>
        <comment>UnitControlName</comment>
        <translation>{0}, {1}</translation>
    </message>
    <message>
        <source>Settings</source>
        <comment>SettingsText</comment>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Settings</source>
        <comment>SettingsTooltip</comment>
        <translation>Einstellungen</translation>
    </message>
</context>
<context>
    <name>kelmctl</name>
    <message>
        <source>Usage: %1</source>
        <translation>Aufruf: %1</translation>
    </message>
    <message>
        <source>Controls Kelm units from scripts.</source>
        <translation>Steuert Kelm-Geräte aus Skripten.</translation>
    </message>
    <message>
        <source>Commands:</source>
        <translation>Befehle:</translation>
    </message>
    <message>
        <source>the compatible units found</source>
        <translation>die gefundenen kompatiblen Geräte</translation>
    </message>
    <message>
        <source>a unit&apos;s whole state</source>
        <translation>der gesamte Zustand eines Geräts</translation>
    </message>
    <message>
        <source>change settings, wait for the unit to confirm</source>
        <translation>Einstellungen ändern, auf Bestätigung warten</translation>
    </message>
    <message>
        <source>one line per change until interrupted</source>
        <translation>eine Zeile je Änderung bis zum Abbruch</translation>
    </message>
    <message>
        <source>the OSC service without a window</source>
        <translation>der OSC-Dienst ohne Fenster</translation>
    </message>
    <message>
        <source>Fields:</source>
        <translation>Felder:</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>Optionen:</translation>
    </message>
    <message>
        <source>JSON (JSON Lines for watch) instead of text</source>
        <translation>JSON (bei watch JSON Lines) statt Text</translation>
    </message>
    <message>
        <source>how long to look for units (default 3)</source>
        <translation>wie lange nach Geräten gesucht wird (Vorgabe 3)</translation>
    </message>
    <message>
        <source>how long a unit may take to confirm (default 5)</source>
        <translation>wie lange ein Gerät bis zur Bestätigung
brauchen darf (Vorgabe 5)</translation>
    </message>
    <message>
        <source>reach a unit at IP that discovery does not report</source>
        <translation>ein Gerät unter IP, das die Suche nicht findet</translation>
    </message>
    <message>
        <source>find and hear units on this interface (repeat for
several) instead of the &quot;multicastInterfaces&quot; setting</source>
        <translation>Geräte auf dieser Schnittstelle suchen und empfangen
(für mehrere wiederholen) statt der Einstellung
&quot;multicastInterfaces&quot;</translation>
    </message>
    <message>
        <source>the same for every unit found</source>
        <translation>dasselbe für jedes gefundene Gerät</translation>
    </message>
    <message>
        <source>UNIT is a unit&apos;s name (letter case aside, spaces or _), its id
(address:port) or its IPv4 address.</source>
        <translation>UNIT ist der Name eines Geräts (gleich in welcher Schreibung, mit Leerzeichen
oder _), seine Kennung (Adresse:Port) oder seine IPv4-Adresse.</translation>
    </message>
    <message>
        <source>stop looking once these units are found; exit 4
when one is not</source>
        <translation>nicht weiter suchen, sobald diese Geräte gefunden
sind; Exit 4, wenn eines fehlt</translation>
    </message>
    <message>
        <source>change the units found even when others are not</source>
        <translation>die gefundenen Geräte ändern, auch wenn andere fehlen</translation>
    </message>
    <message>
        <source>reach the units itself, not through a running
KelmControl that serves the HTTP API</source>
        <translation>die Geräte selbst erreichen, nicht über ein laufendes
KelmControl, das die HTTP-API bereitstellt</translation>
    </message>
    <message>
        <source>tell what the tool does on standard error</source>
        <translation>auf der Standardfehlerausgabe sagen, was das Werkzeug tut</translation>
    </message>
    <message>
        <source>Exit status: 0 done and confirmed, 2 bad arguments, 3 not confirmed in time,
4 unit not found, 5 network or discovery failure, 128+N ended by signal N.</source>
        <translation>Exit-Status: 0 erledigt und bestätigt, 2 ungültige Argumente, 3 nicht
rechtzeitig bestätigt, 4 Gerät nicht gefunden, 5 Netzwerk- oder Suchfehler,
128+N durch Signal N beendet.</translation>
    </message>
    <message>
        <source>the show log: who changed what, and when</source>
        <translation>das Sendeprotokoll: wer was wann geändert hat</translation>
    </message>
    <message>
        <source>log: from 2027-01-01T14:03, 2027-01-01, 14:03 (today)
or a time ago: 90s, 10m, 2h, 1d</source>
        <translation>log: ab 2027-01-01T14:03, 2027-01-01, 14:03 (heute)
oder vor einer Zeit: 90s, 10m, 2h, 1d</translation>
    </message>
    <message>
        <source>the HTTP and WebSocket API as well</source>
        <translation>dazu die HTTP- und WebSocket-Schnittstelle</translation>
    </message>
</context>
</TS>
