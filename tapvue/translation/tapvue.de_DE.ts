<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>WidgetView</name>
    <message>
        <source>Application</source>
        <translation>Touchscreen-Dienstprogramm</translation>
    </message>
    <message>
        <source>Hardware ID</source>
        <translation>Hardware-ID</translation>
    </message>
    <message>
        <source>FW Version</source>
        <translation>Firmware-Version</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>Tool Boxes</source>
        <translation>Werkzeuge</translation>
    </message>
    <message>
        <source>&amp;Calibration</source>
        <translation>&amp;Kalibrierung</translation>
    </message>
    <message>
        <source>CalibrationTip</source>
        <translation>Den Touchscreen mit neun Zielpunkten kalibrieren</translation>
    </message>
    <message>
        <source>&amp;DrawTest</source>
        <translation>&amp;Zeichentest</translation>
    </message>
    <message>
        <source>Draw Test Tip</source>
        <translation>Auf dem Bildschirm zeichnen, um den Touchscreen zu testen</translation>
    </message>
    <message>
        <source>Copyright</source>
        <translation>Copyright © Zarvo</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>Aktionen</translation>
    </message>
    <message>
        <source>&amp;Rescan</source>
        <translation>&amp;Neu suchen</translation>
    </message>
    <message>
        <source>RescanTip</source>
        <translation>Erneut nach dem Touchscreen-Controller suchen</translation>
    </message>
    <message>
        <source>&amp;Exit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>ExitTip</source>
        <translation>Das Programm beenden</translation>
    </message>
</context>
<context>
    <name>CaluMainWindow</name>
    <message>
        <source>TimeUp</source>
        <translation>Verbleibende Zeit:</translation>
    </message>
    <message>
        <source>Press Backsapce to Abort</source>
        <translation>Zum Abbrechen die Rücktaste drücken</translation>
    </message>
    <message>
        <source>Press Esc to Abort</source>
        <translation>Zum Abbrechen Esc drücken</translation>
    </message>
    <message>
        <source>TimeOut</source>
        <translation>Zeit abgelaufen: Kalibrierung abgebrochen</translation>
    </message>
    <message>
        <source>UpdateParam</source>
        <translation>Die Kalibrierung wird gespeichert ...</translation>
    </message>
    <message>
        <source>SaveFailed %1</source>
        <translation>Die Kalibrierung konnte nicht in %1 gespeichert werden. Der Touchscreen behält seine bisherige Kalibrierung.</translation>
    </message>
</context>
<context>
    <name>ScribbleMainWindow</name>
    <message>
        <source>&amp;Exit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Clear</source>
        <translation>&amp;Löschen</translation>
    </message>
    <message>
        <source>Show&amp;Pos</source>
        <translation>&amp;Position zeigen</translation>
    </message>
    <message>
        <source>Close&amp;Pos</source>
        <translation>Position &amp;ausblenden</translation>
    </message>
    <message>
        <source>Scribble</source>
        <translation>Zeichentest</translation>
    </message>
    <message>
        <source>Select pen width:</source>
        <translation>Stiftbreite wählen:</translation>
    </message>
</context>
</TS>
