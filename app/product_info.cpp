/*
 * Fetches the product's version and edition from the registry into the application object, opening
 * the key anew for each value and reading again with a larger buffer when a text is long.
 */
#include "app/product_info.h"

#include <cwchar>
#include <vector>

#include "app/BrannochApp.h"
#include "platform/sys/registry.h"

namespace {

constexpr DWORD kBufferChars = 1024;

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

}  // namespace

void ReadProductString(const wchar_t* valueName, CString& target) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProductKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  WCHAR buffer[kBufferChars] = {};
  DWORD type = REG_NONE;
  DWORD size = sizeof(buffer);
  LSTATUS rc = RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
  // A value over 2048 bytes fails the first read, which still reports its type and size. For 3000
  // bytes, whole gets 1501 characters, so copying 1023 stays inside it.
  if (rc == ERROR_MORE_DATA && IsText(type)) {
    // Only what fits in the buffer is kept.
    std::vector<WCHAR> whole(size / sizeof(WCHAR) + 1, L'\0');
    DWORD wholeSize = static_cast<DWORD>(whole.size() * sizeof(WCHAR));
    if (RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<LPBYTE>(whole.data()), &wholeSize) ==
        ERROR_SUCCESS)
      std::wmemcpy(buffer, whole.data(), kBufferChars - 1);
  } else if (rc != ERROR_SUCCESS || !IsText(type)) {
    // A number or binary value may already have filled the buffer; this keeps its bytes out of
    // target.
    buffer[0] = L'\0';
  }
  // The stored text need not end with a terminator.
  buffer[kBufferChars - 1] = L'\0';
  target = CString(buffer, static_cast<int>(std::wcslen(buffer)));
  RegCloseKey(key);
}

void CBrannochApp::ReadProductInfo() {
  ReadProductString(L"Version", m_strVersion);
  ReadProductString(L"Edition", m_strEdition);
}
