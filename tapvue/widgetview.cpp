#include "widgetview.h"

#include "calumainwindow.h"
#include "identifywidget.h"
#include "mylistview.h"
#include "scribblemainwindow.h"
#include "touchdevice.h"
#include "translation.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>

#include <cstdlib>
#include <cstring>

namespace {

const char versionText[] = "Ver : 2.02.08";

// The groups' layouts start with one text line of room, a habit kept from
// the group boxes of old that drew their title inside the layout's area.
void addTitleRoom(QBoxLayout *layout, const QGroupBox *group)
{
    layout->addSpacing(QFontMetrics(group->font()).height());
}

QBoxLayout *buttonRow(QGroupBox *group)
{
    auto *row = new QHBoxLayout(group);
    row->setContentsMargins(25, 25, 25, 25);
    row->setSpacing(25);
    addTitleRoom(row, group);
    return row;
}

QLabel *centredLabel(QGroupBox *group, QBoxLayout *layout)
{
    auto *label = new QLabel(group);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label, 0);
    return label;
}

} // namespace

WidgetView::WidgetView(QWidget *parent, const char *name)
    : QMainWindow(parent, Qt::Window)
{
    if (name)
        setObjectName(QString::fromLatin1(name));

    // Only APPath is used: it names the directory that holds the translations.
    TscConfig config;
    std::memset(&config, 0, sizeof config);
    readTscConfig(&config);
    const QString appPath = QString::fromLocal8Bit(config.APPath, strnlen(config.APPath, sizeof config.APPath));
    loadTranslation(translator, translationDirectory(appPath));
    QApplication::installTranslator(&translator);
    qApp->installEventFilter(this);

    centralArea = new QWidget(this);
    setCentralWidget(centralArea);
    auto *box = new QHBoxLayout(centralArea);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    box->addLayout(grid, 1);

    auto *splitter = new QSplitter(Qt::Vertical, centralArea);
    grid->addWidget(splitter, 0, 0, Qt::AlignVCenter);
    deviceList = new MyListView(splitter);
    deviceList->setHeaderLabels({QStringLiteral("Hardware ID"), QStringLiteral("FW Version"),
                                 QStringLiteral("Type")});
    // Each column follows its widest entry.
    deviceList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    deviceList->setRootIsDecorated(false);
    deviceList->setAllColumnsShowFocus(true);

    toolGroup = new QGroupBox(centralArea);
    grid->addWidget(toolGroup, 1, 0);
    QBoxLayout *toolRow = buttonRow(toolGroup);
    calibrationButton = new QPushButton(toolGroup);
    toolRow->addWidget(calibrationButton, 0);
    connect(calibrationButton, &QPushButton::clicked, this, &WidgetView::calibrationButtonClicked);
    drawTestButton = new QPushButton(toolGroup);
    toolRow->addWidget(drawTestButton, 0);
    connect(drawTestButton, &QPushButton::clicked, this, &WidgetView::drawtestButtonClicked);

    infoGroup = new QGroupBox(centralArea);
    grid->addWidget(infoGroup, 0, 1);
    auto *infoColumn = new QVBoxLayout(infoGroup);
    infoColumn->setContentsMargins(2, 2, 2, 2);
    infoColumn->setSpacing(1);
    addTitleRoom(infoColumn, infoGroup);
    appLabel = centredLabel(infoGroup, infoColumn);
    versionLabel = centredLabel(infoGroup, infoColumn);
    noticeLabel = centredLabel(infoGroup, infoColumn);

    actionGroup = new QGroupBox(centralArea);
    grid->addWidget(actionGroup, 1, 1);
    QBoxLayout *actionRow = buttonRow(actionGroup);
    rescanButton = new QPushButton(actionGroup);
    actionRow->addWidget(rescanButton, 0);
    connect(rescanButton, &QPushButton::clicked, this, &WidgetView::rescanButtonClicked);
    exitButton = new QPushButton(actionGroup);
    actionRow->addWidget(exitButton, 0);
    connect(exitButton, &QPushButton::clicked, this, &WidgetView::ExitButtonClicked);

    resize(300, 100);

    // This class's own scan, never a subclass's: the panel is not finished
    // as far as a subclass is concerned.
    WidgetView::rescanButtonClicked();
    updateTexts();
}

// The translator leaves the application as it is destroyed.
WidgetView::~WidgetView() = default;

void WidgetView::updateTexts()
{
    setWindowTitle(tr("Application"));
    deviceList->setHeaderLabels({tr("Hardware ID"), tr("FW Version"), tr("Type")});
    toolGroup->setTitle(tr("Tool Boxes"));
    calibrationButton->setText(tr("&Calibration"));
    calibrationButton->setToolTip(tr("CalibrationTip"));
    drawTestButton->setText(tr("&DrawTest"));
    drawTestButton->setToolTip(tr("Draw Test Tip"));
    appLabel->setText(tr("Application"));
    versionLabel->setText(QLatin1String(versionText));
    noticeLabel->setText(tr("Copyright"));
    actionGroup->setTitle(tr("Action"));
    rescanButton->setText(tr("&Rescan"));
    rescanButton->setToolTip(tr("RescanTip"));
    exitButton->setText(tr("&Exit"));
    exitButton->setToolTip(tr("ExitTip"));
}

bool WidgetView::eventFilter(QObject *watched, QEvent *event)
{
    identifyWidget(watched, event);
    return QMainWindow::eventFilter(watched, event);
}

// The screen runs in a nested event loop; the busy flag keeps a second
// calibration from starting inside it.
void WidgetView::calibrationButtonClicked()
{
    if (calibrationBusy)
        return;
    calibrationBusy = true;
    CaluMainWindow screen(nullptr);
    // exec() makes a dialog modal only as it shows it; shown full screen
    // first, the screen needs its modality set, or the panel takes input.
    screen.setWindowModality(Qt::ApplicationModal);
    screen.showFullScreen();
    screen.exec();
    calibrationBusy = false;
}

void WidgetView::drawtestButtonClicked()
{
    if (drawTestBusy)
        return;
    drawTestBusy = true;
    ScribbleMainWindow drawTest;
    // exec() makes a dialog modal only as it shows it; one already shown full
    // screen needs its modality set first, or the panel keeps taking input.
    drawTest.setWindowModality(Qt::ApplicationModal);
    drawTest.showFullScreen();
    drawTest.exec();
    drawTestBusy = false;
}

// Ends the process at once: no window is closed and main() does not return.
void WidgetView::ExitButtonClicked()
{
    std::exit(0);
}
