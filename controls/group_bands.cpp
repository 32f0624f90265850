/*
 * Pushes each listed child to the bottom in turn, so the last id ends lowest; absent ids are
 * skipped.
 */
#include "controls/group_bands.h"

void SendBandsBehind(CWnd* window, std::initializer_list<int> ids) {
  for (int id : ids)
    if (HWND band = ::GetDlgItem(window->GetSafeHwnd(), id))
      ::SetWindowPos(band, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}
