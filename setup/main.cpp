// setup: installs and uninstalls the touch-screen support.
#include "mywidgetview.h"
#include "setupstartup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The toolkit takes its own options out of argc and argv first.
    QApplication app(argc, argv);
    prepareSetup(argc, argv);
    auto *window = new MyWidgetView(nullptr, nullptr);
    window->show();
    // Closing the window, by Exit or after an install or uninstall, ends it.
    const int result = app.exec();
    delete window;
    return result;
}
