#include "widgetview.h"

#include "identifywidget.h"
#include "installer.h"
#include "setupsettings.h"
#include "setuptranslation.h"
#include "touchdevice.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFile>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTextBrowser>

#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

const char versionParagraph[] = "<p>v 2.02.08</p>";

// The buttons stand USB, PS2, UART; the interface codes run USB 0, UART 1,
// PS2 2. Indexed by button id.
const int interfaceByButtonId[] = {USB, PS2, UART};

// The groups' layouts start with one text line of room, a habit kept from
// the group boxes of old that drew their title inside the layout's area.
QVBoxLayout *buttonColumn(QGroupBox *group)
{
    auto *column = new QVBoxLayout(group);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(6);
    column->addSpacing(QFontMetrics(group->font()).height());
    return column;
}

QRadioButton *addRadio(QGroupBox *group, QBoxLayout *layout, QButtonGroup *ids)
{
    auto *radio = new QRadioButton(group);
    layout->addWidget(radio);
    ids->addButton(radio, ids->buttons().size()); // ids in the order made
    return radio;
}

// What a user can do about a refusal.
QString remedyText(const InstallDirectory &target)
{
    const QString settings = QFile::decodeName(SetupSettings.settingsFileName);
    if (target.verdict == InstallVerdict::ForeignEntry) {
        if (target.foreign.size() > 1)
            return WidgetView::tr("Move them out of the install directory, or name another install directory as "
                                  "Install= in %1.")
                .arg(settings);
        return WidgetView::tr("Move %1 out of the install directory, or name another install directory as "
                              "Install= in %2.")
            .arg(target.subject, settings);
    }
    // The install directory itself: another one would only dodge what is
    // wrong with this one.
    const QString command = target.verdict == InstallVerdict::WritableByAll   ? QStringLiteral("chmod o-w")
                            : target.verdict == InstallVerdict::GroupWritable ? QStringLiteral("chmod g-w")
                            : target.verdict == InstallVerdict::AclWritable   ? QStringLiteral("setfacl -b")
                                                                              : QString();
    if (!command.isEmpty() && target.subject == target.path)
        return WidgetView::tr("Take that permission away, for example with %1, then press Install again.")
            .arg(command + QLatin1Char(' ') + target.subject);
    return WidgetView::tr("Name another install directory as Install= in %1.").arg(settings);
}

// Why the install refuses, and what the user can do about it.
QString refusalText(const InstallDirectory &target)
{
    return WidgetView::tr("Setup will not install into %1: %2. Nothing has been changed. %3")
        .arg(QFile::decodeName(SetupSettings.Install), verdictSentence(target, true), remedyText(target));
}

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

// The plain closing text only when the whole package went.
QString uninstallText(const UninstallResult &result)
{
    QStringList stayed;
    if (result.kept.verdict != InstallVerdict::Accepted)
        stayed << QFile::decodeName(SetupSettings.Install) + QLatin1String(": ") + verdictSentence(result.kept, true);
    for (const PathError &failure : result.failures)
        stayed << failure.path + QLatin1String(": ") + reasonOf(failure.error);
    if (stayed.isEmpty())
        return WidgetView::tr("UnInstallMsg");
    return WidgetView::tr("Setup removed the touch screen support, but not all of it. What stayed, and why:\n"
                          "%1\nRestart the X server to finish.")
        .arg(stayed.join(QLatin1Char('\n')));
}

} // namespace

WidgetView::WidgetView(QWidget *parent, const char *name)
    : QMainWindow(parent, Qt::Window)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setMinimumSize(120, 150);

    loadSetupTranslation(translator);
    QApplication::installTranslator(&translator);
    qApp->installEventFilter(this);

    centralArea = new QWidget(this);
    setCentralWidget(centralArea);
    auto *box = new QHBoxLayout(centralArea);
    box->setContentsMargins(10, 10, 10, 10);
    box->setSpacing(10);
    auto *grid = new QGridLayout; // its spacing follows the box's
    box->addLayout(grid, 1);

    auto *splitter = new QSplitter(Qt::Vertical, centralArea);
    splitter->setOpaqueResize(true);
    grid->addWidget(splitter, 0, 0);
    introBrowser = new QTextBrowser(splitter);
    introBrowser->setFont(QFont(QStringLiteral("Charter"), 8));
    introBrowser->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);

    modeGroup = new QGroupBox(centralArea);
    grid->addWidget(modeGroup, 0, 1);
    modeButtons = new QButtonGroup(modeGroup);
    QVBoxLayout *modeColumn = buttonColumn(modeGroup);
    installRadio = addRadio(modeGroup, modeColumn, modeButtons);
    uninstallRadio = addRadio(modeGroup, modeColumn, modeButtons);
    installRadio->setChecked(true);
    connect(modeButtons, &QButtonGroup::idClicked, this, &WidgetView::radioButtonClicked);

    interfaceGroup = new QGroupBox(centralArea);
    grid->addWidget(interfaceGroup, 1, 0);
    interfaceButtons = new QButtonGroup(interfaceGroup);
    QVBoxLayout *interfaceColumn = buttonColumn(interfaceGroup);
    usbRadio = addRadio(interfaceGroup, interfaceColumn, interfaceButtons);
    ps2Radio = addRadio(interfaceGroup, interfaceColumn, interfaceButtons);
    uartRadio = addRadio(interfaceGroup, interfaceColumn, interfaceButtons);
    usbRadio->setChecked(true);
    connect(interfaceButtons, &QButtonGroup::idClicked, this, &WidgetView::DeviceIFradioButtonClicked);

    actionGroup = new QGroupBox(centralArea);
    grid->addWidget(actionGroup, 1, 1);
    actionLayout = new QHBoxLayout(actionGroup);
    actionLayout->setContentsMargins(5, 5, 5, 5);
    actionLayout->setSpacing(5);
    exitButton = new QPushButton(actionGroup);
    actionLayout->addWidget(exitButton);
    actionButton = new QPushButton(actionGroup);
    actionLayout->addWidget(actionButton);
    // Through the virtual slots, so that a subclass's override runs.
    connect(exitButton, &QPushButton::clicked, this, &WidgetView::exitButtonClicked);
    connect(actionButton, &QPushButton::clicked, this, &WidgetView::installButtonClicked);

    resize(350, 250);
    updateTexts();
}

