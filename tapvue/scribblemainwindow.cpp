/*
 * Builds the draw test dialog: a button row above the canvas in a margin-free grid, sized to the
 * virtual desktop. Exit closes the dialog, Clear refills the canvas and redraws its grid, and the
 * position button switches coordinate labels on the canvas. The pen colour and width helpers ask
 * through standard dialogs and change the canvas only on a confirmed choice.
 */
#include "scribblemainwindow.h"

#include "scribblearea.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QPushButton>
#include <QScreen>

namespace {

constexpr int strokeWidth = 3;

} // namespace

ScribbleMainWindow::ScribbleMainWindow(QWidget *parent)
    : QDialog(parent, Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint | Qt::MSWindowsFixedSizeDialogHint)
{
    auto *layout = new QGridLayout;
    // With no margins or spacing, the canvas starts right under the buttons and reaches the
    // dialog's edges.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    buttonBox = new QDialogButtonBox(Qt::Horizontal);
    exitButton = buttonBox->addButton(tr("&Exit"), QDialogButtonBox::AcceptRole);
    clearButton = buttonBox->addButton(tr("&Clear"), QDialogButtonBox::ActionRole);
    showPosButton = buttonBox->addButton(tr("Show&Pos"), QDialogButtonBox::ActionRole);

    connect(clearButton, &QPushButton::clicked, this, &ScribbleMainWindow::clearScreen);
    connect(exitButton, &QPushButton::clicked, this, &ScribbleMainWindow::close);
    connect(showPosButton, &QPushButton::clicked, this, &ScribbleMainWindow::ShowPos);

    layout->addWidget(buttonBox, 0, 0, Qt::AlignLeft);

    scribbleArea = new ScribbleArea;
    // Strokes start 3 pixels wide; penWidth can later set 1 to 50.
    scribbleArea->setPenWidth(strokeWidth);
    layout->addWidget(scribbleArea, 1, 0);

    setLayout(layout);

    // The whole virtual desktop, so that the canvas lies under every part of
    // the touch screen and its grid matches the desktop's.
    const QScreen *screen = QGuiApplication::primaryScreen();
    // With no primary screen, the dialog keeps the size its layout gives.
    if (screen)
        resize(screen->virtualGeometry().size());
}

ScribbleMainWindow::~ScribbleMainWindow() = default;

void ScribbleMainWindow::penColor()
{
    const QColor color = QColorDialog::getColor(scribbleArea->penColor());
    // A cancelled colour dialog returns an invalid colour, so the pen stays as it was.
    if (color.isValid())
        scribbleArea->setPenColor(color);
}

void ScribbleMainWindow::penWidth()
{
    bool ok = false;
    // ok stays false on cancel.
    const int width = QInputDialog::getInt(this, tr("Scribble"), tr("Select pen width:"),
                                           scribbleArea->penWidth(), 1, 50, 1, &ok);
    if (ok)
        scribbleArea->setPenWidth(width);
}

void ScribbleMainWindow::clearScreen()
{
    scribbleArea->clearImage();
}

void ScribbleMainWindow::ShowPos()
{
    // The canvas holds the switch; the button's text names what its next click does.
    if (scribbleArea->showsPos()) {
        scribbleArea->setShowPos(false);
        showPosButton->setText(tr("Show&Pos"));
    } else {
        scribbleArea->setShowPos(true);
        showPosButton->setText(tr("Close&Pos"));
    }
}
