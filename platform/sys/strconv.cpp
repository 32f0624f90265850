/*
 * Converts between UTF-8 and UTF-32 wide text, and builds the two Win32 conversion calls on top.
 * Decode and Encode do the work, each with a strict mode that stops at bad input and a lenient
 * mode that always completes. The public helpers pick the mode, and the Win32 functions check
 * arguments, choose a helper by flag and let Deliver apply the buffer rules. No state is kept
 * between calls.
 */
#include "platform/sys/strconv.h"

#include <cstring>
#include <cwchar>
#include <limits>

namespace orv::platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kEscapeBase = 0xDC00;  // lone low surrogates carry raw bytes

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not valid.
std::size_t ValidSequence(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  // min is the smallest code point that needs n bytes, used below to refuse overlong forms: E0 80
  // 80 decodes to 0, under 0x800. Lead bytes C0 and C1 could only start such forms, and those from
  // F5 up would exceed U+10FFFF.
  std::size_t n;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // Must come before the loop, which would otherwise read past the end on a sequence cut short.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Encoded surrogates are refused too. ED A0 80 is therefore escaped byte by byte and cannot be
  // confused with an escape made by Decode.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// Decodes; false at the first invalid byte when strict.
bool Decode(std::string_view s, std::wstring& out, bool strict) {
  out.clear();
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp;
    std::size_t n = ValidSequence(s, i, cp);
    if (n == 0) {
      if (strict) return false;
      // Only one byte is consumed, so decoding resumes at the very next one: E2 82 41 becomes
      // U+DCE2, U+DC82, 'A'. A refused byte is at least 0x80, which keeps escapes within the range
      // Encode turns back.
      out.push_back(static_cast<wchar_t>(kEscapeBase + static_cast<unsigned char>(s[i])));
      ++i;
      continue;
    }
    out.push_back(static_cast<wchar_t>(cp));
    i += n;
  }
  return true;
}

// Does no checking; Encode filters surrogates and values above U+10FFFF first. U+20AC takes the
// three-byte branch and gives E2 82 AC.
void Put(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool Encode(std::wstring_view w, std::string& out, bool strict) {
  out.clear();
  out.reserve(w.size());
  for (wchar_t wc : w) {
    // Going through the unsigned type makes a negative wchar_t a large value, caught by the upper
    // limit below.
    auto cp = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(wc));
    // Must precede the general surrogate test, whose range includes the escapes. U+DCFF becomes
    // the byte FF, while U+DC41 falls through to U+FFFD, since bytes below 0x80 are never escaped.
    if (cp >= kEscapeBase + 0x80 && cp <= kEscapeBase + 0xFF) {
      if (strict) return false;
      out.push_back(static_cast<char>(cp - kEscapeBase));
    } else if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      if (strict) return false;
      Put(out, kReplacement);
    } else {
      Put(out, cp);
    }
  }
  return true;
}

}  // namespace

std::string to_utf8(std::wstring_view text) {
  std::string out;
  Encode(text, out, false);
  return out;
}

std::wstring from_utf8(std::string_view text) {
  std::wstring out;
  Decode(text, out, false);
  return out;
}

// Measures one character at a time, so none is split. For "a€€" and 4 bytes, 1 + 3 fits and the
// next 3 do not, leaving "a€". An escaped byte counts as one.
std::wstring cut_to_utf8_bytes(std::wstring_view text, std::size_t maxBytes) {
  std::size_t bytes = 0, n = 0;
  for (; n < text.size(); ++n) {
    const std::size_t one = to_utf8(text.substr(n, 1)).size();
    if (bytes + one > maxBytes) break;
    bytes += one;
  }
  return std::wstring(text.substr(0, n));
}

bool to_utf8_strict(std::wstring_view text, std::string& out) { return Encode(text, out, true); }
bool from_utf8_strict(std::string_view text, std::wstring& out) { return Decode(text, out, true); }

}  // namespace orv::platform

namespace {

bool KnownCodePage(UINT cp) {
  return cp == CP_ACP || cp == CP_OEMCP || cp == CP_MACCP || cp == CP_THREAD_ACP || cp == CP_UTF8;
}

// Lengths count elements, not bytes, hence the multiplication in memcpy. A buffer that is too
// short is left untouched, and no terminator is added beyond one already in the converted text.
template <class Out>
int Deliver(const Out& converted, typename Out::value_type* dst, int dstLen) {
  if (converted.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const int n = static_cast<int>(converted.size());
  // The size query comes before the fit check, as dst may be null here.
  if (dstLen == 0) return n;
  if (n > dstLen) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, converted.data(), converted.size() * sizeof(typename Out::value_type));
  return n;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH src, int srcLen, LPWSTR dst, int dstLen) {
  if (!KnownCodePage(codePage) || !src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && !dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With -1 the terminator is part of the input, so "ab" yields 3. An explicit length takes
  // embedded nulls as ordinary characters.
  std::string_view in(src, srcLen == -1 ? std::strlen(src) + 1 : static_cast<std::size_t>(srcLen));
  std::wstring out;
  if (flags & MB_ERR_INVALID_CHARS) {
    if (!orv::platform::from_utf8_strict(in, out)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  } else {
    out = orv::platform::from_utf8(in);
  }
  return Deliver(out, dst, dstLen);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH src, int srcLen, LPSTR dst, int dstLen,
                        LPCCH defaultChar, LPBOOL usedDefault) {
  if (!KnownCodePage(codePage) || !src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && !dst) ||
      (codePage == CP_UTF8 && (defaultChar || usedDefault))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Set before converting, so the caller's flag is defined even when the conversion fails.
  if (usedDefault) *usedDefault = FALSE;
  std::wstring_view in(src, srcLen == -1 ? std::wcslen(src) + 1 : static_cast<std::size_t>(srcLen));
  std::string out;
  if (flags & WC_ERR_INVALID_CHARS) {
    if (!orv::platform::to_utf8_strict(in, out)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  } else {
    out = orv::platform::to_utf8(in);
  }
  return Deliver(out, dst, dstLen);
}
