// CString: editing, comparison, buffers, UTF-8 and printf-style formatting.
#include "platform/afx/afx_string.h"

#include <locale.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <vector>

#include "platform/sys/strconv.h"

namespace {

// wcschr also finds the terminator, so without the last test an embedded null would belong to any
// set. A null set contains nothing.
bool InSet(wchar_t c, LPCWSTR set) { return set && std::wcschr(set, c) != nullptr && c != 0; }

// The "C" locale, so that formatted numbers always use '.'.
locale_t CLocale() {
  // Made on first use and kept for the life of the program.
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// One parsed % conversion. -1 means that a width or precision was not given, which differs from 0:
// a precision of 0 cuts a string to nothing.
struct Spec {
  std::wstring flags;
  int width = -1;
  int precision = -1;
  std::string length;
  wchar_t conv = 0;
};

// For %c and %s only; numbers are padded by swprintf. "ab" with width 5 gets three spaces in
// front, or behind with the '-' flag.
std::wstring Pad(std::wstring body, const Spec& s) {
  if (s.width > 0 && static_cast<int>(body.size()) < s.width) {
    std::size_t n = static_cast<std::size_t>(s.width) - body.size();
    if (s.flags.find(L'-') != std::wstring::npos) {
      body.append(n, L' ');
    } else {
      body.insert(0, n, L' ');
    }
  }
  return body;
}

// Builds the format again for a single value, with any '*' already replaced by its number:
// "%-8.3I64d" becomes "%-8.3lld".
std::wstring NumberSpec(const Spec& s, const wchar_t* lengthAndConv) {
  std::wstring f = L"%" + s.flags;
  if (s.width >= 0) f += std::to_wstring(s.width);
  if (s.precision >= 0) f += L"." + std::to_wstring(s.precision);
  f += lengthAndConv;
  return f;
}

template <class T>
std::wstring Num(const std::wstring& fmt, T v) {
  // uselocale affects only the calling thread, and both ways out below restore the old locale.
  locale_t old = uselocale(CLocale());
  std::vector<wchar_t> buf(64);
  for (;;) {
    // Unlike snprintf, swprintf does not report the length it needed when the buffer is too small,
    // so the buffer is enlarged fourfold and the call repeated.
    int n = std::swprintf(buf.data(), buf.size(), fmt.c_str(), v);
    if (n >= 0 && static_cast<std::size_t>(n) < buf.size()) {
      uselocale(old);
      return std::wstring(buf.data(), static_cast<std::size_t>(n));
    }
    // Bounds the retries, since swprintf may also fail for a reason that more room does not cure.
    if (buf.size() > (1u << 20)) {
      uselocale(old);
      return std::wstring();
    }
    buf.resize(buf.size() * 4);
  }
}

}  // namespace

CString::CString(LPCSTR utf8) : s_(utf8 ? orv::platform::from_utf8(utf8) : std::wstring()) {}
CString::CString(const CStringA& a) : s_(orv::platform::from_utf8(a.Str())) {}

CString& CString::operator=(LPCSTR utf8) {
  s_ = utf8 ? orv::platform::from_utf8(utf8) : std::wstring();
  return *this;
}

CString CString::Left(int count) const {
  // Counts out of range are cut to fit: Left(10) of "abc" is "abc", and a negative count gives an
  // empty string.
  count = std::clamp(count, 0, GetLength());
  return CString(s_.substr(0, static_cast<std::size_t>(count)));
}

CString CString::Right(int count) const {
  count = std::clamp(count, 0, GetLength());
  return CString(s_.substr(s_.size() - static_cast<std::size_t>(count)));
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
  first = std::max(first, 0);
  if (first >= GetLength() || count <= 0) return CString();
  // Comparing with what is left, rather than adding first and count, cannot overflow.
  count = std::min(count, GetLength() - first);
  return CString(s_.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
}

CString CString::SpanIncluding(LPCWSTR set) const {
  std::size_t i = 0;
  while (i < s_.size() && InSet(s_[i], set)) ++i;
  return CString(s_.substr(0, i));
}

CString CString::SpanExcluding(LPCWSTR set) const {
  std::size_t i = 0;
  while (i < s_.size() && !InSet(s_[i], set)) ++i;
  return CString(s_.substr(0, i));
}

// Skips leading separators, so no empty token comes out between two of them. For "a,,b" split at
// ',', start goes 0, 2, 4 and then -1, yielding "a", "b" and an empty string. A start of -1 marks
// the end.
CString CString::Tokenize(LPCWSTR tokens, int& start) const {
  if (start < 0) return CString();
  std::size_t i = static_cast<std::size_t>(start);
  while (i < s_.size() && InSet(s_[i], tokens)) ++i;
  if (i >= s_.size()) {
    start = -1;
    return CString();
  }
  std::size_t j = i;
  while (j < s_.size() && !InSet(s_[j], tokens)) ++j;
  // Steps over the separator that ended the token, unless the string ended first.
  start = static_cast<int>(j + (j < s_.size() ? 1 : 0));
  return CString(s_.substr(i, j - i));
}

int CString::Find(wchar_t ch, int start) const {
  if (start < 0 || start > GetLength()) return -1;
  auto p = s_.find(ch, static_cast<std::size_t>(start));
  return p == std::wstring::npos ? -1 : static_cast<int>(p);
}

// A start equal to the length is allowed, and an empty search text is found at start itself.
int CString::Find(LPCWSTR sub, int start) const {
  if (!sub || start < 0 || start > GetLength()) return -1;
  auto p = s_.find(sub, static_cast<std::size_t>(start));
  return p == std::wstring::npos ? -1 : static_cast<int>(p);
}

int CString::ReverseFind(wchar_t ch) const {
  auto p = s_.rfind(ch);
  return p == std::wstring::npos ? -1 : static_cast<int>(p);
}

int CString::FindOneOf(LPCWSTR set) const {
  if (!set) return -1;
  auto p = s_.find_first_of(set);
  return p == std::wstring::npos ? -1 : static_cast<int>(p);
}

int CString::Replace(wchar_t oldCh, wchar_t newCh) {
  int n = 0;
  for (auto& c : s_) {
    if (c == oldCh) {
      c = newCh;
      ++n;
    }
  }
  return n;
}

int CString::Replace(LPCWSTR oldText, LPCWSTR newText) {
  // An empty search text would match at each position without end.
  if (!oldText || !*oldText) return 0;
  std::wstring from(oldText), to(newText ? newText : L"");
  int n = 0;
  std::size_t pos = 0;
  while ((pos = s_.find(from, pos)) != std::wstring::npos) {
    s_.replace(pos, from.size(), to);
    // Continues after the inserted text, so replacing "a" with "aa" does not match its own output.
    pos += to.size();
    ++n;
  }
  return n;
}

int CString::Remove(wchar_t ch) {
  auto before = s_.size();
  s_.erase(std::remove(s_.begin(), s_.end(), ch), s_.end());
  return static_cast<int>(before - s_.size());
}

int CString::Insert(int index, wchar_t ch) {
  // An index beyond the end appends, and a negative one inserts at the front.
  index = std::clamp(index, 0, GetLength());
  s_.insert(static_cast<std::size_t>(index), 1, ch);
  return GetLength();
}

int CString::Insert(int index, LPCWSTR text) {
  index = std::clamp(index, 0, GetLength());
  s_.insert(static_cast<std::size_t>(index), text ? text : L"");
  return GetLength();
}

int CString::Delete(int index, int count) {
  if (index < 0) index = 0;
  if (count > 0 && index < GetLength()) s_.erase(static_cast<std::size_t>(index), static_cast<std::size_t>(count));
  return GetLength();
}

CString& CString::TrimLeft() {
  std::size_t i = 0;
  while (i < s_.size() && std::iswspace(s_[i])) ++i;
  s_.erase(0, i);
  return *this;
}

CString& CString::TrimRight() {
  std::size_t n = s_.size();
  while (n > 0 && std::iswspace(s_[n - 1])) --n;
  s_.resize(n);
  return *this;
}

CString& CString::TrimLeft(LPCWSTR chars) {
  std::size_t i = 0;
  while (i < s_.size() && InSet(s_[i], chars)) ++i;
  s_.erase(0, i);
  return *this;
}

CString& CString::TrimRight(LPCWSTR chars) {
  std::size_t n = s_.size();
  while (n > 0 && InSet(s_[n - 1], chars)) --n;
  s_.resize(n);
  return *this;
}

CString& CString::TrimLeft(wchar_t ch) {
  // A null character gives an empty set, so nothing is trimmed.
  wchar_t set[2] = {ch, 0};
  return TrimLeft(set);
}
CString& CString::TrimRight(wchar_t ch) {
  wchar_t set[2] = {ch, 0};
  return TrimRight(set);
}
// Trimming the end first leaves fewer characters to shift when the front is erased.
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(wchar_t ch) { return TrimRight(ch).TrimLeft(ch); }
CString& CString::Trim(LPCWSTR chars) { return TrimRight(chars).TrimLeft(chars); }

CString& CString::MakeLower() {
  for (auto& c : s_) c = static_cast<wchar_t>(std::towlower(c));
  return *this;
}

CString& CString::MakeUpper() {
  for (auto& c : s_) c = static_cast<wchar_t>(std::towupper(c));
  return *this;
}

CString& CString::MakeReverse() {
  std::reverse(s_.begin(), s_.end());
  return *this;
}

int CString::Compare(LPCWSTR other) const {
  // Null compares as an empty string, and the result is reduced to -1, 0 or 1.
  int r = s_.compare(other ? other : L"");
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int CString::CompareNoCase(LPCWSTR other) const {
  const wchar_t* b = other ? other : L"";
  std::size_t i = 0;
  for (;; ++i) {
    // The end of either string reads as 0, so "abc" against "abcd" gives -1. The loop stops there
    // at the latest and does not read past the other string's terminator.
    wchar_t x = i < s_.size() ? static_cast<wchar_t>(std::towlower(s_[i])) : 0;
    wchar_t y = static_cast<wchar_t>(std::towlower(b[i]));
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

// Hands out the string's own storage, enlarged with nulls if needed, so the length may be too
// large until ReleaseBuffer is called. Changes to the string in between can invalidate the
// pointer.
LPWSTR CString::GetBuffer(int minLength) {
  std::size_t len = s_.size();
  std::size_t need = static_cast<std::size_t>(std::max(minLength, 0));
  if (need > len) s_.resize(need, L'\0');
  bufferLength_ = static_cast<int>(len);
  return s_.data();
}

LPWSTR CString::GetBufferSetLength(int length) {
  s_.resize(static_cast<std::size_t>(std::max(length, 0)), L'\0');
  bufferLength_ = length;
  return s_.data();
}

// A negative length means up to the first null in the buffer; another is capped at the present
// size, so this never lengthens the string.
void CString::ReleaseBuffer(int newLength) {
  if (newLength < 0) {
    newLength = static_cast<int>(std::wcslen(s_.c_str()));
  }
  s_.resize(std::min(static_cast<std::size_t>(newLength), s_.size()));
  bufferLength_ = -1;
}

std::string CString::ToUtf8() const { return orv::platform::to_utf8(s_); }

CString CString::FromUtf8(std::string_view utf8) { return CString(orv::platform::from_utf8(utf8)); }

// Appends to the present text. The format is parsed here instead of being passed on whole, so that
// Windows size prefixes and narrow strings work. Argument types must match the format, because
// va_arg cannot check them.
void CString::AppendFormatRaw(LPCWSTR format, ...) {
  if (!format) return;
  va_list ap;
  va_start(ap, format);
  const wchar_t* p = format;
  while (*p) {
    if (*p != L'%') {
      s_ += *p++;
      continue;
    }
    ++p;
    if (*p == L'%') {
      s_ += L'%';
      ++p;
      continue;
    }
    Spec sp;
    while (*p && std::wcschr(L"-+ #0", *p)) sp.flags += *p++;
    if (*p == L'*') {
      sp.width = va_arg(ap, int);
      // As in C, a negative '*' width means left alignment: -6 acts like "%-6".
      if (sp.width < 0) {
        sp.flags += L'-';
        sp.width = -sp.width;
      }
      ++p;
    } else {
      while (*p >= L'0' && *p <= L'9') sp.width = std::max(sp.width, 0) * 10 + (*p++ - L'0');
    }
    if (*p == L'.') {
      ++p;
      // A dot without digits means precision 0. A negative value from '*' counts as not given,
      // because later tests ask for >= 0.
      sp.precision = 0;
      if (*p == L'*') {
        sp.precision = va_arg(ap, int);
        ++p;
      } else {
        while (*p >= L'0' && *p <= L'9') sp.precision = sp.precision * 10 + (*p++ - L'0');
      }
    }
    if (p[0] == L'I' && p[1] == L'6' && p[2] == L'4') {
      sp.length.append(2, 'l');  // not = "ll": GCC 12 warns falsely (-Wrestrict) at -O3
      p += 3;
    } else if (p[0] == L'I' && p[1] == L'3' && p[2] == L'2') {
      p += 3;
    } else if (p[0] == L'I') {
      sp.length.push_back('z');
      ++p;
    } else {
      while (*p && std::wcschr(L"hlLqjzt", *p)) sp.length += static_cast<char>(*p++);
    }
    // A format that ends in the middle of a conversion leaves conv at 0, which prints nothing.
    sp.conv = *p ? *p++ : 0;
    const std::string& L = sp.length;
    switch (sp.conv) {
      case L'd':
      case L'i': {
        long long v;
        if (L == "ll" || L == "q" || L == "j") {
          v = va_arg(ap, long long);
        } else if (L == "l" || L == "z" || L == "t") {
          v = va_arg(ap, long);
        } else {
          v = va_arg(ap, int);
          // Short types arrive promoted to int, so they are cut back here: 65537 under %hd prints
          // 1.
          if (L == "h") v = static_cast<short>(v);
          if (L == "hh") v = static_cast<signed char>(v);
        }
        s_ += Num(NumberSpec(sp, L"lld"), v);
        break;
      }
      case L'u':
      case L'o':
      case L'x':
      case L'X': {
        unsigned long long v;
        if (L == "ll" || L == "q" || L == "j") {
          v = va_arg(ap, unsigned long long);
        } else if (L == "l" || L == "z" || L == "t") {
          v = va_arg(ap, unsigned long);
        } else {
          // Read as unsigned before widening, so an int of -1 prints as 4294967295 under %u and
          // not as a 64-bit value.
          v = va_arg(ap, unsigned int);
          if (L == "h") v = static_cast<unsigned short>(v);
          if (L == "hh") v = static_cast<unsigned char>(v);
        }
        wchar_t conv[4] = {L'l', L'l', sp.conv, 0};
        s_ += Num(NumberSpec(sp, conv), v);
        break;
      }
      case L'e':
      case L'E':
      case L'f':
      case L'F':
      case L'g':
      case L'G':
      case L'a':
      case L'A': {
        wchar_t conv[3] = {sp.conv, 0, 0};
        if (L == "L") {
          conv[0] = L'L';
          conv[1] = sp.conv;
          s_ += Num(NumberSpec(sp, conv), va_arg(ap, long double));
        } else {
          // A float is passed as double through the variable arguments, so this covers both.
          s_ += Num(NumberSpec(sp, conv), va_arg(ap, double));
        }
        break;
      }
      case L'c':
      case L'C': {
        wchar_t ch = static_cast<wchar_t>(va_arg(ap, int));
        // The narrow forms keep the low byte as the character's value, with no UTF-8 decoding.
        if (sp.conv == L'C' || L == "h") ch = static_cast<wchar_t>(static_cast<unsigned char>(ch));
        s_ += Pad(std::wstring(1, ch), sp);
        break;
      }
      case L's':
      case L'S': {
        // %S and %hs take a UTF-8 string; %s, %ls and %lS take a wide one.
        const bool narrow = (sp.conv == L'S' && L != "l") || L == "h";
        std::wstring body;
        if (narrow) {
          const char* a = va_arg(ap, const char*);
          body = a ? orv::platform::from_utf8(a) : L"(null)";
        } else {
          const wchar_t* w = va_arg(ap, const wchar_t*);
          body = w ? w : L"(null)";
        }
        // Precision counts characters after conversion and is applied before padding, so "%5.2s"
        // of "abc" gives three spaces and "ab".
        if (sp.precision >= 0 && static_cast<int>(body.size()) > sp.precision) body.resize(static_cast<std::size_t>(sp.precision));
        s_ += Pad(body, sp);
        break;
      }
      case L'p': s_ += Num(NumberSpec(sp, L"p"), va_arg(ap, void*)); break;
      // Nothing is stored through the pointer; it is taken so that later arguments still line up.
      case L'n': (void)va_arg(ap, int*); break;
      default: break;  // an unknown conversion prints nothing
    }
  }
  va_end(ap);
}
