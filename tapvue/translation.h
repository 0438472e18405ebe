// tapvue's translation: "tapvue.<locale>" from the translation directory, the
// locale taken from LANG, else LANGUAGE, with "en_US" as the fallback.
#pragma once

class QString;
class QTranslator;

// The translation directory below an install directory: "<appPath>/translation".
QString translationDirectory(const QString &appPath);

// Loads translator as described above. Prints "Can't load translation file"
// and returns false when neither the locale's file nor the fallback loads.
bool loadTranslation(QTranslator &translator, const QString &directory);
