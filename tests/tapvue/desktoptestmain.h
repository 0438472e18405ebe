#ifndef DESKTOPTESTMAIN_H
#define DESKTOPTESTMAIN_H

#include <QApplication>
#include <QTest>

// Runs a test on an offscreen desktop of a known size. The offscreen platform
// has no size option; it takes its screens from a JSON file named in the
// platform string, which must be set before the application object exists.
#define ZRV_DESKTOP_TEST_MAIN(TestObject, desktopFile)                              \
    int main(int argc, char *argv[])                                                \
    {                                                                               \
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + desktopFile); \
        QApplication app(argc, argv);                                               \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                    \
        TestObject test;                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                  \
        return QTest::qExec(&test, argc, argv);                                     \
    }

#endif
