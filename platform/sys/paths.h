// Path pieces in the Linux form: the separator is '/'. Code that splits or
// joins paths uses these helpers instead of searching for a separator itself.
//
// Rules (the same for narrow and wide text):
//   file_name_of  the text after the last '/' (the whole text when there is none)
//   folder_of     the text before the last '/' ("" when there is none, "/" for "/x")
//   extension     the text after the last '.' of the file name, without the dot
//                 ("" when the file name has no '.'); "a.tar.gz" -> "gz"
//   base_name     the file name without its last '.' and extension
//   join          a + '/' + b, with no doubled '/' and nothing added when a or b
//                 is empty
#pragma once

#include <string>
#include <string_view>

namespace orv::platform {

std::string_view file_name_of(std::string_view path);
std::wstring_view file_name_of(std::wstring_view path);
std::string_view folder_of(std::string_view path);
std::wstring_view folder_of(std::wstring_view path);
std::string_view extension_of(std::string_view path);
std::wstring_view extension_of(std::wstring_view path);
std::string_view base_name_of(std::string_view path);
std::wstring_view base_name_of(std::wstring_view path);
std::string join_path(std::string_view a, std::string_view b);
std::wstring join_path(std::wstring_view a, std::wstring_view b);

}  // namespace orv::platform
