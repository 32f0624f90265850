// Product information written by the installation into the registry.
#pragma once

#include "platform/afx/afx_string.h"

// HKEY_LOCAL_MACHINE\SOFTWARE\Kestrowyn\Pellavine
inline constexpr const wchar_t* kProductKeyPath = L"SOFTWARE\\Kestrowyn\\Pellavine";

// Reads one string value of the product key into target. When the key does
// not open, target keeps its content; a missing or non-text value gives an
// empty text; a longer text is cut to the 1023 characters the buffer holds.
void ReadProductString(const wchar_t* valueName, CString& target);
