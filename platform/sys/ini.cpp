/*
 * Reads and edits INI files for the private-profile functions, with the A and W forms sharing one
 * UTF-8 path. Load turns the file into a vector of classified lines that still carry their raw
 * text. Query looks up a section or key there and hands an Answer to Deliver, which fills the
 * caller's buffer in its own character width; the integer forms go through ReadIniValue and
 * ParseInt instead. Write changes the same vector and saves the whole of it. Nothing is cached, so
 * a later lookup or edit loads the file again.
 */
#include "platform/sys/ini.h"

#include <strings.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/sys/fileapi.h"
#include "platform/sys/strconv.h"

namespace orv::platform {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  // The sizes must match first: the views need not end in a null, and strncasecmp alone would
  // accept a shared prefix.
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Lookups use kind, name and value, while text keeps the raw line that Write saves. That is how
// comments and unrecognised lines survive a rewrite.
struct Line {
  std::string text;  // without the line ending
  enum Kind { Other, Section, Entry } kind = Other;
  std::string name;   // section name or key
  std::string value;  // entries: the value, quotes removed
};

std::string Utf16LeToUtf8(std::string_view bytes) {
  std::wstring w;
  // An odd last byte is ignored, since a unit needs two bytes.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t u = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      char32_t lo = static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600. This relies on a wchar_t wide enough to hold it. A surrogate without
        // its partner is passed on unchanged.
        u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
      }
    }
    w.push_back(static_cast<wchar_t>(u));
  }
  return to_utf8(w);
}

struct Parsed {
  std::vector<Line> lines;
  std::string eol = "\n";
};

bool Load(const std::string& file, Parsed& out) {
  std::string text;
  if (!ReadWholeFile(file, text)) return false;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    text.erase(0, 3);
  } else if (text.compare(0, 2, "\xFF\xFE") == 0) {
    text = Utf16LeToUtf8(std::string_view(text).substr(2));
  }
  // One CRLF anywhere selects CRLF for the whole file when Write saves it, so mixed endings become
  // uniform.
  if (text.find("\r\n") != std::string::npos) out.eol = "\r\n";
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    // A last line without a newline still counts; pos then moves past the end and stops the loop.
    if (end == std::string::npos) end = text.size();
    Line l;
    l.text = text.substr(pos, end - pos);
    if (!l.text.empty() && l.text.back() == '\r') l.text.pop_back();
    pos = end + 1;
    std::string_view t = Trim(l.text);
    if (!t.empty() && t.front() == '[') {
      std::size_t close = t.find(']');
      l.kind = Line::Section;
      // Without a closing bracket the rest of the line is the name. For "[Settings]" close is 9,
      // so the 8 characters after the bracket are taken.
      l.name = std::string(Trim(t.substr(1, close == t.npos ? t.npos : close - 1)));
    } else if (!t.empty() && t.front() != ';' && t.front() != '#' && t.find('=') != t.npos) {
      // The first '=' splits the line, so "a=b=c" has the key "a" and the value "b=c".
      l.kind = Line::Entry;
      l.name = std::string(Trim(t.substr(0, t.find('='))));
      std::string_view v = Trim(t.substr(t.find('=') + 1));
      // The size test keeps a lone quote character from being taken as both ends of a pair. Just
      // one pair is removed, and blanks inside it stay.
      if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
      l.value = std::string(v);
    }
    out.lines.push_back(std::move(l));
  }
  return true;
}

// Index of the first section line named section, or -1.
long FindSection(const Parsed& p, std::string_view section) {
  for (std::size_t i = 0; i < p.lines.size(); ++i)
    if (p.lines[i].kind == Line::Section && SameName(p.lines[i].name, section)) return static_cast<long>(i);
  return -1;
}

// [begin, end) of the entries of the section starting at line s.
std::size_t SectionEnd(const Parsed& p, long s) {
  std::size_t i = static_cast<std::size_t>(s) + 1;
  while (i < p.lines.size() && p.lines[i].kind != Line::Section) ++i;
  return i;
}

