// The touch configuration file "/etc/zrvtsc.conf" and the device parameter
// file. The readers apply one formatted-input call per line, so a line that
// does not match only costs what scanf's partial matching makes it cost: the
// X input driver reads the same file the same way.
#include "touchdevice.h"
#include "filereplace.h"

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

void readDecimal(FILE *file, const char *format, int *value)
{
    int scratch = 0;
    fscanf(file, format, value ? value : &scratch); // unmatched: the field keeps its value
}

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
    fscanf(file, "%*[^ \t\n\v\f\r]");
    fscanf(file, " ");
}

void appendLine(std::string &text, const char *format, int value)
{
    char line[64];
    snprintf(line, sizeof line, format, value);
    text += line;
}

void appendHead(std::string &text, int calibrated, const int *coefficients, int deviceType,
                int dataformat)
{
    appendLine(text, "Calibrated=%d\n", calibrated);
    for (int i = 0; i < 7; ++i)
        appendLine(text, coefficientFormats[i], coefficients[i]);
    appendLine(text, "deviceType=%x\n", deviceType);
    appendLine(text, "dataformat=%d\n", dataformat);
}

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
    appendLine(text, "stabilityRange=%d\n", config->stabilityRange);
    text += "APPath=";
    text += std::string(config->APPath, strnlen(config->APPath, sizeof config->APPath));
    text += "\n";
    appendLine(text, "CalPChk=%x\n", config->CalPChk);
    appendLine(text, "LeavebyBack=%x\n", config->LeavebyBack);
    appendLine(text, "XYSwap=%x\n", config->XYSwap);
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
            unsigned int first = 0, second = 0;
            if (fscanf(file, format, &first, &second) == 2) {
                table->items[i][0] = static_cast<int>(first);
                table->items[i][1] = static_cast<int>(second);
            }
        }
        fclose(file);
        result = 1;
    } else {
        printf("open %s file error, no update parameters and device type\n", deviceParamsFileName);
    }
    puts("--- Device parameters ---");
    for (int i = 0; i < table->nItem; ++i)
        printf("%x = %x\n", table->items[i][0], table->items[i][1]);
    puts("--- Device parameters end ---");
    return result;
}

int layerBuildDate()
{
    return 20080813;
}
