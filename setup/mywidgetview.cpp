/*
 * Installs through WidgetView's own handler; the override adds nothing to it.
 */
#include "mywidgetview.h"

MyWidgetView::~MyWidgetView() = default;

void MyWidgetView::installButtonClicked()
{
    WidgetView::installButtonClicked();
}
