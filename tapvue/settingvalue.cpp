// Rewriting the value of one key in a line-based settings file, in place of
// the whole file: the touch configuration's "dataformat=" after each scan,
// and the switches of the check boxes.
#include "widgetview.h"

#include "filereplace.h"

#include <QCheckBox>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <cstdio>

namespace {

const char settingFileName[] = "setting.txt";

} // namespace

bool WidgetView::replaceSettingValue(const QString &fileName, const QString &key, const QString &value)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        puts("open file error");
        return false;
    }
    const QByteArray old = file.readAll();
    const bool readWhole = file.error() == QFileDevice::NoError;
    file.close();
    if (!readWhole) {
        puts("open file error");
        return false;
    }

    // Latin-1 both ways gives back every byte of the lines that do not
    // change, whatever their encoding.
    QTextStream lines(old);
    lines.setEncoding(QStringConverter::Latin1);
    const QRegularExpression pattern(key);
    QString content;
    while (!lines.atEnd()) {
        QString line = lines.readLine();
        const QRegularExpressionMatch match = pattern.match(line);
        if (match.hasMatch())
            line = line.left(match.capturedStart() + key.length()) + value;
        content += line + QLatin1Char('\n');
    }

    // The X input driver reads the file at any time, and a failure half-way
    // must not cost the calibration it holds: the new content replaces the
    // file in one step or not at all.
    const QByteArray bytes = content.toLatin1();
    if (!replaceFileContents(QFile::encodeName(fileName).constData(), bytes.constData(),
                             static_cast<std::size_t>(bytes.size()))) {
        puts("open file error");
        return false;
    }
    return true;
}

// Nothing is connected to this slot and the panel creates no check boxes; a
// box that does not exist leaves its setting alone.
void WidgetView::checkBoxClicked()
{
    const QString fileName = QString::fromLatin1(settingFileName);
    if (rightButtonCheckBox)
        replaceSettingValue(fileName, QStringLiteral("rightbutton:"),
                            rightButtonCheckBox->isChecked() ? QStringLiteral("0x00") : QStringLiteral("0x01"));
    if (touchDownBeepCheckBox)
        replaceSettingValue(fileName, QStringLiteral("touchdownbeep:"),
                            touchDownBeepCheckBox->isChecked() ? QStringLiteral("0x01") : QStringLiteral("0x00"));
    if (liftUpBeepCheckBox)
        replaceSettingValue(fileName, QStringLiteral("liftupbeep:"),
                            liftUpBeepCheckBox->isChecked() ? QStringLiteral("0x01") : QStringLiteral("0x00"));
}
