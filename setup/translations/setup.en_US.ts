<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>WidgetView</name>
    <message>
        <source>Setup</source>
        <translation>Touch Screen Setup</translation>
    </message>
    <message>
        <source>ApTitle</source>
        <translation>&lt;p&gt;&lt;b&gt;Zarvo Touch Screen Setup&lt;/b&gt;&lt;/p&gt;</translation>
    </message>
    <message>
        <source>TitleInstall</source>
        <translation>&lt;p&gt;This program installs the touch screen support on this computer: the X input driver, the calibration utility tapvue and the entries in the X server configuration. It also removes them again.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>TitleUnInstall</source>
        <translation>&lt;p&gt;Setup could not finish the last action.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>NextScrip</source>
        <translation>&lt;p&gt;Choose &lt;b&gt;Install&lt;/b&gt; or &lt;b&gt;Uninstall&lt;/b&gt; and the interface of your touch screen controller (USB, PS2 or UART), then press the action button. After an install, restart the X server and calibrate the touch screen with tapvue.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>finishScrip</source>
        <translation>&lt;p&gt;The touch configuration file could not be written into the package directory. Make the package directory writable, then press the action button again.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>ExitScrip</source>
        <translation>&lt;p&gt;Press &lt;b&gt;Exit&lt;/b&gt; to leave without changing anything.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Install/Uninstall</source>
        <translation>Install or Uninstall</translation>
    </message>
    <message>
        <source>&amp;Install</source>
        <translation>&amp;Install</translation>
    </message>
    <message>
        <source>InstallTip</source>
        <translation>Install the touch screen support</translation>
    </message>
    <message>
        <source>&amp;Uninstall</source>
        <translation>&amp;Uninstall</translation>
    </message>
    <message>
        <source>UninstallTip</source>
        <translation>Remove the touch screen support</translation>
    </message>
    <message>
        <source>Device Interface</source>
        <translation>Controller Interface</translation>
    </message>
    <message>
        <source>&amp;USB</source>
        <translation>&amp;USB</translation>
    </message>
    <message>
        <source>UsbTip</source>
        <translation>The controller is connected to a USB port</translation>
    </message>
    <message>
        <source>&amp;PS2</source>
        <translation>&amp;PS2</translation>
    </message>
    <message>
        <source>PS2Tip</source>
        <translation>The controller is connected to the PS/2 mouse port</translation>
    </message>
    <message>
        <source>U&amp;ART</source>
        <translation>U&amp;ART</translation>
    </message>
    <message>
        <source>UARTTip</source>
        <translation>The controller is connected to a serial port</translation>
    </message>
    <message>
        <source>Actions</source>
        <translation>Actions</translation>
    </message>
    <message>
        <source>&amp;Exit</source>
        <translation>&amp;Exit</translation>
    </message>
    <message>
        <source>ExitTip</source>
        <translation>Leave setup without changes</translation>
    </message>
    <message>
        <source>InstallMsgCap</source>
        <translation>Touch Screen Setup</translation>
    </message>
    <message>
        <source>InstallMsg</source>
        <translation>The touch screen support has been installed. Restart the X server, then calibrate the touch screen with tapvue.</translation>
    </message>
    <message>
        <source>UnInstallMsg</source>
        <translation>The touch screen support has been removed. Restart the X server to finish.</translation>
    </message>
    <message>
        <source>Setup must be started in its package directory, the directory that holds the setup program. Nothing has been changed.</source>
        <translation>Setup must be started in its package directory, the directory that holds the setup program. Nothing has been changed.</translation>
    </message>
    <message>
        <source>%1 is the package directory</source>
        <translation>%1 is the package directory</translation>
    </message>
    <message>
        <source>%1 is a system directory</source>
        <translation>%1 is a system directory</translation>
    </message>
    <message>
        <source>%1 is a home directory</source>
        <translation>%1 is a home directory</translation>
    </message>
    <message>
        <source>%1 holds the package directory</source>
        <translation>%1 holds the package directory</translation>
    </message>
    <message>
        <source>%1 belongs to another user</source>
        <translation>%1 belongs to another user</translation>
    </message>
    <message>
        <source>%1 can be written by every user</source>
        <translation>%1 can be written by every user</translation>
    </message>
    <message>
        <source>%1 can be written by a group that other users belong to</source>
        <translation>%1 can be written by a group that other users belong to</translation>
    </message>
    <message>
        <source>%1 can be written by another user through its ACL</source>
        <translation>%1 can be written by another user through its ACL</translation>
    </message>
    <message>
        <source>%1 is a link that leads nowhere</source>
        <translation>%1 is a link that leads nowhere</translation>
    </message>
    <message>
        <source>%1 is not part of this package</source>
        <translation>%1 is not part of this package</translation>
    </message>
    <message>
        <source>%1 are not part of this package</source>
        <translation>%1 are not part of this package</translation>
    </message>
    <message>
        <source>%1 and %2 more</source>
        <translation>%1 and %2 more</translation>
    </message>
    <message>
        <source>%1 holds no zrvtsc.conf, so no install made it</source>
        <translation>%1 holds no zrvtsc.conf, so no install made it</translation>
    </message>
    <message>
        <source>Setup will not install into %1: %2. Nothing has been changed. %3</source>
        <translation>Setup will not install into %1: %2. Nothing has been changed. %3</translation>
    </message>
    <message>
        <source>Move %1 out of the install directory, or name another install directory as Install= in %2.</source>
        <translation>Move %1 out of the install directory, or name another install directory as Install= in %2.</translation>
    </message>
    <message>
        <source>Move them out of the install directory, or name another install directory as Install= in %1.</source>
        <translation>Move them out of the install directory, or name another install directory as Install= in %1.</translation>
    </message>
    <message>
        <source>Name another install directory as Install= in %1.</source>
        <translation>Name another install directory as Install= in %1.</translation>
    </message>
    <message>
        <source>Take that permission away, for example with %1, then press Install again.</source>
        <translation>Take that permission away, for example with %1, then press Install again.</translation>
    </message>
    <message>
        <source>Setup could not finish the install at %1: %2. Once it is mended, press Install again to complete the install.</source>
        <translation>Setup could not finish the install at %1: %2. Once it is mended, press Install again to complete the install.</translation>
    </message>
    <message>
        <source>Setup removed the touch screen support, but not all of it. What stayed, and why:
%1
Restart the X server to finish.</source>
        <translation>Setup removed the touch screen support, but not all of it. What stayed, and why:
%1
Restart the X server to finish.</translation>
    </message>
</context>
</TS>