long FindEntry(const Parsed& p, long s, std::string_view key) {
  // Lets callers pass FindSection's result straight in, even when the section was not found.
  if (s < 0) return -1;
  for (std::size_t i = static_cast<std::size_t>(s) + 1; i < SectionEnd(p, s); ++i)
    if (p.lines[i].kind == Line::Entry && SameName(p.lines[i].name, key)) return static_cast<long>(i);
  return -1;
}

// What GetPrivateProfileString returns, as a sequence of strings (lists) or
// one string; list is true for the null-separated forms.
struct Answer {
  std::vector<std::string> items;
  bool list = false;
};

Answer Query(const char* section, const char* key, const char* def, const std::string& file) {
  Answer a;
  Parsed p;
  // A failed load leaves p without lines, so the list forms below give an empty list.
  const bool loaded = Load(file, p);
  if (!section) {
    a.list = true;
    for (const Line& l : p.lines)
      if (l.kind == Line::Section) a.items.push_back(l.name);
    return a;
  }
  const long s = loaded ? FindSection(p, section) : -1;
  if (!key) {
    a.list = true;
    if (s >= 0)
      for (std::size_t i = static_cast<std::size_t>(s) + 1; i < SectionEnd(p, s); ++i)
        if (p.lines[i].kind == Line::Entry) a.items.push_back(p.lines[i].name);
    return a;
  }
  const long e = FindEntry(p, s, key);
  if (e >= 0) {
    a.items.push_back(p.lines[static_cast<std::size_t>(e)].value);
  } else {
    std::string_view d = def ? def : "";
    while (!d.empty() && (d.back() == ' ' || d.back() == '\t')) d.remove_suffix(1);
    a.items.emplace_back(d);
    // A key missing from a file that did load leaves the last error untouched.
    if (!loaded) SetLastError(ERROR_FILE_NOT_FOUND);
  }
  return a;
}

template <class C>
DWORD Deliver(const Answer& a, C* out, DWORD size) {
  if (!out || size == 0) return 0;
  std::vector<std::basic_string<C>> items;
  for (const std::string& s : a.items) {
    if constexpr (sizeof(C) == 1) items.push_back(s);
    else items.push_back(from_utf8(s));
  }
  if (!a.list) {
    // Query adds exactly one item when list is false, and the callers that build an Answer
    // themselves do too, so items[0] exists.
    const std::basic_string<C>& s = items[0];
    // Leaves room for the null: "abcdef" with size 4 copies 3 characters and returns 3.
    const std::size_t n = s.size() < size ? s.size() : size - 1;
    std::memcpy(out, s.data(), n * sizeof(C));
    out[n] = 0;
    return static_cast<DWORD>(n);
  }
  std::basic_string<C> all;
  for (const auto& s : items) {
    all += s;
    all.push_back(0);
  }
  // all already has a null after each string, so one more closes the list. Items "a" and "bc" make
  // 5 characters, need a size of 6 and return 5.
  if (all.size() + 1 <= size) {
    std::memcpy(out, all.data(), all.size() * sizeof(C));
    out[all.size()] = 0;
    return static_cast<DWORD>(all.empty() ? 0 : all.size());
  }
  if (size < 2) {
    out[0] = 0;
    return 0;
  }
  // Here size is at most all.size(), so the copy stays inside all. The cut may fall within a name;
  // the two nulls still end the list.
  std::memcpy(out, all.data(), (size - 2) * sizeof(C));
  out[size - 2] = 0;
  out[size - 1] = 0;
  return size - 2;
}

UINT ParseInt(std::string_view v) {
  v = Trim(v);
  if (!v.empty() && v.front() == '-') return 0;
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  UINT n = 0;
  // Stops at the first character that is not a digit, so "+12abc" gives 12 and an empty value
  // gives 0.
  for (char c : v) {
    if (c < '0' || c > '9') break;
    n = n * 10 + static_cast<UINT>(c - '0');
  }
  return n;
}

