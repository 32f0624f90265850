/*
 * Splits and joins '/' separated paths purely as text, without asking the file system. Each rule
 * is one template over the character type, and the exported narrow and wide overloads only forward
 * to it. The splitting functions return views into the caller's text, so a result is good only
 * while that text lives; joining builds a new string.
 */
#include "platform/sys/paths.h"

namespace orv::platform {

namespace {

template <class C>
std::basic_string_view<C> FileName(std::basic_string_view<C> p) {
  auto pos = p.rfind(C('/'));
  return pos == p.npos ? p : p.substr(pos + 1);
}

// "/x" keeps its root, and "/" gives "/" again, so a loop that climbs with this needs its own stop
// at the root.
template <class C>
std::basic_string_view<C> Folder(std::basic_string_view<C> p) {
  auto pos = p.rfind(C('/'));
  if (pos == p.npos) return {};
  return pos == 0 ? p.substr(0, 1) : p.substr(0, pos);
}

template <class C>
std::basic_string_view<C> Extension(std::basic_string_view<C> p) {
  // Only the file name is searched, so the dot in "a.d/file" does not count.
  auto name = FileName(p);
  auto dot = name.rfind(C('.'));
  return dot == name.npos ? std::basic_string_view<C>{} : name.substr(dot + 1);
}

template <class C>
std::basic_string_view<C> BaseName(std::basic_string_view<C> p) {
  auto name = FileName(p);
  // A leading dot counts too: ".profile" gives "" here and "profile" as its extension.
  auto dot = name.rfind(C('.'));
  return dot == name.npos ? name : name.substr(0, dot);
}

template <class C>
std::basic_string<C> Join(std::basic_string_view<C> a, std::basic_string_view<C> b) {
  if (a.empty()) return std::basic_string<C>(b);
  if (b.empty()) return std::basic_string<C>(a);
  std::basic_string<C> out(a);
  const bool aSep = out.back() == C('/');
  const bool bSep = b.front() == C('/');
  // An absolute b is still appended: "/a" and "/b" give "/a/b".
  if (aSep && bSep) {
    b.remove_prefix(1);
  } else if (!aSep && !bSep) {
    out.push_back(C('/'));
  }
  out.append(b);
  return out;
}

}  // namespace

std::string_view file_name_of(std::string_view p) { return FileName(p); }
std::wstring_view file_name_of(std::wstring_view p) { return FileName(p); }
std::string_view folder_of(std::string_view p) { return Folder(p); }
std::wstring_view folder_of(std::wstring_view p) { return Folder(p); }
std::string_view extension_of(std::string_view p) { return Extension(p); }
std::wstring_view extension_of(std::wstring_view p) { return Extension(p); }
std::string_view base_name_of(std::string_view p) { return BaseName(p); }
std::wstring_view base_name_of(std::wstring_view p) { return BaseName(p); }
std::string join_path(std::string_view a, std::string_view b) { return Join(a, b); }
std::wstring join_path(std::wstring_view a, std::wstring_view b) { return Join(a, b); }

}  // namespace orv::platform
