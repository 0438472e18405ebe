// The device list: a tree widget used as a flat list that reports, after a
// mouse release, when the click left another item selected than the press found.
#pragma once

#include <QTreeWidget>

class MyListView : public QTreeWidget
{
    Q_OBJECT

public:
    // Made like the list view it replaces: parent, object name, window flags.
    explicit MyListView(QWidget *parent = nullptr, const char *name = nullptr,
                        Qt::WindowFlags flags = {});
    ~MyListView() override;

    // The current item when it is selected, else null (single selection);
    // null in the other selection modes.
    QTreeWidgetItem *selectedItem() const;

signals:
    void mySelectionChanged();
    void mySelectionChanged(QTreeWidgetItem *item);

protected:
    // The viewport's presses and releases arrive here.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QTreeWidgetItem *pressedItem = nullptr; // selected at the last press; not owned, never dereferenced
};
