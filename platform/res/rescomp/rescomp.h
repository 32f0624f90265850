// The resource compiler: parses the sources in res/ (see res/README.md) and
// generates the C++ table that platform/resources.cpp serves. Split from
// its main() so the parsers can be tested.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orv::rescomp {

struct DialogItem {
  int id = 0;
  std::wstring className;
  std::wstring text;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::uint32_t style = 0;
  std::uint32_t exStyle = 0;
};

struct Dialog {
  int id = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::uint32_t style = 0;
  std::uint32_t exStyle = 0;
  std::wstring caption, className, fontFace;
  int pointSize = 0;
  int weight = 400;
  bool italic = false;
  int charSet = 1;
  std::vector<DialogItem> items;
};

struct ResourceItem {
  std::string type;  // "PNG", "BITMAP", "ICON", "CURSOR", "RCDATA" or a custom type name
  std::string name;  // empty when id is used
  int id = 0;
  std::string file;  // relative to the res/ directory
};

// Errors are "file:line: message".
bool ParseDialog(const std::string& text, const std::string& file, Dialog* out, std::string* error);
bool ParseStrings(const std::string& text, const std::string& file, std::map<unsigned, std::wstring>* out,
                  std::string* error);
bool ParseResourceList(const std::string& text, const std::string& file, std::vector<ResourceItem>* out,
                       std::string* error);
// Value of a style, extended style or id name (WS_CHILD, SS_NOTIFY, IDOK...).
bool NamedValue(const std::string& name, std::uint32_t* value);

// Turns a .bmp file into the packed DIB an RT_BITMAP holds.
bool PackBitmap(const std::vector<std::uint8_t>& bmp, std::vector<std::uint8_t>* out, std::string* error);

struct Inputs {
  std::vector<ResourceItem> items;
  std::vector<std::vector<std::uint8_t>> data;  // per item, already converted
  std::map<unsigned, std::wstring> strings;
  std::vector<Dialog> dialogs;
};
std::string Generate(const Inputs& in);

}  // namespace orv::rescomp
