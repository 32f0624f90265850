// Second process for the system-service tests.
//   hold NAME          create the named mutex, print "new" or "exists", keep it until stdin closes
//   probe NAME         exit 0 when the mutex was new, 1 when it existed, 2 on error
//   argv OUT ARGS...   write ARGS to OUT, each followed by a NUL (through a rename)
//   regwrite STORE PREFIX N   write N values PREFIX0.. under HKCU\Software\T
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/sys/mutex.h"
#include "platform/sys/registry.h"
#include "platform/sys/strconv.h"

int main(int argc, char** argv) {
  if (argc < 3) return 3;
  const std::string mode = argv[1];
  if (mode == "hold" || mode == "probe") {
    HANDLE h = CreateMutexW(nullptr, TRUE, orv::platform::from_utf8(argv[2]).c_str());
    if (!h) return 2;
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    if (mode == "probe") return existed ? 1 : 0;
    std::printf("%s\n", existed ? "exists" : "new");
    std::fflush(stdout);
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    return 0;
  }
  if (mode == "argv") {
    const std::string out = argv[2];
    {
      std::ofstream f(out + ".part", std::ios::binary);
      for (int i = 3; i < argc; ++i) f << argv[i] << '\0';
    }
    return std::rename((out + ".part").c_str(), out.c_str()) == 0 ? 0 : 2;
  }
  if (mode == "regwrite" && argc == 5) {
    orv::platform::SetRegistryStorePath(argv[2]);
    const int n = std::atoi(argv[4]);
    for (int i = 0; i < n; ++i) {
      const std::wstring name = orv::platform::from_utf8(std::string(argv[3]) + std::to_string(i));
      if (orv::platform::RegistryWriteDword(HKEY_CURRENT_USER, L"Software\\T", name, static_cast<DWORD>(i)) !=
          static_cast<LSTATUS>(ERROR_SUCCESS))
        return 2;
    }
    return 0;
  }
  return 3;
}
