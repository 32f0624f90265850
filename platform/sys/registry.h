// The registry, held in a file store.
//
// Where it lives: the file named by SetRegistryStorePath, else by the
// environment variable ORVANDEL_REGISTRY, else $XDG_CONFIG_HOME/orvandel/registry
// (else $HOME/.config/orvandel/registry). HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER,
// HKEY_CLASSES_ROOT and HKEY_USERS are top sections of the same file. The
// product key HKEY_LOCAL_MACHINE\SOFTWARE\Kestrowyn\Pellavine is written by
// tools/orv-register (build or installation), CWinApp::SetRegistryKey's keys
// go to HKEY_CURRENT_USER\Software\<company>\<application>.
//
// File format (text, UTF-8, one line each):
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Kestrowyn\Pellavine]   a key
//   Version=sz:1.0.0.0                                 a value of that key
//   Count=dword:0000000a                               (hex)
//   @=sz:text                                          the key's default value
//   Blob=hex(3):0a0b                                   any other type: type number, bytes
// Types written by name: sz, expand_sz, multi_sz, dword, qword. In names and
// texts the bytes below 0x20, 0x7F, '%' and (in names) "=[];#@" are written
// %XX. Lines starting with ';' or '#' are comments.
//
// Every change locks the store (flock on <store>.lock), reads it again, and
// replaces it through a temporary file and a rename, so processes sharing the
// store never lose each other's changes and readers never see half a file.
// Readers reload when the file changed.
//
// Access: opening with KEY_READ (or any mask without write rights) works on a
// store the user cannot write; asking for write rights there fails with
// ERROR_ACCESS_DENIED, as for a user without write access on Windows. A key
// opened for reading refuses changes (ERROR_ACCESS_DENIED).
//
// Key and value names ignore ASCII case. With the W functions REG_SZ data is
// wchar_t text (4 bytes per character here) with its terminator, with the A
// functions UTF-8 with its terminator. Results are LSTATUS codes (the
// functions do not set GetLastError, as in Win32).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/win_types.h"

struct HKEY__;
typedef HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef LONG LSTATUS;
typedef DWORD REGSAM;
typedef BYTE* LPBYTE;

#define ORV_PREDEFINED_HKEY(v) (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(v))))
#define HKEY_CLASSES_ROOT ORV_PREDEFINED_HKEY(0x80000000u)
#define HKEY_CURRENT_USER ORV_PREDEFINED_HKEY(0x80000001u)
#define HKEY_LOCAL_MACHINE ORV_PREDEFINED_HKEY(0x80000002u)
#define HKEY_USERS ORV_PREDEFINED_HKEY(0x80000003u)

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_EXECUTE = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// ERROR_FILE_NOT_FOUND when the key does not exist.
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
// Creates the key and its missing parents; className and security are ignored.
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR className, DWORD options, REGSAM access,
                        LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR className, DWORD options, REGSAM access,
                        LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
// ERROR_FILE_NOT_FOUND for a missing value, ERROR_MORE_DATA (with *dataSize
// set to the size needed) when the buffer is short; data null asks the size.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize);
LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize);
LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);
LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR name);
LSTATUS RegDeleteValueA(HKEY key, LPCSTR name);
// Only a key without sub keys (else ERROR_ACCESS_DENIED, as in Win32).
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
// Sub keys in name order (ASCII case ignored); ERROR_NO_MORE_ITEMS past the end.
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD reserved, LPWSTR className,
                      LPDWORD classChars, PFILETIME lastWrite);
// Values in the order they were first set.
LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD reserved, LPDWORD type,
                      LPBYTE data, LPDWORD dataSize);
LSTATUS RegCloseKey(HKEY key);

inline LSTATUS RegOpenKeyEx(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result) {
  return RegOpenKeyExW(key, subKey, options, access, result);
}
inline LSTATUS RegCreateKeyEx(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR className, DWORD options,
                              REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition) {
  return RegCreateKeyExW(key, subKey, reserved, className, options, access, security, result, disposition);
}
inline LSTATUS RegQueryValueEx(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                               LPDWORD dataSize) {
  return RegQueryValueExW(key, name, reserved, type, data, dataSize);
}
inline LSTATUS RegSetValueEx(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data,
                             DWORD dataSize) {
  return RegSetValueExW(key, name, reserved, type, data, dataSize);
}
inline LSTATUS RegDeleteValue(HKEY key, LPCWSTR name) { return RegDeleteValueW(key, name); }
inline LSTATUS RegDeleteKey(HKEY key, LPCWSTR subKey) { return RegDeleteKeyW(key, subKey); }
inline LSTATUS RegEnumKeyEx(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD reserved,
                            LPWSTR className, LPDWORD classChars, PFILETIME lastWrite) {
  return RegEnumKeyExW(key, index, name, nameChars, reserved, className, classChars, lastWrite);
}
inline LSTATUS RegEnumValue(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD reserved, LPDWORD type,
                            LPBYTE data, LPDWORD dataSize) {
  return RegEnumValueW(key, index, name, nameChars, reserved, type, data, dataSize);
}

namespace orv::platform {

// The store file in use ("" when there is no home folder to put it in).
std::string RegistryStorePath();
// Overrides the store file (tests); "" goes back to ORVANDEL_REGISTRY or the default.
void SetRegistryStorePath(const std::string& path);
// Makes the store behave as one the user cannot write (tests: the process
// runs as root, which can write anything).
void SetRegistryReadOnly(bool readOnly);

// Conveniences over the functions above (read-only open for reads).
std::optional<std::wstring> RegistryReadString(HKEY root, std::wstring_view subKey, std::wstring_view name);
std::optional<DWORD> RegistryReadDword(HKEY root, std::wstring_view subKey, std::wstring_view name);
LSTATUS RegistryWriteString(HKEY root, std::wstring_view subKey, std::wstring_view name, std::wstring_view value);
LSTATUS RegistryWriteDword(HKEY root, std::wstring_view subKey, std::wstring_view name, DWORD value);

}  // namespace orv::platform
