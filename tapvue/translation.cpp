#include "translation.h"

#include <QString>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>

namespace {

const char translationDirName[] = "translation";
const char fallbackLocale[] = "en_US";

QString translationFileName(const QString &locale)
{
    return QStringLiteral("tapvue.") + locale;
}

// LANGUAGE counts only when LANG is not set at all, even if LANG names a
// locale that has no file.
const char *localeFromEnvironment()
{
    if (const char *lang = std::getenv("LANG"))
        return lang;
    return std::getenv("LANGUAGE");
}

} // namespace

QString translationDirectory(const QString &appPath)
{
    return appPath + QLatin1Char('/') + QLatin1String(translationDirName);
}

bool loadTranslation(QTranslator &translator, const QString &directory)
{
    // QTranslator::load's own search cuts the name at '_' and '.', so
    // "en_US.UTF-8" finds "tapvue.en_US.qm".
    if (const char *locale = localeFromEnvironment()) {
        if (translator.load(translationFileName(QString::fromLocal8Bit(locale)), directory))
            return true;
    }
    if (translator.load(translationFileName(QLatin1String(fallbackLocale)), directory))
        return true;
    puts("Can't load translation file");
    return false;
}
