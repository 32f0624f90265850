// CString (wide, UNICODE build) and CStringA (UTF-8 bytes), in the manner of
// the framework's string classes.
//
// Format/AppendFormat follow printf with the Windows meaning of the wide
// conversions: %s and %c take wide text (a CString may be passed directly),
// %S and %C narrow text; %I64d/%I64u/%I64x take 64-bit values. Numbers always
// use '.' as the decimal point, whatever the process locale.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "platform/res/resources.h"  // LoadString is LoadStringW everywhere
#include "platform/core/win_types.h"

// CString and CStringA convert into each other, so one has to be declared ahead. CString uses
// CStringA only by reference until PassA, which is defined after both classes are complete.
class CStringA;

class CString {
 public:
  CString() = default;
  CString(const CString&) = default;
  CString(CString&&) noexcept = default;
  // A null pointer gives an empty string, as it does in assignment, += and the comparisons below.
  CString(LPCWSTR s) : s_(s ? s : L"") {}  // NOLINT: implicit as in the framework
  // Takes exactly length characters, embedded NULs included, so s must have that many readable. A
  // zero or negative length gives an empty string.
  CString(LPCWSTR s, int length) : s_(s ? std::wstring(s, static_cast<std::size_t>(length > 0 ? length : 0)) : L"") {}
  // CString(L'x', 3) is "xxx"; a repeat of 0 or less gives an empty string.
  CString(wchar_t ch, int repeat = 1) : s_(static_cast<std::size_t>(repeat > 0 ? repeat : 0), ch) {}
  CString(LPCSTR utf8);  // NOLINT
  CString(const std::wstring& s) : s_(s) {}  // NOLINT
  CString(std::wstring_view s) : s_(s) {}  // NOLINT
  CString(const CStringA& a);  // NOLINT

  CString& operator=(const CString&) = default;
  CString& operator=(CString&&) noexcept = default;
  CString& operator=(LPCWSTR s) {
    s_ = s ? s : L"";
    return *this;
  }
  // The result has length 1 whatever the character, even for L'\0'.
  CString& operator=(wchar_t ch) {
    s_.assign(1, ch);
    return *this;
  }
  CString& operator=(LPCSTR utf8);

  // The pointer leads into this object's own buffer: it is valid only while the string lives and
  // is not modified. Code that reads it as a C string stops at the first embedded NUL, though
  // GetLength counts past it.
  operator LPCWSTR() const { return s_.c_str(); }  // NOLINT
  LPCWSTR GetString() const { return s_.c_str(); }
  const std::wstring& Str() const { return s_; }

  int GetLength() const { return static_cast<int>(s_.size()); }
  BOOL IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  // The index is checked: at() throws std::out_of_range for i equal to GetLength() or more. A
  // negative i turns into a huge unsigned value and throws as well. SetAt and operator[] behave
  // the same.
  wchar_t GetAt(int i) const { return s_.at(static_cast<std::size_t>(i)); }
  void SetAt(int i, wchar_t ch) { s_.at(static_cast<std::size_t>(i)) = ch; }
  wchar_t operator[](int i) const { return GetAt(i); }

  CString Left(int count) const;
  CString Right(int count) const;
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString SpanIncluding(LPCWSTR set) const;
  CString SpanExcluding(LPCWSTR set) const;
  CString Tokenize(LPCWSTR tokens, int& start) const;

  int Find(wchar_t ch, int start = 0) const;
  int Find(LPCWSTR sub, int start = 0) const;
  int ReverseFind(wchar_t ch) const;
  int FindOneOf(LPCWSTR set) const;

  int Replace(wchar_t oldCh, wchar_t newCh);
  int Replace(LPCWSTR oldText, LPCWSTR newText);
  int Remove(wchar_t ch);
  int Insert(int index, wchar_t ch);
  int Insert(int index, LPCWSTR text);
  int Delete(int index, int count = 1);

