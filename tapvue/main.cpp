// tapvue: the touch screen's calibration and test utility.
#include "mywidgetview.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The first device scan runs inside the constructor, before the panel shows.
    auto *panel = new MyWidgetView(nullptr, nullptr);
    panel->show();
    const int result = app.exec();
    delete panel;
    return result;
}
