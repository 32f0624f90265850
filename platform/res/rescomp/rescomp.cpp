// Parsers and the code generator of the resource compiler.
#include "platform/res/rescomp/rescomp.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>

namespace orv::rescomp {

namespace {

// Documented Win32 values of the names a template may use.
const std::map<std::string, std::uint32_t>& Names() {
  static const std::map<std::string, std::uint32_t> k = {
      // window styles
      {"WS_OVERLAPPED", 0x00000000}, {"WS_POPUP", 0x80000000}, {"WS_CHILD", 0x40000000},
      {"WS_MINIMIZE", 0x20000000}, {"WS_VISIBLE", 0x10000000}, {"WS_DISABLED", 0x08000000},
      {"WS_CLIPSIBLINGS", 0x04000000}, {"WS_CLIPCHILDREN", 0x02000000}, {"WS_MAXIMIZE", 0x01000000},
      {"WS_CAPTION", 0x00C00000}, {"WS_BORDER", 0x00800000}, {"WS_DLGFRAME", 0x00400000},
      {"WS_VSCROLL", 0x00200000}, {"WS_HSCROLL", 0x00100000}, {"WS_SYSMENU", 0x00080000},
      {"WS_THICKFRAME", 0x00040000}, {"WS_SIZEBOX", 0x00040000}, {"WS_GROUP", 0x00020000},
      {"WS_TABSTOP", 0x00010000}, {"WS_MINIMIZEBOX", 0x00020000}, {"WS_MAXIMIZEBOX", 0x00010000},
      {"WS_OVERLAPPEDWINDOW", 0x00CF0000}, {"WS_POPUPWINDOW", 0x80880000},
      // extended styles
      {"WS_EX_DLGMODALFRAME", 0x00000001}, {"WS_EX_NOPARENTNOTIFY", 0x00000004}, {"WS_EX_TOPMOST", 0x00000008},
      {"WS_EX_ACCEPTFILES", 0x00000010}, {"WS_EX_TRANSPARENT", 0x00000020}, {"WS_EX_MDICHILD", 0x00000040},
      {"WS_EX_TOOLWINDOW", 0x00000080}, {"WS_EX_WINDOWEDGE", 0x00000100}, {"WS_EX_CLIENTEDGE", 0x00000200},
      {"WS_EX_CONTEXTHELP", 0x00000400}, {"WS_EX_RIGHT", 0x00001000}, {"WS_EX_LEFT", 0x00000000},
      {"WS_EX_RTLREADING", 0x00002000}, {"WS_EX_LEFTSCROLLBAR", 0x00004000}, {"WS_EX_CONTROLPARENT", 0x00010000},
      {"WS_EX_STATICEDGE", 0x00020000}, {"WS_EX_APPWINDOW", 0x00040000}, {"WS_EX_LAYERED", 0x00080000},
      {"WS_EX_NOINHERITLAYOUT", 0x00100000}, {"WS_EX_LAYOUTRTL", 0x00400000}, {"WS_EX_COMPOSITED", 0x02000000},
      {"WS_EX_NOACTIVATE", 0x08000000},
      // dialog styles
      {"DS_ABSALIGN", 0x01}, {"DS_SYSMODAL", 0x02}, {"DS_3DLOOK", 0x04}, {"DS_FIXEDSYS", 0x08},
      {"DS_NOFAILCREATE", 0x10}, {"DS_LOCALEDIT", 0x20}, {"DS_SETFONT", 0x40}, {"DS_MODALFRAME", 0x80},
      {"DS_NOIDLEMSG", 0x100}, {"DS_SETFOREGROUND", 0x200}, {"DS_CONTROL", 0x400}, {"DS_CENTER", 0x800},
      {"DS_CENTERMOUSE", 0x1000}, {"DS_CONTEXTHELP", 0x2000}, {"DS_SHELLFONT", 0x48},
      // static styles
      {"SS_LEFT", 0x0}, {"SS_CENTER", 0x1}, {"SS_RIGHT", 0x2}, {"SS_ICON", 0x3}, {"SS_BLACKRECT", 0x4},
      {"SS_GRAYRECT", 0x5}, {"SS_WHITERECT", 0x6}, {"SS_BLACKFRAME", 0x7}, {"SS_GRAYFRAME", 0x8},
      {"SS_WHITEFRAME", 0x9}, {"SS_USERITEM", 0xA}, {"SS_SIMPLE", 0xB}, {"SS_LEFTNOWORDWRAP", 0xC},
      {"SS_OWNERDRAW", 0xD}, {"SS_BITMAP", 0xE}, {"SS_ENHMETAFILE", 0xF}, {"SS_ETCHEDHORZ", 0x10},
      {"SS_ETCHEDVERT", 0x11}, {"SS_ETCHEDFRAME", 0x12}, {"SS_REALSIZECONTROL", 0x40}, {"SS_NOPREFIX", 0x80},
      {"SS_NOTIFY", 0x100}, {"SS_CENTERIMAGE", 0x200}, {"SS_RIGHTJUST", 0x400}, {"SS_REALSIZEIMAGE", 0x800},
      {"SS_SUNKEN", 0x1000}, {"SS_EDITCONTROL", 0x2000}, {"SS_ENDELLIPSIS", 0x4000}, {"SS_PATHELLIPSIS", 0x8000},
      {"SS_WORDELLIPSIS", 0xC000},
      // button styles
      {"BS_PUSHBUTTON", 0x0}, {"BS_DEFPUSHBUTTON", 0x1}, {"BS_CHECKBOX", 0x2}, {"BS_AUTOCHECKBOX", 0x3},
      {"BS_RADIOBUTTON", 0x4}, {"BS_3STATE", 0x5}, {"BS_AUTO3STATE", 0x6}, {"BS_GROUPBOX", 0x7},
      {"BS_USERBUTTON", 0x8}, {"BS_AUTORADIOBUTTON", 0x9}, {"BS_PUSHBOX", 0xA}, {"BS_OWNERDRAW", 0xB},
      {"BS_LEFTTEXT", 0x20}, {"BS_RIGHTBUTTON", 0x20}, {"BS_TEXT", 0x0}, {"BS_ICON", 0x40}, {"BS_BITMAP", 0x80},
      {"BS_LEFT", 0x100}, {"BS_RIGHT", 0x200}, {"BS_CENTER", 0x300}, {"BS_TOP", 0x400}, {"BS_BOTTOM", 0x800},
      {"BS_VCENTER", 0xC00}, {"BS_PUSHLIKE", 0x1000}, {"BS_MULTILINE", 0x2000}, {"BS_NOTIFY", 0x4000},
      {"BS_FLAT", 0x8000},
      // edit styles
      {"ES_LEFT", 0x0}, {"ES_CENTER", 0x1}, {"ES_RIGHT", 0x2}, {"ES_MULTILINE", 0x4}, {"ES_UPPERCASE", 0x8},
      {"ES_LOWERCASE", 0x10}, {"ES_PASSWORD", 0x20}, {"ES_AUTOVSCROLL", 0x40}, {"ES_AUTOHSCROLL", 0x80},
      {"ES_NOHIDESEL", 0x100}, {"ES_OEMCONVERT", 0x400}, {"ES_READONLY", 0x800}, {"ES_WANTRETURN", 0x1000},
      {"ES_NUMBER", 0x2000},
      // list box, combo box, scroll bar
      {"LBS_NOTIFY", 0x1}, {"LBS_SORT", 0x2}, {"LBS_NOREDRAW", 0x4}, {"LBS_MULTIPLESEL", 0x8},
      {"LBS_OWNERDRAWFIXED", 0x10}, {"LBS_OWNERDRAWVARIABLE", 0x20}, {"LBS_HASSTRINGS", 0x40},
      {"LBS_USETABSTOPS", 0x80}, {"LBS_NOINTEGRALHEIGHT", 0x100}, {"LBS_MULTICOLUMN", 0x200},
      {"LBS_WANTKEYBOARDINPUT", 0x400}, {"LBS_EXTENDEDSEL", 0x800}, {"LBS_DISABLENOSCROLL", 0x1000},
      {"LBS_NODATA", 0x2000}, {"LBS_NOSEL", 0x4000}, {"LBS_STANDARD", 0x00A00003},
      {"CBS_SIMPLE", 0x1}, {"CBS_DROPDOWN", 0x2}, {"CBS_DROPDOWNLIST", 0x3}, {"CBS_OWNERDRAWFIXED", 0x10},
      {"CBS_OWNERDRAWVARIABLE", 0x20}, {"CBS_AUTOHSCROLL", 0x40}, {"CBS_OEMCONVERT", 0x80}, {"CBS_SORT", 0x100},
      {"CBS_HASSTRINGS", 0x200}, {"CBS_NOINTEGRALHEIGHT", 0x400}, {"CBS_DISABLENOSCROLL", 0x800},
      {"CBS_UPPERCASE", 0x2000}, {"CBS_LOWERCASE", 0x4000},
      {"SBS_HORZ", 0x0}, {"SBS_VERT", 0x1},
      // common control styles used by templates
      {"PBS_SMOOTH", 0x1}, {"PBS_VERTICAL", 0x4}, {"TBS_AUTOTICKS", 0x1}, {"TBS_VERT", 0x2},
      {"TBS_HORZ", 0x0}, {"TBS_NOTICKS", 0x10}, {"TBS_BOTH", 0x8},
      // ids
      {"IDC_STATIC", 0xFFFFFFFF}, {"IDOK", 1}, {"IDCANCEL", 2}, {"IDABORT", 3}, {"IDRETRY", 4},
      {"IDIGNORE", 5}, {"IDYES", 6}, {"IDNO", 7}, {"IDCLOSE", 8}, {"IDHELP", 9},
  };
  return k;
}

struct Token {
  enum Kind { Word, Number, String, Bar } kind;
  std::string text;  // Word: the word; String: UTF-8 contents
  long long number = 0;
};

std::string Where(const std::string& file, int line) { return file + ":" + std::to_string(line) + ": "; }

bool Tokenize(const std::string& line, std::vector<Token>* out, std::string* err) {
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '|') {
      out->push_back({Token::Bar, "|"});
      ++i;
    } else if (c == '"') {
      std::string s;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d == '\\' && i < line.size()) {
          char e = line[i++];
          switch (e) {
            case 'n': s += '\n'; break;
            case 't': s += '\t'; break;
            case 'r': s += '\r'; break;
            case '\\': s += '\\'; break;
            case '"': s += '"'; break;
            default: *err = std::string("unknown escape \\") + e; return false;
          }
          continue;
        }
        s += d;
      }
      if (!closed) {
        *err = "unterminated string";
        return false;
      }
      out->push_back({Token::String, s});
    } else if (std::isdigit(static_cast<unsigned char>(c)) || (c == '-' && i + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[i + 1])))) {
      std::size_t j = i + 1;
      while (j < line.size() && std::isalnum(static_cast<unsigned char>(line[j]))) ++j;
      std::string num = line.substr(i, j - i);
      char* end = nullptr;
      long long v = std::strtoll(num.c_str(), &end, 0);
      if (*end) {
        *err = "bad number '" + num + "'";
        return false;
      }
      out->push_back({Token::Number, num, v});
      i = j;
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '/') {
      std::size_t j = i;
      while (j < line.size() && (std::isalnum(static_cast<unsigned char>(line[j])) || line[j] == '_' || line[j] == '.' ||
                                 line[j] == '/' || line[j] == '-'))
        ++j;
      out->push_back({Token::Word, line.substr(i, j - i)});
      i = j;
    } else {
      *err = std::string("unexpected character '") + c + "'";
      return false;
    }
  }
  return true;
}

