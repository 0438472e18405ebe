/*
 * Fills and reports the installer's settings: initSetupSettings writes the defaults, parseOptions
 * and readSetupSettings overwrite them, and setupReportText formats the result. The settings file
 * is walked once by a SettingsScanner over a table of entries that must appear in that order, each
 * as key, "=" and a value. A key that does not stand at the scanner's position keeps its field's
 * value, and the characters it matched stay consumed, so one missing key can cost later ones: with
 * no XorgConf line, "XLog=" loses its "X" to XorgConf, and XLog and the entries after it are
 * skipped too.
 */
#include "setupsettings.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

SetupSettingsRecord SetupSettings;
char XLog[256] = "/var/log/Xorg.0.log";

namespace {

bool isBlank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// One entry of the settings file: a text field (text, size) or a number.
struct SettingsEntry {
    const char *key;
    // Null marks a number entry; read() chooses readText or readNumber by it.
    char *text;
    // The whole buffer, terminator included, so at most size - 1 characters are kept.
    std::size_t size;
    int *number;
};

// Reads the entries in their fixed order from one forward-only position, the
// way a formatted-input call per entry would: the key and "=" must stand at
// the position, and the characters that matched before a mismatch are gone.
// That is what older settings files were written against, so keep it.
class SettingsScanner
{
public:
    explicit SettingsScanner(FILE *file) : file(file) {}

    void read(const SettingsEntry &entry)
    {
        // A key not standing here leaves its field unchanged, and the scan goes on from where the
        // match failed.
        if (!matchKey(entry.key))
            return;
        const bool taken = entry.text ? readText(entry.text, entry.size) : readNumber(entry.number);
        // Only after a value, so the next key's match starts on its first character rather than a
        // blank.
        if (taken)
            skipBlanks();
    }

private:
    bool matchKey(const char *key)
    {
        for (const char *k = key;; ++k) {
            // The terminator of key stands for "=", so "poll" is matched as "poll=". Against
            // "pnp=1" the 'p' is taken, 'n' is pushed back, and the next entry sees "np=1".
            const char expected = *k ? *k : '=';
            const int c = getc(file);
            if (c == EOF)
                return false;
            if (c != static_cast<unsigned char>(expected)) {
                ungetc(c, file);
                return false;
            }
            if (!*k)
                return true;
        }
    }

    void skipBlanks()
    {
        int c;
        while ((c = getc(file)) != EOF && isBlank(c)) {
        }
        if (c != EOF)
            ungetc(c, file);
    }

    // The whole run of non-blank characters is consumed; what does not fit
    // the field is dropped, so the next entry still reads.
    bool readText(char *text, std::size_t size)
    {
        skipBlanks();
        int c = getc(file);
        // Only blanks left: the field keeps its old value.
        if (c == EOF)
            return false;
        std::size_t length = 0;
        for (; c != EOF && !isBlank(c); c = getc(file)) {
            // One byte stays for the terminator: a 256-byte field keeps the first 255 characters.
            if (length + 1 < size)
                text[length++] = static_cast<char>(c);
        }
        if (c != EOF)
            ungetc(c, file);
        text[length] = '\0';
        return true;
    }

    // An optional sign and decimal digits; a value beyond the int range is
    // held at its limit.
    bool readNumber(int *number)
    {
        skipBlanks();
        int c = getc(file);
        bool negative = false;
        if (c == '+' || c == '-') {
            negative = c == '-';
            c = getc(file);
        }
        // A sign without a digit after it is consumed; only the non-digit goes back, and the
        // number keeps its old value.
        if (c == EOF || c < '0' || c > '9') {
            if (c != EOF)
                ungetc(c, file);
            return false;
        }
        long long value = 0;
        for (; c >= '0' && c <= '9'; c = getc(file)) {
            // Growth stops once value passes INT_MAX, so the long long cannot overflow:
            // "99999999999" stops at 9999999999 and is then clamped to INT_MAX.
            if (value <= INT_MAX)
                value = value * 10 + (c - '0');
        }
        if (c != EOF)
            ungetc(c, file);
        if (negative)
            value = -value;
        *number = static_cast<int>(value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value);
        return true;
    }

    FILE *file;
};

// The first vsnprintf, run on a copy because a va_list is spent once used, measures; the second
// writes with one byte more for its terminator, which the last resize drops. Empty output or an
// encoding error appends nothing.
void appendFormat(std::string &text, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length > 0) {
        const std::size_t start = text.size();
        text.resize(start + static_cast<std::size_t>(length) + 1);
        vsnprintf(&text[start], static_cast<std::size_t>(length) + 1, format, args);
        text.resize(start + static_cast<std::size_t>(length));
    }
    va_end(args);
}

// Zero is left out of the report, so an option set to 0 looks the same as one never set.
void appendIfSet(std::string &text, const char *format, int value)
{
    if (value != 0)
        appendFormat(text, format, value);
}

} // namespace

