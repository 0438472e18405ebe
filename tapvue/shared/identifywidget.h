// The "Identify Widget" help of both programs: Ctrl with a right mouse button
// press on any widget shows a box naming the widget's class and object name.
#pragma once

class QEvent;
class QObject;

// Called by the main window's application-wide event filter for every event.
// Shows the box (modal, one at a time) for a Ctrl+right press on a widget and
// returns once it is closed. The event is never consumed: the caller goes on
// with its base class's filter.
void identifyWidget(QObject *watched, QEvent *event);
