// The touch configuration file "/etc/zrvtsc.conf" and the device parameter
// file. The readers apply one formatted-input call per line, so a line that
// does not match only costs what scanf's partial matching makes it cost: the
// X input driver reads the same file the same way.
#include "touchdevice.h"
#include "filereplace.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

const char tscConfigPath[] = "/etc/zrvtsc.conf";
const char tscConfigFileName[] = "zrvtsc.conf";
const char deviceParamsFileName[] = "zrv4172.conf";

namespace {

const char *const coefficientFormats[7] = {
    "a1=%x\n", "b1=%x\n", "c1=%x\n", "a2=%x\n", "b2=%x\n", "c2=%x\n", "delta=%x\n",
};

// "%x" lines hold the 32-bit pattern, so ffffff9c reads back as -100.
void readHex(FILE *file, const char *format, int *value)
{
    unsigned int pattern = 0;
    if (fscanf(file, format, &pattern) == 1 && value)
        *value = static_cast<int>(pattern);
}

// An unmatched line leaves the field as it was: callers clear the record first.
void readDecimal(FILE *file, const char *format, int *value)
{
    int read = 0;
    if (fscanf(file, format, &read) == 1 && value)
        *value = read;
}

// Only the value 1 switches a flag on; a flag whose line is missing or holds
// anything else is off, never left at an older value.
int readFlag(FILE *file, const char *format)
{
    int value = 0;
    readHex(file, format, &value);
    return value == 1 ? 1 : 0;
}

void readHead(FILE *file, int *calibrated, int *coefficients, int *deviceType, int *dataformat)
{
    readDecimal(file, "Calibrated=%d\n", calibrated);
    for (int i = 0; i < 7; ++i)
        readHex(file, coefficientFormats[i], coefficients ? &coefficients[i] : nullptr);
    readHex(file, "deviceType=%x\n", deviceType);
    readDecimal(file, "dataformat=%d\n", dataformat);
}

// A path longer than the field is cut at 255 characters; the rest of the word
// is skipped so that the flag lines after it still read.
void readPath(FILE *file, char *path)
{
    if (fscanf(file, "APPath=%255s", path) != 1)
        return;
    int c = getc(file);
    while (c != EOF && !isspace(c))
        c = getc(file);
    while (c != EOF && isspace(c))
        c = getc(file);
    if (c != EOF)
        ungetc(c, file);
}

void appendDecimal(std::string &text, const char *format, int value)
{
    char line[64];
    snprintf(line, sizeof line, format, value);
    text += line;
}

// The "%x" lines hold the 32-bit pattern of the value: -100 is ffffff9c.
void appendHex(std::string &text, const char *format, int value)
{
    char line[64];
    snprintf(line, sizeof line, format, static_cast<unsigned int>(value));
    text += line;
}

void appendHead(std::string &text, int calibrated, const int *coefficients, int deviceType,
                int dataformat)
{
    appendDecimal(text, "Calibrated=%d\n", calibrated);
    for (int i = 0; i < 7; ++i)
        appendHex(text, coefficientFormats[i], coefficients[i]);
    appendHex(text, "deviceType=%x\n", deviceType);
    appendDecimal(text, "dataformat=%d\n", dataformat);
}

// The old file stays in place when anything fails, so the X input driver
// keeps reading a whole calibration.
int replaceConfigFile(const std::string &text)
{
    if (!replaceFileContents(tscConfigPath, text.data(), text.size())) {
        printf("open %s error\n", tscConfigPath);
        return 0;
    }
    return 1;
}

FILE *openConfigForReading()
{
    FILE *file = fopen(tscConfigPath, "r");
    if (!file)
        printf("open %s error\n", tscConfigPath);
    return file;
}

} // namespace

int readTscConfig(TscConfig *config)
{
    if (!config)
        return 0;
    FILE *file = openConfigForReading();
    if (!file)
        return 0;
    readHead(file, &config->Calibrated, &config->a1, &config->deviceType, &config->dataformat);
    readDecimal(file, "stabilityRange=%d\n", &config->stabilityRange);
    readPath(file, config->APPath);
    config->CalPChk = readFlag(file, "CalPChk=%x\n");
    config->LeavebyBack = readFlag(file, "LeavebyBack=%x\n");
    config->XYSwap = readFlag(file, "XYSwap=%x\n");
    fclose(file);
    return 1;
}

int writeTscConfig(const TscConfig *config)
{
    if (!config)
        return 0;
    std::string text;
    appendHead(text, config->Calibrated, &config->a1, config->deviceType, config->dataformat);
    appendDecimal(text, "stabilityRange=%d\n", config->stabilityRange);
    // "APPath=" with nothing after it would not read back empty: the reader's
    // "%s" skips the line end and takes the next line as the path. Without the
    // line the reader leaves the path as it was, that is empty.
    const std::size_t pathLength = strnlen(config->APPath, sizeof config->APPath);
    if (pathLength > 0) {
        text += "APPath=";
        text += std::string(config->APPath, pathLength);
        text += "\n";
    }
    appendHex(text, "CalPChk=%x\n", config->CalPChk);
    appendHex(text, "LeavebyBack=%x\n", config->LeavebyBack);
    appendHex(text, "XYSwap=%x\n", config->XYSwap);
    return replaceConfigFile(text);
}

int readTscConfigHead(int *calibrated, int *coefficients, int *deviceType, int *dataformat)
{
    FILE *file = openConfigForReading();
    if (!file)
        return 0;
    readHead(file, calibrated, coefficients, deviceType, dataformat);
    fclose(file);
    return 1;
}

int writeTscConfigHead(int calibrated, const int *coefficients, int deviceType, int dataformat)
{
    if (!coefficients)
        return 0;
    std::string text;
    appendHead(text, calibrated, coefficients, deviceType, dataformat);
    text += "stabilityRange=3\n";
    return replaceConfigFile(text);
}

int readDeviceParams(DeviceParamTable *table)
{
    if (!table)
        return 0;
    *table = DeviceParamTable{};
    int result = 0;
    if (FILE *file = fopen(deviceParamsFileName, "r")) {
        int count = 0;
        if (fscanf(file, "nItem=%d\n", &count) == 1 && count >= 0 && count <= 19)
            table->nItem = count;
        for (int i = 0; i < table->nItem; ++i) {
            char format[64];
            snprintf(format, sizeof format, "Item%d=(%%x, %%x)\n", i);
            // A pair is taken whole or not at all.
            unsigned int numbers[2] = {0, 0};
            if (fscanf(file, format, &numbers[0], &numbers[1]) == 2) {
                table->items[i][0] = static_cast<int>(numbers[0]);
                table->items[i][1] = static_cast<int>(numbers[1]);
            }
        }
        fclose(file);
        result = 1;
    } else {
        printf("open %s file error, no update parameters and device type\n", deviceParamsFileName);
    }
    puts("--- Device parameters ---");
    for (int i = 0; i < table->nItem; ++i)
        printf("%x = %x\n", static_cast<unsigned>(table->items[i][0]), static_cast<unsigned>(table->items[i][1]));
    puts("--- Device parameters end ---");
    return result;
}

int layerBuildDate()
{
    return 20080813;
}
