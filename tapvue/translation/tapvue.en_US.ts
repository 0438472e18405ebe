<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>WidgetView</name>
    <message>
        <source>Application</source>
        <translation>Touch Screen Utility</translation>
    </message>
    <message>
        <source>Hardware ID</source>
        <translation>Hardware ID</translation>
    </message>
    <message>
        <source>FW Version</source>
        <translation>Firmware Version</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Tool Boxes</source>
        <translation>Tools</translation>
    </message>
    <message>
        <source>&amp;Calibration</source>
        <translation>&amp;Calibration</translation>
    </message>
    <message>
        <source>CalibrationTip</source>
        <translation>Calibrate the touch screen with nine targets</translation>
    </message>
    <message>
        <source>&amp;DrawTest</source>
        <translation>&amp;Draw Test</translation>
    </message>
    <message>
        <source>Draw Test Tip</source>
        <translation>Draw on the screen to test the touch screen</translation>
    </message>
    <message>
        <source>Copyright</source>
        <translation>Copyright © Zarvo</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>Actions</translation>
    </message>
    <message>
        <source>&amp;Rescan</source>
        <translation>&amp;Rescan</translation>
    </message>
    <message>
        <source>RescanTip</source>
        <translation>Search for the touch screen controller again</translation>
    </message>
    <message>
        <source>&amp;Exit</source>
        <translation>&amp;Exit</translation>
    </message>
    <message>
        <source>ExitTip</source>
        <translation>Quit the program</translation>
    </message>
</context>
<context>
    <name>CaluMainWindow</name>
    <message>
        <source>TimeUp</source>
        <translation>Time left:</translation>
    </message>
    <message>
        <source>Press Backsapce to Abort</source>
        <translation>Press Backspace to abort</translation>
    </message>
    <message>
        <source>Press Esc to Abort</source>
        <translation>Press Esc to abort</translation>
    </message>
    <message>
        <source>TimeOut</source>
        <translation>Time is up: calibration cancelled</translation>
    </message>
    <message>
        <source>UpdateParam</source>
        <translation>Saving the calibration ...</translation>
    </message>
    <message>
        <source>SaveFailed %1</source>
        <translation>The calibration could not be saved in %1. The touch screen keeps its previous calibration.</translation>
    </message>
</context>
<context>
    <name>ScribbleMainWindow</name>
    <message>
        <source>&amp;Exit</source>
        <translation>&amp;Exit</translation>
    </message>
    <message>
        <source>&amp;Clear</source>
        <translation>&amp;Clear</translation>
    </message>
    <message>
        <source>Show&amp;Pos</source>
        <translation>Show &amp;Position</translation>
    </message>
    <message>
        <source>Close&amp;Pos</source>
        <translation>Hide &amp;Position</translation>
    </message>
    <message>
        <source>Scribble</source>
        <translation>Draw Test</translation>
    </message>
    <message>
        <source>Select pen width:</source>
        <translation>Select pen width:</translation>
    </message>
</context>
</TS>
