// Rewriting the value of one key in a line-based settings file, in place of
// the whole file: the touch configuration's "dataformat=" after each scan,
// and the switches of the check boxes.
#include "widgetview.h"

#include "filereplace.h"

#include <QCheckBox>
#include <QFile>
#include <QRegularExpression>

#include <cstdio>

namespace {

const char settingFileName[] = "setting.txt";

// The lines of text, each without its end: "\n", "\r\n" or a lone "\r", as
// files edited on any system end them. Latin-1 gives back every byte of a
// line that does not change, whatever its encoding.
QStringList splitLines(const QByteArray &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r')
            continue;
        lines << QString::fromLatin1(text.mid(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << QString::fromLatin1(text.mid(start));
    return lines;
}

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

    const QRegularExpression pattern(key);
    QString content;
    for (QString line : splitLines(old)) {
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