void initSetupSettings()
{
    SetupSettings = SetupSettingsRecord{};
    SetupSettingsRecord &s = SetupSettings;
    setSettingsText(s.settingsFileName, "setup.txt");
    if (!getcwd(s.packageDir, sizeof s.packageDir))
        setSettingsText(s.packageDir, ".");
    setSettingsText(s.Install, "/usr/local/ZRV");
    setSettingsText(s.XorgConf, "/etc/X11/xorg.conf");
    setSettingsText(s.PM, "/etc/pm/sleep.d");
    setSettingsText(s.PMScript, "80-touch.sh");
    setSettingsText(s.UDev, "/etc/udev/rules.d");
    setSettingsText(s.UDevScript, "60-zrvts.rules");
}

void printUsage()
{
    puts("-f filename: setup setting file name");
    puts("-h : help");
}

void parseOptions(int argc, char **argv)
{
    // Every argument is scanned: a later "-f" wins over an earlier one.
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "-h") == 0) {
            printUsage();
            exit(0);
        }
        // Stepping i past the name keeps it from being read as an option itself.
        if (strcmp(argv[i], "-f") == 0 && i + 1 < argc)
            setSettingsText(SetupSettings.settingsFileName, argv[++i]);
    }
}

void readSetupSettings()
{
    SetupSettingsRecord &s = SetupSettings;
    const std::string path = std::string(s.packageDir) + "/" + s.settingsFileName;
    FILE *file = fopen(path.c_str(), "re");
    if (!file)
        return;
    // This order is the order the file must follow; a key moved or inserted here changes which
    // existing files still read.
    const SettingsEntry entries[] = {
        {"Install", s.Install, sizeof s.Install, nullptr},
        {"XorgConf", s.XorgConf, sizeof s.XorgConf, nullptr},
        {"XLog", XLog, sizeof XLog, nullptr},
        {"imouse", nullptr, 0, &s.imouse},
        {"epc", nullptr, 0, &s.epc},
        {"RtmLBtn", nullptr, 0, &s.RtmLBtn},
        {"RevRelease", nullptr, 0, &s.RevRelease},
        {"PChk", nullptr, 0, &s.PChk},
        {"LeavebyBack", nullptr, 0, &s.LeavebyBack},
        {"XYSwap", nullptr, 0, &s.XYSwap},
        {"pnp", nullptr, 0, &s.pnp},
        {"poll", nullptr, 0, &s.poll},
        {"devon", nullptr, 0, &s.devon},
        {"PM", s.PM, sizeof s.PM, nullptr},
        {"PMScript", s.PMScript, sizeof s.PMScript, nullptr},
        {"UDev", s.UDev, sizeof s.UDev, nullptr},
        {"UDevScript", s.UDevScript, sizeof s.UDevScript, nullptr},
    };
    SettingsScanner scanner(file);
    for (const SettingsEntry &entry : entries)
        scanner.read(entry);
    fclose(file);
}

std::string setupReportText()
{
    const SetupSettingsRecord &s = SetupSettings;
    std::string text;
    text += "------ Setup parameters ---------------\n";
    appendFormat(text, "Current Path : %s\n", s.packageDir);
    appendFormat(text, "Source Driver: %s\n", s.sourceDriverName);
    appendFormat(text, "Target Driver: %s\n", s.targetDriverName);
    appendFormat(text, "Input driver install: %s\n\n", s.driverModuleDir);
    appendFormat(text, "Install path : %s\n", s.Install);
    appendFormat(text, "Xorg confugure file : %s\n", s.XorgConf);
    appendFormat(text, "power manager path : %s/%s\n", s.PM, s.PMScript);
    appendFormat(text, "Udev rules path : %s/%s\n", s.UDev, s.UDevScript);
    appendIfSet(text, "InstallMouse = %d\n", s.imouse);
    // Section headings are printed even when every number under them is zero.
    text += "\n--- xorg.conf ---\n";
    appendIfSet(text, "ePC = %d\n", s.epc);
    appendIfSet(text, "real time left button = %d\n", s.RtmLBtn);
    appendIfSet(text, "reverse release button = %d\n", s.RevRelease);
    appendIfSet(text, "support Pnp = %d\n", s.pnp);
    appendIfSet(text, "self deviceon poll = %d\n", s.devon);
    appendIfSet(text, "polling timeo = %d\n", s.poll);
    text += "\n--- zrvtsc.conf ---\n";
    appendIfSet(text, "check raw data = %d\n", s.PChk);
    appendIfSet(text, "backspace key exit = %d\n", s.LeavebyBack);
    appendIfSet(text, "xy swap = %d\n", s.XYSwap);
    return text;
}

void printSetupReport()
{
    fputs(setupReportText().c_str(), stdout);
}
