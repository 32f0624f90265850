// orv-rescomp <res dir> <output .cpp>: compiles res/ into a C++ table.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/res/rescomp/rescomp.h"

namespace fs = std::filesystem;
using namespace orv::rescomp;

namespace {

// Opens in binary so the bytes arrive as they are on disk. Returns false only when the file cannot
// be opened; on success it replaces what out held, which lets main reuse one buffer.
bool Read(const fs::path& p, std::string* out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

int Fail(const std::string& msg) {
  std::fprintf(stderr, "orv-rescomp: %s\n", msg.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: orv-rescomp <res dir> <output.cpp>");
  fs::path dir = argv[1];
  Inputs in;
  std::string text, err;
  // A missing resources.txt is skipped without error, as are strings.txt and the dialogs directory
  // below, but a file it lists must exist.
  if (Read(dir / "resources.txt", &text)) {
    if (!ParseResourceList(text, (dir / "resources.txt").string(), &in.items, &err)) return Fail(err);
    for (const ResourceItem& it : in.items) {
      fs::path file = dir / it.file;
      std::string bytes;
      if (!Read(file, &bytes)) return Fail("cannot read " + file.string());
      std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
      // Takes an explicit length because the ICO and CUR signatures start with zero bytes, where a
      // C-string compare would stop at once.
      auto sig = [&](const char* s, std::size_t n) { return data.size() >= n && bytes.compare(0, n, s, n) == 0; };
      if (it.type == "BITMAP") {
        std::vector<std::uint8_t> packed;
        if (!PackBitmap(data, &packed, &err)) return Fail(file.string() + ": " + err);
        data.swap(packed);
      } else if (it.type == "ICON" && !sig("\0\0\1\0", 4)) {
        return Fail(file.string() + ": not an ICO file");
      } else if (it.type == "CURSOR" && !sig("\0\0\2\0", 4)) {
        return Fail(file.string() + ": not a CUR file");
      } else if (it.type == "PNG" && !sig("\x89PNG\r\n\x1a\n", 8)) {
        return Fail(file.string() + ": not a PNG file");
      }
      // Each pass either returns or pushes once, so data[i] stays paired with items[i].
      in.data.push_back(std::move(data));
    }
  }
  if (Read(dir / "strings.txt", &text) && !ParseStrings(text, (dir / "strings.txt").string(), &in.strings, &err))
    return Fail(err);
  std::vector<fs::path> dlgs;
  if (fs::is_directory(dir / "dialogs"))
    for (const auto& e : fs::directory_iterator(dir / "dialogs"))
      if (e.path().extension() == ".dlg") dlgs.push_back(e.path());
  // Directory iteration order is unspecified; sorting by path keeps the output order, and the file
  // blamed for a duplicate id, the same from run to run.
  std::sort(dlgs.begin(), dlgs.end());
  for (const fs::path& p : dlgs) {
    Dialog d;
    if (!Read(p, &text)) return Fail("cannot read " + p.string());
    if (!ParseDialog(text, p.string(), &d, &err)) return Fail(err);
    for (const Dialog& o : in.dialogs)
      if (o.id == d.id) return Fail(p.string() + ": dialog " + std::to_string(d.id) + " defined twice");
    in.dialogs.push_back(std::move(d));
  }
  // The output is opened only after all the inputs have parsed, so a bad source leaves the
  // previous generated file untouched.
  std::string out = Generate(in);
  std::ofstream o(argv[2], std::ios::binary | std::ios::trunc);
  o << out;
  return o.good() ? 0 : Fail(std::string("cannot write ") + argv[2]);
}
