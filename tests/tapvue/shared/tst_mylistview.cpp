// MyListView's selection signals, driven by mouse clicks on its viewport.
#include "mylistview.h"

#include <QtTest/QtTest>

namespace {

// Row index of an item, -1 for null: readable in failure messages.
int rowOf(MyListView *list, QTreeWidgetItem *item)
{
    // A null item prints as item:-1, which is the form that click_data uses for the rows that end
    // with nothing selected.
    return item ? list->indexOfTopLevelItem(item) : -1;
}

} // namespace

class TestMyListView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void click_data();
    void click();

private:
    MyListView *list = nullptr;
    QStringList emitted; // each signal in order: "item:<row>" or "plain"
};

void TestMyListView::init()
{
    list = new MyListView;
    list->setColumnCount(3);
    for (int row = 0; row < 3; ++row)
        list->addTopLevelItem(new QTreeWidgetItem({QStringLiteral("Vid_%1").arg(row), "fw", "type"}));
    list->resize(300, 200);
    emitted.clear();
    // mySelectionChanged has an overload that takes an item and one that takes nothing, so each
    // connect names its overload with qOverload. Without that the connect would be ambiguous. Each
    // signal is logged under its own tag, so the order between the two is checked too.
    connect(list, qOverload<QTreeWidgetItem *>(&MyListView::mySelectionChanged), this,
            [this](QTreeWidgetItem *item) { emitted << QStringLiteral("item:%1").arg(rowOf(list, item)); });
    connect(list, qOverload<>(&MyListView::mySelectionChanged), this,
            [this] { emitted << QStringLiteral("plain"); });
    list->show();
    // visualItemRect and clicks on the viewport give the right places only once the list is shown
    // and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(list));
}

void TestMyListView::cleanup()
{
    delete list;
}

void TestMyListView::click_data()
{
    QTest::addColumn<int>("selectionMode");
    QTest::addColumn<int>("selectedBefore"); // -1: none
    QTest::addColumn<int>("clickedRow");     // -1: the empty area below the rows
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QStringList>("expected");

    const int single = QAbstractItemView::SingleSelection;
    const Qt::KeyboardModifiers none;
    // A click that changes the selection is expected to emit the item signal first and then the
    // plain one, once each.
    QTest::newRow("another row") << single << 0 << 2 << none << QStringList{"item:2", "plain"};
    QTest::newRow("first selection") << single << -1 << 1 << none << QStringList{"item:1", "plain"};
    // Clicking the row that is already selected must emit nothing at all.
    QTest::newRow("selected row again") << single << 1 << 1 << none << QStringList{};
    QTest::newRow("Ctrl-click deselects") << single << 1 << 1 << Qt::KeyboardModifiers(Qt::ControlModifier)
                                          << QStringList{"item:-1", "plain"};
    QTest::newRow("empty area clears the selection") << single << 0 << -1 << none << QStringList{"item:-1", "plain"};
    QTest::newRow("empty area, nothing selected") << single << -1 << -1 << none << QStringList{};
    // Only single selection has a selected item to compare.
    QTest::newRow("extended selection") << int(QAbstractItemView::ExtendedSelection) << 0 << 2 << none
                                        << QStringList{};
}

void TestMyListView::click()
{
    QFETCH(int, selectionMode);
    QFETCH(int, selectedBefore);
    QFETCH(int, clickedRow);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QStringList, expected);

    list->setSelectionMode(QAbstractItemView::SelectionMode(selectionMode));
    if (selectedBefore >= 0)
        list->setCurrentItem(list->topLevelItem(selectedBefore));
    else
        list->clearSelection();
    // setCurrentItem and clearSelection above can emit the signals themselves, so the log is
    // emptied here and only the click's signals are compared.
    emitted.clear();

    // The list is 300 by 200 and holds three rows, so a point 5 pixels above the viewport's bottom
    // edge lies below the last row.
    const QPoint pos = clickedRow >= 0
        ? list->visualItemRect(list->topLevelItem(clickedRow)).center()
        : QPoint(10, list->viewport()->height() - 5);
    // Item views take their mouse events on the viewport, not on the view widget itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, pos);
    QCOMPARE(emitted, expected);
}

QTEST_MAIN(TestMyListView)
#include "tst_mylistview.moc"
