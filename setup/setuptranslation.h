// setup's translation: "setup.<locale>" from "./setuptran", the directory
// beside the program in the package, with the locale from LANG, else from
// LANGUAGE. There is no fallback locale: without a file every text shows its
// key.
#pragma once

class QTranslator;

// Loads translator as described above. Prints "Can't load translation file
// <name>" when a locale is set but no file for it loads; with neither
// variable set nothing is tried and nothing printed. The translator is left
// for the caller to install whether or not it loaded.
bool loadSetupTranslation(QTranslator &translator);
