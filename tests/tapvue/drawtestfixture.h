#ifndef DRAWTESTFIXTURE_H
#define DRAWTESTFIXTURE_H

#include "scribblearea.h"
#include "scribblemainwindow.h"

#include <QDialogButtonBox>
#include <QPainter>
#include <QPaintEvent>
#include <QPushButton>

#include <memory>

const QColor strokeRed(255, 0, 0);

// Records the region of every paint event the watched widget receives.
class PaintSpy : public QObject
{
public:
    explicit PaintSpy(QWidget *widget) { widget->installEventFilter(this); }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent *>(event)->region());
        return false;
    }

    QRegion painted() const
    {
        QRegion all;
        for (const QRegion &region : regions)
            all += region;
        return all;
    }

    QList<QRegion> regions;
};

inline QPushButton *buttonWithText(const ScribbleMainWindow &dialog, const QString &text)
{
    const auto *box = dialog.findChild<QDialogButtonBox *>();
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == text)
            return qobject_cast<QPushButton *>(button);
    }
    return nullptr;
}

// What the coordinate text of a point looks like when drawn `times` times over
// the given canvas: the same pen, hint, font and box as a stroke step uses.
inline QImage withCoordinateText(const QPixmap &canvas, const QPoint &point, int times,
                                 QRect *bounds = nullptr)
{
    QPixmap copy = canvas.copy();
    QPainter painter(&copy);
    painter.setPen(QPen(QBrush(strokeRed), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QString text = QStringLiteral("(%1, %2)").arg(point.x()).arg(point.y());
    for (int i = 0; i < times; ++i)
        painter.drawText(QRect(point + QPoint(2, 2), QSize(100, 20)), Qt::AlignLeft, text, bounds);
    painter.end();
    return copy.toImage();
}

inline QRect coordinateBox(const QPoint &point)
{
    return QRect(point + QPoint(2, 2), QSize(100, 20));
}

#endif