  CString& Trim();
  CString& Trim(wchar_t ch);
  CString& Trim(LPCWSTR chars);
  CString& TrimLeft();
  CString& TrimLeft(wchar_t ch);
  CString& TrimLeft(LPCWSTR chars);
  CString& TrimRight();
  CString& TrimRight(wchar_t ch);
  CString& TrimRight(LPCWSTR chars);
  CString& MakeLower();
  CString& MakeUpper();
  CString& MakeReverse();

  int Compare(LPCWSTR other) const;
  int CompareNoCase(LPCWSTR other) const;
  // Collation here is the plain comparison, with no locale ordering of its own.
  int Collate(LPCWSTR other) const { return Compare(other); }
  int CollateNoCase(LPCWSTR other) const { return CompareNoCase(other); }

  // Direct buffer access: GetBuffer(n) gives room for n characters (plus a
  // terminator); ReleaseBuffer(-1) takes the length up to the first NUL.
  LPWSTR GetBuffer(int minLength = 0);
  LPWSTR GetBufferSetLength(int length);
  void ReleaseBuffer(int newLength = -1);
  void ReleaseBufferSetLength(int newLength) { ReleaseBuffer(newLength); }
  // Reserves capacity only; GetLength and the text stay as they were. The length must not be
  // negative, since it is converted to an unsigned size.
  void Preallocate(int length) { s_.reserve(static_cast<std::size_t>(length)); }
  // Only ever shortens: "abcdef" cut to 4 is "abcd", while 9 or -1 leaves it unchanged.
  void Truncate(int length) {
    if (length >= 0 && static_cast<std::size_t>(length) < s_.size()) s_.resize(static_cast<std::size_t>(length));
  }
  void SetString(LPCWSTR s) { *this = s; }
  // The new text is built in a temporary and then moved in, so s may point into this same string.
  void SetString(LPCWSTR s, int length) { *this = CString(s, length); }
  void Append(LPCWSTR s) { s_ += s ? s : L""; }
  // Nothing is clamped here, unlike in the constructor: s must be non-null with length readable
  // characters, and length must be 0 or more.
  void Append(LPCWSTR s, int length) { s_.append(s, static_cast<std::size_t>(length)); }
  void AppendChar(wchar_t ch) { s_ += ch; }

  template <class... Args>
  void Format(LPCWSTR format, const Args&... args) {
    // The old text is gone before the arguments are read, so none of them may refer to this
    // string. Use AppendFormat to extend it.
    s_.clear();
    AppendFormatRaw(format, Pass(args)...);
  }
  template <class... Args>
  void AppendFormat(LPCWSTR format, const Args&... args) {
    AppendFormatRaw(format, Pass(args)...);
  }
  // Loads a string of the string table (resource id); FALSE if missing.
  BOOL LoadString(UINT id);

  // UTF-8 for the engine.
  std::string ToUtf8() const;
  static CString FromUtf8(std::string_view utf8);

  // Appends by stored length, so embedded NULs in s are kept; the pointer overload stops at the
  // first one.
  CString& operator+=(const CString& s) {
    s_ += s.s_;
    return *this;
  }
  CString& operator+=(LPCWSTR s) {
    s_ += s ? s : L"";
    return *this;
  }
  CString& operator+=(wchar_t ch) {
    s_ += ch;
    return *this;
  }

  friend CString operator+(const CString& a, const CString& b) { return CString(a.s_ + b.s_); }
  friend CString operator+(const CString& a, LPCWSTR b) { return CString(a.s_ + (b ? b : L"")); }
  friend CString operator+(LPCWSTR a, const CString& b) { return CString((a ? std::wstring(a) : std::wstring()) + b.s_); }
  friend CString operator+(const CString& a, wchar_t b) { return CString(a.s_ + b); }
  friend CString operator+(wchar_t a, const CString& b) { return CString(std::wstring(1, a) + b.s_); }

  friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
  // The pointer overloads are needed because CString also converts to LPCWSTR. Without them,
  // comparing with a literal would be ambiguous between building a CString and comparing raw
  // pointers.
  friend bool operator==(const CString& a, LPCWSTR b) { return a.s_ == (b ? b : L""); }
  friend bool operator==(LPCWSTR a, const CString& b) { return b == a; }
  friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
  friend bool operator!=(const CString& a, LPCWSTR b) { return !(a == b); }
  friend bool operator!=(LPCWSTR a, const CString& b) { return !(b == a); }
  // Orders by character value, so "Z" sorts before "a".
  friend bool operator<(const CString& a, const CString& b) { return a.s_ < b.s_; }
  friend bool operator>(const CString& a, const CString& b) { return a.s_ > b.s_; }
  friend bool operator<=(const CString& a, const CString& b) { return a.s_ <= b.s_; }
  friend bool operator>=(const CString& a, const CString& b) { return a.s_ >= b.s_; }

  // printf on wide text with the rules above; used by Format.
  void AppendFormatRaw(LPCWSTR format, ...);

 private:
  // Turns each argument into something that can travel through the C variadic call, chosen at
  // compile time from its type. String objects become pointers into their own buffers, which stay
  // valid because the arguments outlive the call.
  template <class T>
  static auto Pass(const T& v) {
    if constexpr (std::is_same_v<T, CString>) {
      return v.GetString();
    } else if constexpr (std::is_same_v<T, CStringA>) {
      return PassA(v);
    } else if constexpr (std::is_same_v<T, std::wstring>) {
      return v.c_str();
    } else if constexpr (std::is_enum_v<T>) {
      // A scoped enum has no implicit promotion to an integer, so its underlying value is passed.
      return static_cast<std::underlying_type_t<T>>(v);
    } else if constexpr (std::is_array_v<T>) {
      // A literal such as L"abc" arrives as wchar_t[4] and is passed as const wchar_t*.
      return static_cast<const std::remove_extent_t<T>*>(v);
    } else {
      // Any other class type, std::string for example, stops the build here instead of reaching
      // the variadic call.
      static_assert(std::is_arithmetic_v<T> || std::is_pointer_v<T> || std::is_null_pointer_v<T>,
                    "Format takes numbers, pointers and strings");
      return v;
    }
  }
  static const char* PassA(const CStringA& a);

  std::wstring s_;
  int bufferLength_ = -1;
};

// UTF-8 bytes.
class CStringA {
 public:
  CStringA() = default;
  CStringA(LPCSTR s) : s_(s ? s : "") {}  // NOLINT
  CStringA(const std::string& s) : s_(s) {}  // NOLINT
  // Lengths can differ after conversion: one "é" is a single wide character but two bytes in
  // UTF-8, and GetLength of this class counts bytes.
  CStringA(const CString& w) : s_(w.ToUtf8()) {}  // NOLINT
  // Goes through a temporary CString, so a null pointer ends up as an empty string here too.
  CStringA(LPCWSTR w) : s_(CString(w).ToUtf8()) {}  // NOLINT
  operator LPCSTR() const { return s_.c_str(); }  // NOLINT
  LPCSTR GetString() const { return s_.c_str(); }
  int GetLength() const { return static_cast<int>(s_.size()); }
  BOOL IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  const std::string& Str() const { return s_; }
  CStringA& operator+=(LPCSTR s) {
    s_ += s ? s : "";
    return *this;
  }
  friend bool operator==(const CStringA& a, const CStringA& b) { return a.s_ == b.s_; }
  friend bool operator!=(const CStringA& a, const CStringA& b) { return a.s_ != b.s_; }

 private:
  std::string s_;
};

inline const char* CString::PassA(const CStringA& a) { return a.GetString(); }

typedef CString CStringW;
// Conversions in the framework's macro style.
#define CT2A(x) CStringA(x)
// The macro yields a temporary object. A pointer taken from it is good only until the end of the
// full expression, so use it directly as a call argument or store the result in a CStringA.
#define CW2A(x) CStringA(x)
#define CA2T(x) CString(x)
#define CA2W(x) CString(x)
