// orv-register: writes the product key for a source build or installation.
//
//   orv-register [--path DIR] [--data DIR] [--version V] [--edition E]
//                [--exe-name N] [--support-link URL] [--registry FILE] [--print]
//
// Without --data the install folder gets the files of an installed copy
// beside this program, or of the build tree it was built in.
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "platform/sys/registry.h"
#include "platform/sys/strconv.h"
#include "tools/register/orv_register.h"

namespace {

// Hands back 2 so that main can return it as the exit status of a bad command line. The --help
// branch drops that value and returns 0, though its text goes to stderr as well.
int Usage() {
  std::fprintf(stderr,
               "usage: orv-register [--path DIR] [--data DIR] [--version V] [--edition E]\n"
               "                    [--exe-name N] [--support-link URL] [--registry FILE] [--print]\n"
               "Writes HKEY_LOCAL_MACHINE\\SOFTWARE\\Kestrowyn\\Pellavine into the registry store.\n"
               "--path: install folder (default $XDG_DATA_HOME/orvandel); --data: folder whose files\n"
               "are copied into it (default: the installed or built program's data); --registry: store file (default $ORVANDEL_REGISTRY or\n"
               "$XDG_CONFIG_HOME/orvandel/registry); --print: show the values afterwards.\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  orv::tools::ProductRegistration reg = orv::tools::DefaultProductRegistration();
  bool print = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the argument after the option and moves i onto it, so the loop does not read the value
    // as an option of its own. When the option comes last it returns false and leaves out as it
    // was.
    auto next = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string store;
    if (a == "--print") {
      print = true;
    } else if (a == "--help" || a == "-h") {
      Usage();
      return 0;
    } else if (a == "--registry") {
      if (!next(store)) return Usage();
      // Done while parsing, so the path is set before RegisterProduct writes and before --print
      // names the store.
      orv::platform::SetRegistryStorePath(store);
    } else if (!((a == "--path" && next(reg.installFolder)) || (a == "--data" && next(reg.dataFolder)) ||
                 (a == "--version" && next(reg.version)) || (a == "--edition" && next(reg.edition)) ||
                 (a == "--exe-name" && next(reg.exeName)) || (a == "--support-link" && next(reg.supportLink)))) {
      // Reached for an unknown option and also for a known one without its value: a false next()
      // fails its pair, and no other name matches.
      return Usage();
    }
  }
  if (reg.dataFolder.empty()) {
    char exe[4096] = {};
    // readlink adds no terminator, so the string is built from the returned length. On failure the
    // path is empty, and DefaultDataFolder then considers just the build folder.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    reg.dataFolder = orv::tools::DefaultDataFolder(n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : std::string(),
                                                   ORV_BUILD_DATA_DIR);
  }
  std::string error;
  if (orv::tools::RegisterProduct(reg, &error) != static_cast<LSTATUS>(ERROR_SUCCESS)) {
    std::fprintf(stderr, "orv-register: %s\n", error.c_str());
    return 1;
  }
  if (print) {
    std::printf("store %s\n", orv::platform::RegistryStorePath().c_str());
    for (const wchar_t* name : {L"Path", L"Version", L"Edition", L"ExeName", L"SupLink"}) {
      // Read back from the store rather than from reg, so the output shows what was written. A
      // value that cannot be read prints as empty.
      auto v = orv::platform::RegistryReadString(HKEY_LOCAL_MACHINE, orv::tools::kProductKey, name);
      std::printf("%s = %s\n", orv::platform::to_utf8(name).c_str(), v ? orv::platform::to_utf8(*v).c_str() : "");
    }
  }
  return 0;
}
