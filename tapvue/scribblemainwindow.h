#ifndef SCRIBBLEMAINWINDOW_H
#define SCRIBBLEMAINWINDOW_H

#include <QDialog>

class QDialogButtonBox;
class QPushButton;
class ScribbleArea;

// The draw test: a frameless, always-on-top dialog covering the desktop, with
// the Exit, Clear and position buttons above the canvas.
class ScribbleMainWindow : public QDialog
{
    Q_OBJECT

public:
    explicit ScribbleMainWindow(QWidget *parent = nullptr);
    ~ScribbleMainWindow() override;

private slots:
    // Nothing connects these two; they stay for choosing another pen by hand.
    void penColor();
    void penWidth();
    void clearScreen();
    void ShowPos();

private:
    ScribbleArea *scribbleArea = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
    QPushButton *exitButton = nullptr;
    QPushButton *clearButton = nullptr;
    QPushButton *showPosButton = nullptr;
};

#endif
