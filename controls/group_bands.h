// Group boxes drawn as bands sit under the controls laid over them; every
// skinned window (dialogs and editor tabs alike) orders them the same way.
#pragma once

#include <initializer_list>

#include "platform/afxwin.h"

// Puts the band and frame group boxes of a window under its other controls,
// so the controls drawn over a band stay visible.
void SendBandsBehind(CWnd* window, std::initializer_list<int> ids);
