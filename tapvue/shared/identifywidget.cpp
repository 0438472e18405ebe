#include "identifywidget.h"

#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace {

// False while a box is open: presses on the box itself must not stack a
// second one on top of it.
bool identifyEnabled = true;

// A press that a widget ignores (a button ignores the right button) is passed
// on to its parent, and to the parent's parent, as copies that are no longer
// spontaneous: the user clicked only the first widget.
bool isIdentifyPress(const QEvent *event)
{
    if (event->type() != QEvent::MouseButtonPress || !event->spontaneous())
        return false;
    const auto *mouse = static_cast<const QMouseEvent *>(event);
    return mouse->button() == Qt::RightButton && (mouse->modifiers() & Qt::ControlModifier);
}

QString identifyText(const QObject *watched)
{
    const QString name = watched->objectName();
    return QStringLiteral("The clicked widget is a\n")
        + QString::fromLatin1(watched->metaObject()->className())
        + QStringLiteral("\nThe widget's name is\n")
        + (name.isEmpty() ? QStringLiteral("<no name>") : name);
}

} // namespace

void identifyWidget(QObject *watched, QEvent *event)
{
    // The application filter also sees each press once for the top-level
    // window object (a QWindow) before the widget under the pointer gets it:
    // only the widget is meant.
    if (!identifyEnabled || !watched || !watched->isWidgetType() || !isIdentifyPress(event))
        return;

    identifyEnabled = false;
    // On the heap and guarded: the box is a child of the clicked widget, which
    // may be destroyed (and the box with it) while the box runs.
    QPointer<QMessageBox> box = new QMessageBox(
        QMessageBox::Information, QStringLiteral("Identify Widget"), identifyText(watched),
        QMessageBox::Ok, static_cast<QWidget *>(watched));
    // Plain text: "<no name>" would otherwise pass for markup and vanish.
    box->setTextFormat(Qt::PlainText);
    box->exec();
    delete box;
    identifyEnabled = true;
}
