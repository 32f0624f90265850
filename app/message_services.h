// Message services of the application module and the byte-count formatter.
#pragma once

#include <cstdint>

#include "platform/afx/afx_string.h"

// Dispatches every message pending for the calling thread (no keyboard
// translation). A WM_QUIT found on the way is dispatched like any other.
void PumpMessages();

// "%.2f GB", "%.2f MB", "%.2f KB" or "%.2f bytes" of the whole units.
CString FormatFileSize(std::int64_t bytes);

// Lets queued messages reach their windows through the application's
// PumpMessage; a WM_QUIT taken on the way is posted again (code 0).
// 1 when the queue was emptied, 0 after a WM_QUIT.
int DrainMessageQueue();
