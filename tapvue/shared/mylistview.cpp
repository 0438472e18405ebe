#include "mylistview.h"

MyListView::MyListView(QWidget *parent, const char *name, Qt::WindowFlags flags)
    : QTreeWidget(parent)
{
    if (flags)
        setWindowFlags(flags);
    if (name)
        setObjectName(QString::fromLatin1(name));
    setSelectionMode(QAbstractItemView::SingleSelection);
}

MyListView::~MyListView() = default;

QTreeWidgetItem *MyListView::selectedItem() const
{
    if (selectionMode() != QAbstractItemView::SingleSelection)
        return nullptr;
    QTreeWidgetItem *item = currentItem();
    return item && item->isSelected() ? item : nullptr;
}

void MyListView::mousePressEvent(QMouseEvent *event)
{
    pressedItem = selectedItem();
    QTreeWidget::mousePressEvent(event);
}

void MyListView::mouseReleaseEvent(QMouseEvent *event)
{
    // The base class may change the selection on release (a Ctrl-click that
    // deselects), so compare only after it has run.
    QTreeWidget::mouseReleaseEvent(event);
    QTreeWidgetItem *item = selectedItem();
    if (item == pressedItem)
        return;
    emit mySelectionChanged(item);
    emit mySelectionChanged();
}