std::wstring Widen(const std::string& s) {
  std::wstring w;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::uint32_t u = c;
    int extra = 0;
    if (c >= 0xF0) u = c & 0x07, extra = 3;
    else if (c >= 0xE0) u = c & 0x0F, extra = 2;
    else if (c >= 0xC0) u = c & 0x1F, extra = 1;
    ++i;
    for (int k = 0; k < extra && i < s.size(); ++k, ++i) u = (u << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    w += static_cast<wchar_t>(u);
  }
  return w;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == '\n') {
      out.push_back(cur);
      cur.clear();
    } else if (c != '\r') {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

// An integer or a named value (IDOK, IDC_STATIC...).
bool IntValue(const Token& t, long long* v) {
  if (t.kind == Token::Number) {
    *v = t.number;
    return true;
  }
  std::uint32_t n;
  if (t.kind == Token::Word && NamedValue(t.text, &n)) {
    *v = n == 0xFFFFFFFF ? -1 : static_cast<long long>(n);
    return true;
  }
  return false;
}

// Style expression from tokens [i, end): terms joined by '|', "NOT x" clears.
bool StyleExpr(const std::vector<Token>& t, std::size_t& i, std::size_t end, std::uint32_t base, std::uint32_t* out,
               std::string* err) {
  std::uint32_t v = base;
  bool expectTerm = true;
  while (i < end) {
    const Token& k = t[i];
    if (k.kind == Token::Word && k.text == "exstyle") break;
    if (k.kind == Token::Bar) {
      if (expectTerm) {
        *err = "'|' without a style before it";
        return false;
      }
      expectTerm = true;
      ++i;
      continue;
    }
    if (!expectTerm) {
      *err = "missing '|' before '" + k.text + "'";
      return false;
    }
    bool negate = false;
    if (k.kind == Token::Word && k.text == "NOT") {
      negate = true;
      if (++i >= end) {
        *err = "NOT without a style";
        return false;
      }
    }
    const Token& term = t[i];
    std::uint32_t tv;
    if (term.kind == Token::Number) {
      tv = static_cast<std::uint32_t>(term.number);
    } else if (term.kind != Token::Word || !NamedValue(term.text, &tv)) {
      *err = "unknown style '" + term.text + "'";
      return false;
    }
    v = negate ? (v & ~tv) : (v | tv);
    expectTerm = false;
    ++i;
  }
  if (expectTerm && i > 0 && t[i - 1].kind == Token::Bar) {
    *err = "style expression ends with '|'";
    return false;
  }
  *out = v;
  return true;
}

std::wstring CanonicalClass(const std::string& name) {
  static const char* kKnown[] = {"Button", "Static", "Edit", "ListBox", "ComboBox", "ScrollBar"};
  for (const char* k : kKnown) {
    if (name.size() == std::strlen(k) &&
        std::equal(name.begin(), name.end(), k, [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
      return Widen(k);
  }
  return Widen(name);
}

}  // namespace

bool NamedValue(const std::string& name, std::uint32_t* value) {
  auto it = Names().find(name);
  if (it == Names().end()) return false;
  *value = it->second;
  return true;
}

bool ParseDialog(const std::string& text, const std::string& file, Dialog* out, std::string* error) {
  *out = Dialog{};
  bool haveId = false, haveSize = false, haveStyle = false;
  std::set<std::string> seen;
  std::vector<std::string> lines = Lines(text);
  for (std::size_t ln = 0; ln < lines.size(); ++ln) {
    int lineNo = static_cast<int>(ln) + 1;
    std::vector<Token> t;
    std::string err;
    auto fail = [&](const std::string& m) {
      *error = Where(file, lineNo) + m;
      return false;
    };
    if (!Tokenize(lines[ln], &t, &err)) return fail(err);
    if (t.empty()) continue;
    if (t[0].kind != Token::Word) return fail("expected a keyword");
    const std::string& kw = t[0].text;
    if (kw != "control") {
      if (seen.count(kw)) return fail("'" + kw + "' given twice");
      seen.insert(kw);
      if (haveId && !out->items.empty()) return fail("'" + kw + "' after the first control");
    }
    auto number = [&](std::size_t i, long long* v) { return i < t.size() && IntValue(t[i], v); };
    if (kw == "dialog") {
      long long id;
      if (t.size() != 2 || !number(1, &id) || id < 1 || id > 0xFFFF) return fail("usage: dialog <id 1..65535>");
      out->id = static_cast<int>(id);
      haveId = true;
    } else if (!haveId) {
      return fail("the file must start with 'dialog <id>'");
    } else if (kw == "size") {
      long long v[4];
      if (t.size() != 5) return fail("usage: size <x> <y> <cx> <cy>");
      for (int k = 0; k < 4; ++k)
        if (!number(1 + k, &v[k])) return fail("usage: size <x> <y> <cx> <cy>");
      if (v[2] <= 0 || v[3] <= 0) return fail("the size must be positive");
      out->x = static_cast<int>(v[0]);
      out->y = static_cast<int>(v[1]);
      out->cx = static_cast<int>(v[2]);
      out->cy = static_cast<int>(v[3]);
      haveSize = true;
    } else if (kw == "font") {
      long long pts;
      if (t.size() < 3 || t[1].kind != Token::String || !number(2, &pts) || pts <= 0)
        return fail("usage: font \"<face>\" <points> [weight <n>] [italic] [charset <n>]");
      out->fontFace = Widen(t[1].text);
      out->pointSize = static_cast<int>(pts);
      for (std::size_t i = 3; i < t.size(); ++i) {
        long long v;
        if (t[i].kind == Token::Word && t[i].text == "italic") {
          out->italic = true;
        } else if (t[i].kind == Token::Word && t[i].text == "weight" && number(i + 1, &v)) {
          out->weight = static_cast<int>(v);
          ++i;
        } else if (t[i].kind == Token::Word && t[i].text == "charset" && number(i + 1, &v)) {
          out->charSet = static_cast<int>(v);
          ++i;
        } else {
          return fail("unexpected '" + t[i].text + "' in font");
        }
      }
    } else if (kw == "style" || kw == "exstyle") {
      std::size_t i = 1;
      std::uint32_t v;
      if (t.size() < 2) return fail("usage: " + kw + " <style> | <style> ...");
      // "exstyle" inside the expression is only meaningful for controls.
      if (!StyleExpr(t, i, t.size(), 0, &v, &err) || i != t.size()) return fail(err.empty() ? "bad style" : err);
      (kw == "style" ? out->style : out->exStyle) = v;
      if (kw == "style") haveStyle = true;
    } else if (kw == "caption" || kw == "class") {
      if (t.size() != 2 || t[1].kind != Token::String) return fail("usage: " + kw + " \"<text>\"");
      (kw == "caption" ? out->caption : out->className) = Widen(t[1].text);
    } else if (kw == "control") {
      // control <id> <class> "<text>" <x> <y> <cx> <cy> [style] [exstyle <ex>]
      long long id, v[4];
      if (t.size() < 8 || !number(1, &id) || (t[2].kind != Token::Word && t[2].kind != Token::String) ||
          t[3].kind != Token::String)
        return fail("usage: control <id> <class> \"<text>\" <x> <y> <cx> <cy> [<style>] [exstyle <ex>]");
      for (int k = 0; k < 4; ++k)
        if (!number(4 + k, &v[k]))
          return fail("usage: control <id> <class> \"<text>\" <x> <y> <cx> <cy> [<style>] [exstyle <ex>]");
      if (v[2] < 0 || v[3] < 0) return fail("a control size must not be negative");
      if (id < -1 || id > 0xFFFF) return fail("control id out of range");
      DialogItem item;
      item.id = static_cast<int>(id);
      item.className = CanonicalClass(t[2].text);
      item.text = Widen(t[3].text);
      item.x = static_cast<int>(v[0]);
      item.y = static_cast<int>(v[1]);
      item.cx = static_cast<int>(v[2]);
      item.cy = static_cast<int>(v[3]);
      std::size_t i = 8;
      if (!StyleExpr(t, i, t.size(), 0x50000000u /* WS_CHILD | WS_VISIBLE */, &item.style, &err)) return fail(err);
      if (i < t.size()) {
        ++i;  // "exstyle"
        if (i >= t.size()) return fail("exstyle without a value");
        if (!StyleExpr(t, i, t.size(), 0, &item.exStyle, &err) || i != t.size())
          return fail(err.empty() ? "bad exstyle" : err);
      }
      item.style |= 0x40000000u;  // controls are always children
      for (const DialogItem& o : out->items)
        if (o.id == item.id && item.id != -1 && item.id != 0) return fail("control id " + std::to_string(id) + " used twice");
      out->items.push_back(std::move(item));
    } else {
      return fail("unknown keyword '" + kw + "'");
    }
  }
  if (!haveId) {
    *error = Where(file, 1) + "no 'dialog <id>' line";
    return false;
  }
  if (!haveSize) {
    *error = Where(file, 1) + "no 'size' line";
    return false;
  }
  if (!haveStyle) out->style = 0x80880000u;  // WS_POPUP | WS_BORDER | WS_SYSMENU
  if (out->pointSize > 0) out->style |= 0x40u;  // DS_SETFONT
  return true;
}

bool ParseStrings(const std::string& text, const std::string& file, std::map<unsigned, std::wstring>* out,
                  std::string* error) {
  std::vector<std::string> lines = Lines(text);
  for (std::size_t ln = 0; ln < lines.size(); ++ln) {
    std::vector<Token> t;
    std::string err;
    if (!Tokenize(lines[ln], &t, &err)) {
      *error = Where(file, static_cast<int>(ln) + 1) + err;
      return false;
    }
    if (t.empty()) continue;
    if (t.size() != 2 || t[0].kind != Token::Number || t[0].number < 0 || t[0].number > 0xFFFF ||
        t[1].kind != Token::String) {
      *error = Where(file, static_cast<int>(ln) + 1) + "usage: <id 0..65535> \"<text>\"";
      return false;
    }
    unsigned id = static_cast<unsigned>(t[0].number);
    if (out->count(id)) {
      *error = Where(file, static_cast<int>(ln) + 1) + "string " + std::to_string(id) + " given twice";
      return false;
    }
    (*out)[id] = Widen(t[1].text);
  }
  return true;
}

bool ParseResourceList(const std::string& text, const std::string& file, std::vector<ResourceItem>* out,
                       std::string* error) {
  std::vector<std::string> lines = Lines(text);
  std::set<std::string> keys;
  for (std::size_t ln = 0; ln < lines.size(); ++ln) {
    std::vector<Token> t;
    std::string err;
    auto fail = [&](const std::string& m) {
      *error = Where(file, static_cast<int>(ln) + 1) + m;
      return false;
    };
    if (!Tokenize(lines[ln], &t, &err)) return fail(err);
    if (t.empty()) continue;
    if (t.size() != 3 || (t[1].kind != Token::Word && t[1].kind != Token::String) ||
        (t[2].kind != Token::Word && t[2].kind != Token::String))
      return fail("usage: <id or name> <type> <file>");
    ResourceItem item;
    if (t[0].kind == Token::Number) {
      if (t[0].number < 1 || t[0].number > 0xFFFF) return fail("resource id out of range");
      item.id = static_cast<int>(t[0].number);
    } else if (t[0].kind == Token::Word) {
      item.name = t[0].text;
      for (char& c : item.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else {
      return fail("usage: <id or name> <type> <file>");
    }
    item.type = t[1].text;
    std::string upper = item.type;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "PNG" || upper == "BITMAP" || upper == "ICON" || upper == "CURSOR" || upper == "RCDATA")
      item.type = upper;
    item.file = t[2].text;
    std::string key = item.type + "/" + (item.name.empty() ? "#" + std::to_string(item.id) : item.name);
    if (!keys.insert(key).second) return fail("resource " + key + " given twice");
    out->push_back(std::move(item));
  }
  return true;
}

bool PackBitmap(const std::vector<std::uint8_t>& b, std::vector<std::uint8_t>* out, std::string* error) {
  auto u16 = [&](std::size_t o) { return static_cast<std::uint32_t>(b[o] | (b[o + 1] << 8)); };
  auto u32 = [&](std::size_t o) { return u16(o) | (u16(o + 2) << 16); };
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') {
    *error = "not a BMP file";
    return false;
  }
  std::uint32_t off = u32(10), hdr = u32(14), bpp = u16(28), comp = u32(30), clr = u32(46);
  std::size_t area = hdr + ((comp == 3 && hdr == 40) ? 12 : 0) + (bpp <= 8 ? (clr ? clr : (1u << bpp)) * 4 : 0);
  if (hdr < 40 || 14 + area > off || off > b.size()) {
    *error = "bad BMP header";
    return false;
  }
  out->assign(b.begin() + 14, b.begin() + 14 + static_cast<std::ptrdiff_t>(area));
  out->insert(out->end(), b.begin() + off, b.end());
  return true;
}

namespace {

std::string WideLiteral(const std::wstring& s) {
  std::string out = "L\"";
  for (wchar_t wc : s) {
    std::uint32_t c = static_cast<std::uint32_t>(wc);
    char buf[16];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c < 0x100) {
      std::snprintf(buf, sizeof buf, "\\%03o", c);  // fixed width: no run-on digits
      out += buf;
    } else if (c < 0x10000) {
      std::snprintf(buf, sizeof buf, "\\u%04X", c);
      out += buf;
    } else {
      std::snprintf(buf, sizeof buf, "\\U%08X", c);
      out += buf;
    }
  }
  return out + "\"";
}

std::string Hex(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08Xu", v);
  return buf;
}

}  // namespace

std::string Generate(const Inputs& in) {
  std::string o;
  o += "// Generated by orv-rescomp from res/. Do not edit.\n";
  o += "#include \"platform/res/resources_internal.h\"\n\n";
  o += "namespace {\n\n";
  for (std::size_t i = 0; i < in.data.size(); ++i) {
    o += "alignas(8) const unsigned char kData" + std::to_string(i) + "[] = {";
    const auto& d = in.data[i];
    for (std::size_t k = 0; k < d.size(); ++k) {
      if (k % 16 == 0) o += "\n ";
      char buf[8];
      std::snprintf(buf, sizeof buf, " %u,", d[k]);
      o += buf;
    }
    if (d.empty()) o += "0";
    o += "\n};\n";
  }
  std::vector<Dialog> dialogs = in.dialogs;
  std::sort(dialogs.begin(), dialogs.end(), [](const Dialog& a, const Dialog& b) { return a.id < b.id; });
  for (const Dialog& d : dialogs) {
    if (d.items.empty()) continue;
    o += "\nconst orv::platform::DialogItemTemplate kItems" + std::to_string(d.id) + "[] = {\n";
    for (const DialogItem& it : d.items) {
      o += "  {" + std::to_string(it.id) + ", " + WideLiteral(it.className) + ", " + WideLiteral(it.text) + ", " +
           std::to_string(it.x) + ", " + std::to_string(it.y) + ", " + std::to_string(it.cx) + ", " +
           std::to_string(it.cy) + ", " + Hex(it.style) + ", " + Hex(it.exStyle) + "},\n";
    }
    o += "};\n";
  }
  if (!dialogs.empty()) {
    o += "\nconst orv::platform::DialogTemplate kDialogs[] = {\n";
    for (const Dialog& d : dialogs) {
      o += "  {" + std::to_string(d.id) + ", " + std::to_string(d.x) + ", " + std::to_string(d.y) + ", " +
           std::to_string(d.cx) + ", " + std::to_string(d.cy) + ", " + Hex(d.style) + ", " + Hex(d.exStyle) + ", " +
           WideLiteral(d.caption) + ", " + WideLiteral(d.className) + ", " + WideLiteral(d.fontFace) + ", " +
           std::to_string(d.pointSize) + ", " + std::to_string(d.weight) + ", " + (d.italic ? "true" : "false") +
           ", " + std::to_string(d.charSet) + ", " +
           (d.items.empty() ? std::string("nullptr") : "kItems" + std::to_string(d.id)) + ", " +
           std::to_string(d.items.size()) + "},\n";
    }
    o += "};\n";
  }
  if (!in.strings.empty()) {
    o += "\nconst orv::res::detail::StringEntry kStrings[] = {\n";
    for (const auto& [id, text] : in.strings)
      o += "  {" + std::to_string(id) + ", " + WideLiteral(text) + ", " + std::to_string(text.size()) + "},\n";
    o += "};\n";
  }
  std::size_t entries = in.items.size() + dialogs.size();
  if (entries) {
    o += "\nconst orv::res::detail::ResourceEntry kEntries[] = {\n";
    for (std::size_t i = 0; i < in.items.size(); ++i) {
      const ResourceItem& it = in.items[i];
      std::string type;
      if (it.type == "BITMAP") type = "nullptr, 2";
      else if (it.type == "ICON") type = "nullptr, 14";
      else if (it.type == "CURSOR") type = "nullptr, 12";
      else if (it.type == "RCDATA") type = "nullptr, 10";
      else type = WideLiteral(std::wstring(it.type.begin(), it.type.end())) + ", 0";
      std::string name = it.name.empty() ? "nullptr, " + std::to_string(it.id)
                                         : WideLiteral(std::wstring(it.name.begin(), it.name.end())) + ", 0";
      o += "  {" + type + ", " + name + ", kData" + std::to_string(i) + ", " + std::to_string(in.data[i].size()) +
           "},\n";
    }
    for (std::size_t i = 0; i < dialogs.size(); ++i)
      o += "  {nullptr, 5, nullptr, " + std::to_string(dialogs[i].id) + ", &kDialogs[" + std::to_string(i) +
           "], sizeof(orv::platform::DialogTemplate)},\n";
    o += "};\n";
  }
  o += "\n}  // namespace\n\n";
  o += "namespace orv::res::detail {\n";
  o += "const ModuleData kModule = {";
  o += entries ? "kEntries, " + std::to_string(entries) : std::string("nullptr, 0");
  o += in.strings.empty() ? ", nullptr, 0" : ", kStrings, " + std::to_string(in.strings.size());
  o += dialogs.empty() ? ", nullptr, 0" : ", kDialogs, " + std::to_string(dialogs.size());
  o += "};\n}  // namespace orv::res::detail\n";
  return o;
}

}  // namespace orv::rescomp
