<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>WidgetView</name>
    <message>
        <source>Setup</source>
        <translation>Touchscreen-Einrichtung</translation>
    </message>
    <message>
        <source>ApTitle</source>
        <translation>&lt;p&gt;&lt;b&gt;Zarvo Touchscreen-Einrichtung&lt;/b&gt;&lt;/p&gt;</translation>
    </message>
    <message>
        <source>TitleInstall</source>
        <translation>&lt;p&gt;Dieses Programm installiert die Touchscreen-Unterstützung auf diesem Rechner: den X-Eingabetreiber, das Kalibrierprogramm tapvue und die Einträge in der Konfiguration des X-Servers. Es entfernt sie auch wieder.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>TitleUnInstall</source>
        <translation>&lt;p&gt;Die Einrichtung konnte den letzten Schritt nicht abschließen.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>NextScrip</source>
        <translation>&lt;p&gt;Wählen Sie &lt;b&gt;Installieren&lt;/b&gt; oder &lt;b&gt;Deinstallieren&lt;/b&gt; und die Schnittstelle Ihres Touchscreen-Controllers (USB, PS2 oder UART) und drücken Sie dann die Aktionsschaltfläche. Starten Sie nach der Installation den X-Server neu und kalibrieren Sie den Touchscreen mit tapvue.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>finishScrip</source>
        <translation>&lt;p&gt;Die Touchscreen-Konfigurationsdatei konnte nicht in das Paketverzeichnis geschrieben werden. Machen Sie das Paketverzeichnis beschreibbar und drücken Sie die Aktionsschaltfläche erneut.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>ExitScrip</source>
        <translation>&lt;p&gt;Drücken Sie &lt;b&gt;Beenden&lt;/b&gt;, um ohne Änderungen zu beenden.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Install/Uninstall</source>
        <translation>Installieren oder Deinstallieren</translation>
    </message>
    <message>
        <source>&amp;Install</source>
        <translation>&amp;Installieren</translation>
    </message>
    <message>
        <source>InstallTip</source>
        <translation>Die Touchscreen-Unterstützung installieren</translation>
    </message>
    <message>
        <source>&amp;Uninstall</source>
        <translation>&amp;Deinstallieren</translation>
    </message>
    <message>
        <source>UninstallTip</source>
        <translation>Die Touchscreen-Unterstützung entfernen</translation>
    </message>
    <message>
        <source>Device Interface</source>
        <translation>Schnittstelle des Controllers</translation>
    </message>
    <message>
        <source>&amp;USB</source>
        <translation>&amp;USB</translation>
    </message>
    <message>
        <source>UsbTip</source>
        <translation>Der Controller ist an einem USB-Anschluss angeschlossen</translation>
    </message>
    <message>
        <source>&amp;PS2</source>
        <translation>&amp;PS2</translation>
    </message>
    <message>
        <source>PS2Tip</source>
        <translation>Der Controller ist am PS/2-Mausanschluss angeschlossen</translation>
    </message>
    <message>
        <source>U&amp;ART</source>
        <translation>U&amp;ART</translation>
    </message>
    <message>
        <source>UARTTip</source>
        <translation>Der Controller ist an einer seriellen Schnittstelle angeschlossen</translation>
    </message>
    <message>
        <source>Actions</source>
        <translation>Aktionen</translation>
    </message>
    <message>
        <source>&amp;Exit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>ExitTip</source>
        <translation>Die Einrichtung ohne Änderungen beenden</translation>
    </message>
    <message>
        <source>InstallMsgCap</source>
        <translation>Touchscreen-Einrichtung</translation>
    </message>
    <message>
        <source>InstallMsg</source>
        <translation>Die Touchscreen-Unterstützung wurde installiert. Starten Sie den X-Server neu und kalibrieren Sie dann den Touchscreen mit tapvue.</translation>
    </message>
    <message>
        <source>UnInstallMsg</source>
        <translation>Die Touchscreen-Unterstützung wurde entfernt. Starten Sie den X-Server neu, um abzuschließen.</translation>
    </message>
    <message>
        <source>Setup must be started in its package directory, the directory that holds the setup program. Nothing has been changed.</source>
        <translation>Die Einrichtung muss in ihrem Paketverzeichnis gestartet werden, dem Verzeichnis, in dem das Programm setup liegt. Es wurde nichts geändert.</translation>
    </message>
    <message>
        <source>%1 is the package directory</source>
        <translation>%1 ist das Paketverzeichnis</translation>
    </message>
    <message>
        <source>%1 is a system directory</source>
        <translation>%1 ist ein Systemverzeichnis</translation>
    </message>
    <message>
        <source>%1 is a home directory</source>
        <translation>%1 ist ein Benutzerverzeichnis</translation>
    </message>
    <message>
        <source>%1 holds the package directory</source>
        <translation>%1 enthält das Paketverzeichnis</translation>
    </message>
    <message>
        <source>%1 belongs to another user</source>
        <translation>%1 gehört einem anderen Benutzer</translation>
    </message>
    <message>
        <source>%1 can be written by every user</source>
        <translation>%1 kann von jedem Benutzer beschrieben werden</translation>
    </message>
    <message>
        <source>%1 can be written by a group that other users belong to</source>
        <translation>%1 kann von einer Gruppe beschrieben werden, der andere Benutzer angehören</translation>
    </message>
    <message>
        <source>%1 can be written by another user through its ACL</source>
        <translation>%1 kann über seine ACL von einem anderen Benutzer beschrieben werden</translation>
    </message>
    <message>
        <source>%1 is a link that leads nowhere</source>
        <translation>%1 ist ein Verweis, der nirgendwohin führt</translation>
    </message>
    <message>
        <source>%1 is not part of this package</source>
        <translation>%1 gehört nicht zu diesem Paket</translation>
    </message>
    <message>
        <source>%1 are not part of this package</source>
        <translation>%1 gehören nicht zu diesem Paket</translation>
    </message>
    <message>
        <source>%1 and %2 more</source>
        <translation>%1 und %2 weitere</translation>
    </message>
    <message>
        <source>%1 holds no zrvtsc.conf, so no install made it</source>
        <translation>%1 enthält keine zrvtsc.conf, also hat keine Installation es angelegt</translation>
    </message>
    <message>
        <source>Setup will not install into %1: %2. Nothing has been changed. %3</source>
        <translation>Die Einrichtung installiert nicht in %1: %2. Es wurde nichts geändert. %3</translation>
    </message>
    <message>
        <source>Move %1 out of the install directory, or name another install directory as Install= in %2.</source>
        <translation>Entfernen Sie %1 aus dem Installationsverzeichnis, oder nennen Sie mit Install= in %2 ein anderes Installationsverzeichnis.</translation>
    </message>
    <message>
        <source>Move them out of the install directory, or name another install directory as Install= in %1.</source>
        <translation>Entfernen Sie sie aus dem Installationsverzeichnis, oder nennen Sie mit Install= in %1 ein anderes Installationsverzeichnis.</translation>
    </message>
    <message>
        <source>Name another install directory as Install= in %1.</source>
        <translation>Nennen Sie mit Install= in %1 ein anderes Installationsverzeichnis.</translation>
    </message>
    <message>
        <source>Take that permission away, for example with %1, then press Install again.</source>
        <translation>Entziehen Sie dieses Recht, zum Beispiel mit %1, und drücken Sie dann erneut Installieren.</translation>
    </message>
    <message>
        <source>Setup could not finish the install at %1: %2. Once it is mended, press Install again to complete the install.</source>
        <translation>Die Einrichtung konnte die Installation bei %1 nicht abschließen: %2. Sobald das behoben ist, drücken Sie erneut Installieren, um die Installation abzuschließen.</translation>
    </message>
    <message>
        <source>Setup removed the touch screen support, but not all of it. What stayed, and why:
%1
Restart the X server to finish.</source>
        <translation>Die Einrichtung hat die Touchscreen-Unterstützung entfernt, aber nicht vollständig. Was geblieben ist, und warum:
%1
Starten Sie den X-Server neu, um abzuschließen.</translation>
    </message>
</context>
</TS>
