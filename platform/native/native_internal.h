// Internals of the built-in controls: their window procedures, registered as
// system classes of the window layer (native_common.cpp).
#pragma once

#include "platform/user/window_internal.h"

namespace orv::platform::detail {

LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK MultiLineEditProc(HWND, UINT, WPARAM, LPARAM);  // ES_MULTILINE edits
LRESULT CALLBACK ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ScrollBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboListProc(HWND, UINT, WPARAM, LPARAM);

}  // namespace orv::platform::detail