// The translator leaves the application as it is destroyed.
WidgetView::~WidgetView()
{
    qApp->removeEventFilter(this);
}

void WidgetView::updateTexts()
{
    setWindowTitle(tr("Setup"));

    // The two middle paragraphs follow whether an action was started, not the
    // mode chosen.
    const QString intro = tr("ApTitle") + QLatin1String(versionParagraph)
                          + (actionDone ? tr("TitleUnInstall") : tr("TitleInstall"))
                          + (actionDone ? tr("finishScrip") : tr("NextScrip"))
                          + tr("ExitScrip");
    introBrowser->setHtml(intro);

    modeGroup->setTitle(tr("Install/Uninstall"));
    installRadio->setText(tr("&Install"));
    installRadio->setToolTip(tr("InstallTip"));
    uninstallRadio->setText(tr("&Uninstall"));
    uninstallRadio->setToolTip(tr("UninstallTip"));
    interfaceGroup->setTitle(tr("Device Interface"));
    usbRadio->setText(tr("&USB"));
    usbRadio->setToolTip(tr("UsbTip"));
    ps2Radio->setText(tr("&PS2"));
    ps2Radio->setToolTip(tr("PS2Tip"));
    uartRadio->setText(tr("U&ART"));
    uartRadio->setToolTip(tr("UARTTip"));
    actionGroup->setTitle(tr("Actions"));
    exitButton->setText(tr("&Exit"));
    exitButton->setToolTip(tr("ExitTip"));
    if (mode == InstallMode) {
        actionButton->setText(tr("&Install"));
        actionButton->setToolTip(tr("InstallTip"));
    } else {
        actionButton->setText(tr("&Uninstall"));
        actionButton->setToolTip(tr("UninstallTip"));
    }
}

bool WidgetView::eventFilter(QObject *watched, QEvent *event)
{
    identifyWidget(watched, event);
    return QMainWindow::eventFilter(watched, event);
}

void WidgetView::installButtonClicked()
{
    // A refusal is no action: the introduction must not call it finished.
    if (!startedInPackageDirectory()) {
        // Source texts a user can read: outside the package directory there
        // is no "./setuptran", so no translation was loaded.
        QMessageBox::information(this, tr("Setup"),
                                 tr("Setup must be started in its package directory, the directory that "
                                    "holds the setup program. Nothing has been changed."));
        return;
    }
    InstallDirectory target;
    if (mode == InstallMode) {
        target = installTarget();
        if (!mayInstallInto(target)) {
            QMessageBox::information(this, tr("Setup"), refusalText(target));
            return;
        }
    }
    actionDone = 1;
    if (mode == InstallMode) {
        const InstallResult result = installPackage(target);
        // Nothing has changed yet: the user may fix the package directory and
        // press the button again.
        if (!result.tscConfigWritten)
            return;
        if (result.failure) {
            // The introduction's failure paragraphs speak of the package
            // directory's touch configuration file alone.
            actionDone = 0;
            // Started from a desktop, nobody sees the printed line: the box
            // tells it whole.
            QMessageBox::information(this, tr("InstallMsgCap"),
                                     tr("Setup could not finish the install at %1: %2. Once it is mended, press "
                                        "Install again to complete the install.")
                                         .arg(result.failure->path, reasonOf(result.failure->error)));
            return;
        }
        QMessageBox::information(this, tr("InstallMsgCap"), tr("InstallMsg"));
    } else {
        QMessageBox::information(this, tr("InstallMsgCap"), uninstallText(uninstallPackage()));
    }
    exitButtonClicked();
}

// The window is the last one open, so closing it ends the program.
void WidgetView::exitButtonClicked()
{
    close();
}

void WidgetView::radioButtonClicked(int id)
{
    mode = id;
    updateTexts();
}

void WidgetView::DeviceIFradioButtonClicked(int id)
{
    if (id < 0 || id >= int(std::size(interfaceByButtonId)))
        return;
    SetupSettings.deviceInterface = interfaceByButtonId[id];
    printf("device interface=%d\n", SetupSettings.deviceInterface);
}