bool Write(const char* section, const char* key, const char* value, const std::string& file) {
  if (!section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  Parsed p;
  // A missing file counts as empty and is created below. Other read errors stop here, or the save
  // would replace the existing contents with just the new entry. errno must be read before another
  // call can change it.
  if (!Load(file, p) && errno != ENOENT) {
    SetLastError(Win32ErrorFromErrno(errno, file));
    return false;
  }
  long s = FindSection(p, section);
  if (!key) {  // delete the section
    // Nothing to delete counts as success, and the file is not rewritten.
    if (s < 0) return true;
    p.lines.erase(p.lines.begin() + s, p.lines.begin() + static_cast<long>(SectionEnd(p, s)));
  } else {
    long e = FindEntry(p, s, key);
    if (!value) {  // delete the key
      if (e < 0) return true;
      p.lines.erase(p.lines.begin() + e);
    } else if (e >= 0) {
      Line& l = p.lines[static_cast<std::size_t>(e)];
      // Keeps the key's spelling from the file but not the blanks or quotes: "Lang = 'de'" set to
      // "fr" becomes "Lang=fr".
      l.text = l.name + "=" + value;
    } else {
      if (s < 0) {
        Line head;
        head.kind = Line::Section;
        head.text = std::string("[") + section + "]";
        p.lines.push_back(head);
        // s now points at the new header, so the insertion below works the same for new and
        // existing sections. The header's name can stay empty because no lookup follows.
        s = static_cast<long>(p.lines.size()) - 1;
      }
      // Steps back over blank lines so the entry joins the section's others and the gap before the
      // next section stays. With a header at 0, an entry at 1, a blank at 2 and the next header at
      // 3, at goes from 3 to 2.
      std::size_t at = SectionEnd(p, s);
      while (at > static_cast<std::size_t>(s) + 1 && Trim(p.lines[at - 1].text).empty()) --at;
      Line l;
      l.kind = Line::Entry;
      l.text = std::string(key) + "=" + value;
      p.lines.insert(p.lines.begin() + static_cast<long>(at), l);
    }
  }
  std::string text;
  for (const Line& l : p.lines) text += l.text + p.eol;
  if (!WriteFileAtomically(file, text, 0644)) {
    SetLastError(Win32ErrorFromErrno(errno, file));
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> ReadIniValue(const std::string& fileName, const std::string& section,
                                        const std::string& key) {
  Parsed p;
  if (!Load(fileName, p)) return std::nullopt;
  long e = FindEntry(p, FindSection(p, section), key);
  if (e < 0) return std::nullopt;
  return p.lines[static_cast<std::size_t>(e)].value;
}

}  // namespace orv::platform

using namespace orv::platform;

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR out, DWORD size,
                               LPCSTR fileName) {
  if (!fileName) return Deliver(Answer{{defaultValue ? defaultValue : ""}, false}, out, size);
  return Deliver(Query(section, key, defaultValue, fileName), out, size);
}

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR out, DWORD size,
                               LPCWSTR fileName) {
  const std::string s = utf8_arg(section), k = utf8_arg(key), d = utf8_arg(defaultValue);
  if (!fileName) return Deliver(Answer{{d}, false}, out, size);
  // Query reads a null section or key as a request for a list, so the original pointers go along
  // with the converted text.
  return Deliver(
      Query(utf8_arg_ptr(section, s), utf8_arg_ptr(key, k), utf8_arg_ptr(defaultValue, d), utf8_arg(fileName)), out,
      size);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT_PTR defaultValue, LPCSTR fileName) {
  // There is no list form for integers, so a null name gives the default without opening the file.
  if (!section || !key || !fileName) return static_cast<UINT>(defaultValue);
  auto v = ReadIniValue(fileName, section, key);
  return v ? ParseInt(*v) : static_cast<UINT>(defaultValue);
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT_PTR defaultValue, LPCWSTR fileName) {
  if (!section || !key || !fileName) return static_cast<UINT>(defaultValue);
  auto v = ReadIniValue(utf8_arg(fileName), utf8_arg(section), utf8_arg(key));
  return v ? ParseInt(*v) : static_cast<UINT>(defaultValue);
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
  if (!fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!section && !key && !value) return TRUE;  // the Win32 "flush the cache" call
  return Write(section, key, value, fileName) ? TRUE : FALSE;
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName) {
  if (!fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // These strings must outlive the call below, which works on pointers to their text.
  const std::string s = utf8_arg(section), k = utf8_arg(key), v = utf8_arg(value);
  return WritePrivateProfileStringA(utf8_arg_ptr(section, s), utf8_arg_ptr(key, k), utf8_arg_ptr(value, v),
                                    utf8_arg(fileName).c_str());
}
