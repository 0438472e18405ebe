// Watches for modal message boxes while a test runs: records each one's
// title, text and parent, lets the test act while it is open, then closes it
// with its OK button. A box that nothing closes would block the test.
#pragma once

#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>

struct SeenBox {
    QString title;
    QString text;
    QPointer<QWidget> parent;
};

class BoxWatcher
{
public:
    // Runs while the first box is open, before the watcher closes it.
    std::function<void(QMessageBox *)> whileOpen;
    QList<SeenBox> boxes;

    BoxWatcher()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { poll(); });
        timer.start();
    }

private:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || handled.contains(box))
            return;
        handled.append(box);
        boxes.append({box->windowTitle(), box->text(), box->parentWidget()});
        if (whileOpen && boxes.size() == 1)
            whileOpen(box);
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    }

    QTimer timer;
    QList<QPointer<QMessageBox>> handled;
};
