// UTF-8 and wide-character conversions. The narrow code page of this layer is
// UTF-8 (CP_ACP, CP_OEMCP and CP_THREAD_ACP all mean CP_UTF8), and wchar_t
// holds UTF-32.
//
// The conversions are lossless for file names: a byte that is not part of
// valid UTF-8 becomes the lone code point U+DC00 + byte, and such a code point
// turns back into that byte. So a native file name that is not valid UTF-8
// survives a trip through the W functions. MB_ERR_INVALID_CHARS and
// WC_ERR_INVALID_CHARS make invalid input fail instead
// (ERROR_NO_UNICODE_TRANSLATION). Any other lone surrogate, or a value above
// U+10FFFF, is written as U+FFFD.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/win_types.h"

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_OEMCP = 1;
inline constexpr UINT CP_MACCP = 2;
inline constexpr UINT CP_THREAD_ACP = 3;
inline constexpr UINT CP_UTF8 = 65001;

inline constexpr DWORD MB_PRECOMPOSED = 0x00000001;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
inline constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;
inline constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;

// Win32 semantics: a length of -1 means null-terminated (the terminator is
// converted and counted); an output size of 0 returns the size needed. 0 on
// failure with GetLastError() ERROR_INVALID_PARAMETER (unknown code page, null
// source, zero source length), ERROR_INSUFFICIENT_BUFFER or
// ERROR_NO_UNICODE_TRANSLATION. For CP_UTF8, defaultChar and usedDefault must
// be null, as in Win32; for the other code pages *usedDefault is set FALSE.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH src, int srcLen, LPWSTR dst, int dstLen);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH src, int srcLen, LPSTR dst, int dstLen,
                        LPCCH defaultChar, LPBOOL usedDefault);

namespace orv::platform {

std::string to_utf8(std::wstring_view text);
std::wstring from_utf8(std::string_view text);

// Strict forms: false (and out unspecified) when the input is not valid.
bool to_utf8_strict(std::wstring_view text, std::string& out);
bool from_utf8_strict(std::string_view text, std::wstring& out);

// The longest start of text whose UTF-8 form has at most maxBytes bytes
// (whole characters only): a file name kept within the 255 bytes Linux
// allows.
std::wstring cut_to_utf8_bytes(std::wstring_view text, std::size_t maxBytes);

// A string argument that may be null, as UTF-8 ("" for null), and the pointer
// to hand on for it (null stays null).
inline std::string utf8_arg(LPCWSTR text) { return text ? to_utf8(text) : std::string(); }
inline const char* utf8_arg_ptr(LPCWSTR text, const std::string& utf8) { return text ? utf8.c_str() : nullptr; }

}  // namespace orv::platform
