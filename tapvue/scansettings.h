// The calibration settings that every device scan takes from the touch
// configuration file. The calibration screen reads them, so an edit of the
// file reaches it only through the next scan. Both start at 0 and are used
// on the GUI thread only.
#pragma once

// The key that aborts the calibration screen: Qt::Key_Backspace when the
// file's LeavebyBack is set, else Qt::Key_Escape.
inline int abortKey = 0;

// The file's CalPChk: accept a touch only near the target's expected raw
// position.
inline int calPointCheck = 0;
