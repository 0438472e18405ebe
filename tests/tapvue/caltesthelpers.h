// Small helpers for driving a CalDataThread's filter without a device.
#pragma once

#include "caldatathread.h"

#include <QDeadlineTimer>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QTest>

using SampleList = QList<TouchSample>;
Q_DECLARE_METATYPE(TouchSample)

inline bool operator==(TouchSample a, TouchSample b)
{
    return a.x == b.x && a.y == b.y;
}

inline char *toString(const TouchSample &s)
{
    return qstrdup(QByteArray("(" + QByteArray::number(s.x) + ", " + QByteArray::number(s.y) + ")")
                       .constData());
}

// Makes `point` the sample that the next one is compared with, with nothing
// gathered and no point ready, whatever earlier tests left behind: a sample
// 1000 away is refused after whatever came before it, and `point` is refused
// after that one.
inline void anchorAt(CalDataThread &thread, TouchSample point)
{
    thread.addSample({point.x + 1000, point.y + 1000});
    thread.addSample(point);
    thread.resetPoint();
}

inline void addSamples(CalDataThread &thread, const SampleList &samples)
{
    for (TouchSample s : samples)
        thread.addSample(s);
}

// Takes the next averaged point that the running thread makes. QTRY_VERIFY
// would not do: it evaluates its condition once more after it held, and a
// second takePoint finds the point gone.
inline bool waitForPoint(CalDataThread &thread, TouchSample *point, int timeoutMs = 30000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!thread.takePoint(point)) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

// What a step printed while the data thread ran beside it on the input event
// path, less the "polling loop" line that the thread prints at each pass of
// its loop: how many of those fall into a capture depends on the scheduler,
// not on the step. Every other line stays, in its order.
inline QString withoutPollLines(const QString &printed)
{
    QStringList lines = printed.split(QLatin1Char('\n'));
    lines.removeAll(QStringLiteral("polling loop"));
    return lines.join(QLatin1Char('\n'));
}
