#ifndef SCRIBBLEAREA_H
#define SCRIBBLEAREA_H

#include <QColor>
#include <QPixmap>
#include <QPolygon>
#include <QWidget>

class QMouseEvent;
class QPaintEvent;
class QResizeEvent;

// The draw test's canvas: strokes of the left button go into an off-screen
// pixmap over a grid laid out on the desktop, and painting only copies it.
class ScribbleArea : public QWidget
{
    Q_OBJECT

public:
    explicit ScribbleArea(QWidget *parent = nullptr);
    ~ScribbleArea() override;

    void setPenWidth(int width);
    void setPenColor(const QColor &color);
    int penWidth() const { return lineWidth; }
    QColor penColor() const { return lineColor; }

    // With the position display on, every drawn point gets its coordinates.
    bool showsPos() const { return showPos; }
    void setShowPos(bool on) { showPos = on; }

    // The whole drawing, including the margin beyond the widget's edges.
    const QPixmap &image() const { return canvas; }

public slots:
    void clearImage();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void drawLineTo(const QPoint &point);
    void drawGrid();

    bool showPos = false;
    bool scribbling = false;
    int lineWidth = 1;
    QColor lineColor = Qt::red;
    // Newest first; a step redraws the previous segment with the new one so
    // that the round joins between them come out whole.
    QPolygon recentPoints = QPolygon(3);
    QPixmap canvas;
};

#endif
