#include "scribblearea.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {

// The canvas grows this far beyond the widget, so that a window that is
// resized a little does not make it anew each time.
constexpr int growthMargin = 128;
constexpr int gridDivisions = 8;
constexpr int gridPenWidth = 2;
const QSize coordinateBox(100, 20);

// The grid follows the whole desktop the dialog covers, not the canvas, so its
// lines fall on the same screen columns and rows whatever the window's layout.
QSize desktopSize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry().size() : QSize();
}

} // namespace

ScribbleArea::ScribbleArea(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_StaticContents);
}

ScribbleArea::~ScribbleArea() = default;

void ScribbleArea::setPenWidth(int width)
{
    lineWidth = width;
}

void ScribbleArea::setPenColor(const QColor &color)
{
    lineColor = color;
}

void ScribbleArea::clearImage()
{
    canvas.fill(Qt::white);
    drawGrid();
    update();
}

void ScribbleArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    recentPoints.fill(point);
    drawLineTo(point);
    scribbling = true;
}

void ScribbleArea::mouseMoveEvent(QMouseEvent *event)
{
    if ((event->buttons() & Qt::LeftButton) && scribbling)
        drawLineTo(event->position().toPoint());
}

void ScribbleArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !scribbling)
        return;
    drawLineTo(event->position().toPoint());
    scribbling = false;
}

void ScribbleArea::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.drawPixmap(0, 0, canvas);
}

void ScribbleArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (width() <= canvas.width() && height() <= canvas.height())
        return;

    const QSize grown(qMax(canvas.width(), width() + growthMargin),
                      qMax(canvas.height(), height() + growthMargin));
    const QPixmap old = canvas;
    canvas = QPixmap(grown);
    canvas.fill(palette().brush(QPalette::Base).color());
    if (!old.isNull()) {
        QPainter painter(&canvas);
        painter.drawPixmap(0, 0, old);
    }
    drawGrid();
    update();
}

void ScribbleArea::drawLineTo(const QPoint &point)
{
    QPainter painter(&canvas);
    painter.setPen(QPen(QBrush(lineColor), lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setRenderHint(QPainter::TextAntialiasing);

    recentPoints[2] = recentPoints[1];
    recentPoints[1] = recentPoints[0];
    recentPoints[0] = point;
    painter.drawPolyline(recentPoints);

    // boundingRect() is inclusive of the outermost points; the pen reaches
    // past them by up to half its width, so a whole width on each side is safe.
    update(recentPoints.boundingRect().adjusted(-lineWidth, -lineWidth, lineWidth, lineWidth));

    if (showPos) {
        const QString text = QString::asprintf("(%d, %d)", point.x(), point.y());
        QRect drawn;
        painter.drawText(QRect(point + QPoint(2, 2), coordinateBox), Qt::AlignLeft, text, &drawn);
        update(drawn);
    }
}

void ScribbleArea::drawGrid()
{
    const QSize desktop = desktopSize();
    const int w = desktop.width();
    const int h = desktop.height();

    QPainter painter(&canvas);
    painter.setPen(QPen(QBrush(Qt::black), gridPenWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (int i = 0; i < gridDivisions; ++i) {
        // Product before division, so the lines spread evenly when the
        // desktop's size is not a multiple of eight.
        const int x = i * w / gridDivisions;
        const int y = i * h / gridDivisions;
        painter.drawLine(x, 0, x, h);
        painter.drawLine(0, y, w, y);
    }
}
