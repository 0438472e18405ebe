#include "setuptranslation.h"

#include <QFile>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>

namespace {

const char translationDir[] = "./setuptran";

// LANG wins whenever it is set, also when there is no file for it.
const char *localeFromEnvironment()
{
    if (const char *lang = std::getenv("LANG"))
        return lang;
    return std::getenv("LANGUAGE");
}

} // namespace

bool loadSetupTranslation(QTranslator &translator)
{
    const char *locale = localeFromEnvironment();
    if (!locale)
        return false;
    const QByteArray name = QByteArrayLiteral("setup.") + locale;
    // QTranslator's own search also tries the name cut at its last "_" or
    // ".", so "en_US.UTF-8" finds "setup.en_US.qm".
    if (translator.load(QFile::decodeName(name), QLatin1String(translationDir)))
        return true;
    printf("Can't load translation file %s\n", name.constData());
    return false;
}
