// The window that main() creates. It has no meta-object of its own, so the
// toolkit reports its class as "WidgetView" (also in the "Identify Widget"
// box) and its texts translate in the WidgetView context.
#pragma once

#include "widgetview.h"

class MyWidgetView : public WidgetView
{
public:
    using WidgetView::WidgetView;
    ~MyWidgetView() override;

    void installButtonClicked() override;
};
