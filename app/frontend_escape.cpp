#include "app/frontend_escape.h"

namespace orv::frontend {

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r'; }

std::wstring EscapeWith(std::wstring_view text, std::wstring_view specials) {
  std::wstring out;
  out.reserve(text.size() * 2);
  for (wchar_t c : text) {
    // Blanks are escaped too: the parsers trim unescaped ones at both ends.
    if (c == L'\\' || c == L'\'' || IsBlank(c) || specials.find(c) != std::wstring_view::npos) out += L'\\';
    out += c;
  }
  return out;
}

}  // namespace

std::wstring EscapeOptionValue(std::wstring_view value) { return EscapeWith(value, L":"); }

std::wstring EscapeGraphText(std::wstring_view text) { return EscapeWith(text, L"[],;"); }

std::wstring FilterValue(std::wstring_view value) { return EscapeGraphText(EscapeOptionValue(value)); }

}  // namespace orv::frontend
