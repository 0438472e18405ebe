// The console part of the installer's start-up, everything before the window.
#pragma once

// Defaults, options (only when arguments are left beside the program name),
// settings file, X server version, driver module names, then the parameter
// report. argc and argv as the application object left them.
void prepareSetup(int argc, char **argv);
