/*
 * Checks text typed into edit fields, either as a time still being entered, a complete time, or a
 * number from 1 to 60.
 */
#include "controls/edit_checks.h"

#include <cwctype>

namespace orv::controls {

// Accepts each beginning of a valid time, the empty text included: "12:3" passes, but "12:7" fails
// because a tens digit may not exceed 5.
bool IsTimeTextPrefix(const CString& text) {
  static constexpr const wchar_t* kShape = L"d9:59:59";  // d any digit, 9 any digit, 5 a tens digit
  const int n = text.GetLength();
  if (n > 8) return false;
  for (int i = 0; i < n; ++i) {
    wchar_t c = text[i], shape = kShape[i];
    if (shape == L':') {
      if (c != L':') return false;
    } else if (!std::iswdigit(static_cast<wint_t>(c)) || (shape == L'5' && c > L'5')) {
      return false;
    }
  }
  return true;
}

bool IsValidTimeText(const CString& text) { return text.GetLength() == 8 && IsTimeTextPrefix(text); }

bool IsValidGifLength(const CString& text) {
  const int n = text.GetLength();
  if (n < 1 || n > 2) return false;
  int value = 0;
  for (int i = 0; i < n; ++i) {
    if (!std::iswdigit(static_cast<wint_t>(text[i]))) return false;
    value = value * 10 + (text[i] - L'0');
  }
  // "07" gives 7 and passes, while "0" and "61" are refused.
  return value >= 1 && value <= 60;
}

}  // namespace orv::controls
