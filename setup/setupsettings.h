// The installer's process-wide settings: filled once at start-up (defaults,
// command line, settings file, X server version) before the window exists,
// then read by the X configuration writer, the install and uninstall and the
// window. Only deviceInterface changes afterwards (the interface buttons).
#pragma once

#include <cstddef>
#include <string>

// Text fields hold zero-terminated texts cut to their field (at most 255 or
// 63 characters); a longer value is cut, never written past the buffer.
struct SetupSettingsRecord {
    char settingsFileName[64] = {}; // relative to packageDir; "-f" replaces it
    char packageDir[256] = {};      // the current directory at start-up
    char sourceDriverName[64] = {}; // driver module in packageDir
    char targetDriverName[64] = {}; // its name once installed
    char driverModuleDir[256] = {}; // X input module directory receiving it
    int imouse = 0;                 // mouse driver replacement and mouse lines (USB only)
    int deviceInterface = 0;        // a DeviceInterface; set by the window only
    char Install[256] = {};
    char XorgConf[256] = {};
    int epc = 0;
    int RtmLBtn = 0;
    int RevRelease = 0;
    int pnp = 0;
    int poll = 0;
    int devon = 0;
    int PChk = 0;
    int LeavebyBack = 0;
    int XYSwap = 0;
    char PM[256] = {};
    char PMScript[64] = {};
    char UDev[256] = {};
    char UDevScript[64] = {};
};

extern SetupSettingsRecord SetupSettings;

// The X server log the version detection reads; "/var/log/Xorg.0.log" until
// the settings file names another. initSetupSettings leaves it alone.
extern char XLog[256];

// Clears every field, then writes the defaults; packageDir becomes the current
// directory, or "." when that cannot be told or does not fit the field (the
// program never changes directory, so "." keeps naming the same place).
void initSetupSettings();

// "-h" prints the usage and ends the process with status 0; "-f name" sets
// settingsFileName (a "-f" without a name keeps the current one); anything
// else is passed over.
void parseOptions(int argc, char **argv);

void printUsage();

// Reads packageDir + "/" + settingsFileName into SetupSettings and XLog. A file
// that cannot be opened leaves every field as it is, without a message.
void readSetupSettings();

// The parameter report printed at start-up, and the printing of it.
std::string setupReportText();
void printSetupReport();

// Copies text into a settings text field, cut to the field's size.
template<std::size_t N>
void setSettingsText(char (&field)[N], const char *text)
{
    std::size_t i = 0;
    for (; text && text[i] && i + 1 < N; ++i)
        field[i] = text[i];
    field[i] = '\0';
}
