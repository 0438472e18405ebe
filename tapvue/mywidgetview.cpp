/*
 * Hands the rescan to the base panel's device scan unchanged.
 */
#include "mywidgetview.h"

MyWidgetView::~MyWidgetView() = default;

void MyWidgetView::rescanButtonClicked()
{
    WidgetView::rescanButtonClicked();
}
