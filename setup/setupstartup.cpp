/*
 * Runs the start-up steps in order: each later step reads the settings the earlier ones filled.
 */
#include "setupstartup.h"
#include "setupsettings.h"
#include "xserverversion.h"

#include <cstdio>

void prepareSetup(int argc, char **argv)
{
    initSetupSettings();
    if (argc > 1)
        parseOptions(argc, argv);
    readSetupSettings();
    printf("**** Parse X Server Version: %s ****\n", XLog);
    setDriverModule(detectXServerVersion(XLog));
    printSetupReport();
}
