// RegisterWindowMessage: one number per name (letter case aside) for the
// life of the process, from 0xC000 up, as for every program on the desktop.
#include <cwctype>
#include <map>
#include <mutex>
#include <string>

#include "platform/sys/strconv.h"
#include "platform/user/window.h"

UINT RegisterWindowMessageW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  static std::mutex m;
  static auto* ids = new std::map<std::wstring, UINT>;
  std::wstring key(name);
  for (wchar_t& c : key) c = static_cast<wchar_t>(std::towlower(c));
  std::lock_guard<std::mutex> lk(m);
  auto [it, added] = ids->emplace(key, static_cast<UINT>(0xC000 + ids->size()));
  if (it->second > 0xFFFF) {
    ids->erase(it);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  return it->second;
}

UINT RegisterWindowMessageA(LPCSTR name) {
  if (!name) return RegisterWindowMessageW(nullptr);
  return RegisterWindowMessageW(orv::platform::from_utf8(name).c_str());
}
