/*
 * Empties the calling thread's message queue, either by dispatching directly or through the
 * application object, and formats byte counts.
 */
#include "app/message_services.h"

#include "platform/afxwin.h"
#include "platform/core/message.h"

void PumpMessages() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
}

CString FormatFileSize(std::int64_t bytes) {
  constexpr std::int64_t kKilo = 1024;
  constexpr std::int64_t kMega = 1048576;
  constexpr std::int64_t kGiga = 1073741824;
  CString text;
  // Integer division picks the largest unit reached: 1536 gives 0 GB, 0 MB, 1 KB, so it prints
  // 1.50 KB.
  if (bytes / kGiga != 0)
    text.Format(L"%.2f GB", static_cast<double>(bytes) / kGiga);
  else if (bytes / kMega != 0)
    text.Format(L"%.2f MB", static_cast<double>(bytes) / kMega);
  else if (bytes / kKilo != 0)
    text.Format(L"%.2f KB", static_cast<double>(bytes) / kKilo);
  else
    text.Format(L"%.2f bytes", static_cast<double>(bytes));
  return text;
}

int DrainMessageQueue() {
  MSG msg;
  // Only looks: PumpMessage takes the message itself, so removing it here would lose it.
  while (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
    if (!AfxGetApp()->PumpMessage()) {
      PostQuitMessage(0);
      return 0;
    }
  }
  return 1;
}
