#include "app/frontend_escape.h"

#include <cwctype>

#include "app/job_runner.h"
#include "app/jobs_common.h"
#include "platform/sys/fileapi.h"
#include "platform/sys/paths.h"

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

// '=' too: a first value without a key ("subtitles=/a/b=c.srt") would
// otherwise be read as the option "/a/b" set to "c.srt".
std::wstring EscapeOptionValue(std::wstring_view value) { return EscapeWith(value, L":="); }

std::wstring EscapeGraphText(std::wstring_view text) { return EscapeWith(text, L"[],;"); }

std::wstring FilterValue(std::wstring_view value) { return EscapeGraphText(EscapeOptionValue(value)); }

CString LiteralPicturePath(const CString& path) {
  if (path.Find(L'%') < 0) return path;
  // The copy keeps a plain extension: the demuxers pick the picture's codec by it.
  CString extension(orv::platform::extension_of(path.Str()));
  bool plain = !extension.IsEmpty() && extension.GetLength() <= 8;
  for (int i = 0; i < extension.GetLength(); ++i) plain = plain && std::iswalnum(extension[i]);
  const CString copy = orv::jobs::NextWorkingName(L"wmpic", plain ? extension : CString(L"img"));
  if (copy.IsEmpty() || copy.Find(L'%') >= 0) return CString();
  if (!CopyFileW(path, copy, TRUE)) {
    DeleteFileW(copy);
    return CString();
  }
  orv::jobs::AddTempFile(copy);
  return copy;
}

}  // namespace orv::frontend
