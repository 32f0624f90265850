// Outside text (watermark text, font paths, subtitle style values) placed in
// a filter graph. A value goes through two parsers before a filter sees it:
// the graph parser (which ends a filter's arguments at '[', ']', ',' or ';')
// and the filter's option parser (which ends a value at ':'). Both strip one
// level of quotes and backslashes, so the value is escaped for each, inner
// level first; it can then never end an option or a filter, or start a new one.
#pragma once

#include <string>
#include <string_view>

#include "platform/afx/afx_string.h"

namespace orv::frontend {

// Escapes for the option parser: '\', '\'', ':', '=' and white space.
std::wstring EscapeOptionValue(std::wstring_view value);
// Escapes for the graph parser: '\', '\'', '[', ']', ',', ';' and white space.
std::wstring EscapeGraphText(std::wstring_view text);
// Both levels: the text of one option value inside a filter chain.
std::wstring FilterValue(std::wstring_view value);

// A picture input the engine reads as named. The image demuxer takes a name
// holding '%' for a numbered sequence and may open another file: such a
// picture is read from a copy under a plain name in the working folder.
// "" when that copy cannot be made.
CString LiteralPicturePath(const CString& path);

}  // namespace orv::frontend
