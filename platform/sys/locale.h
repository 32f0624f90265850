// Interface language identifiers (LANGID) and the per-thread UI language.
#pragma once

#include "platform/core/win_types.h"

inline constexpr WORD LANG_NEUTRAL = 0x00;
inline constexpr WORD LANG_CHINESE = 0x04;
inline constexpr WORD LANG_GERMAN = 0x07;
inline constexpr WORD LANG_ENGLISH = 0x09;
inline constexpr WORD LANG_SPANISH = 0x0a;
inline constexpr WORD LANG_FRENCH = 0x0c;
inline constexpr WORD LANG_ITALIAN = 0x10;
inline constexpr WORD LANG_JAPANESE = 0x11;
inline constexpr WORD LANG_KOREAN = 0x12;
inline constexpr WORD LANG_PORTUGUESE = 0x16;
inline constexpr WORD LANG_RUSSIAN = 0x19;

inline constexpr WORD SUBLANG_NEUTRAL = 0x00;
inline constexpr WORD SUBLANG_DEFAULT = 0x01;
inline constexpr WORD SUBLANG_SYS_DEFAULT = 0x02;
inline constexpr WORD SUBLANG_ENGLISH_US = 0x01;
inline constexpr WORD SUBLANG_ENGLISH_UK = 0x02;
inline constexpr WORD SUBLANG_CHINESE_TRADITIONAL = 0x01;  // Taiwan
inline constexpr WORD SUBLANG_CHINESE_SIMPLIFIED = 0x02;   // PRC
inline constexpr WORD SUBLANG_CHINESE_HONGKONG = 0x03;
inline constexpr WORD SUBLANG_CHINESE_SINGAPORE = 0x04;

inline constexpr LANGID MAKELANGID(WORD primary, WORD sub) {
  return static_cast<LANGID>((sub << 10) | primary);
}
inline constexpr WORD PRIMARYLANGID(LANGID id) { return static_cast<WORD>(id & 0x3ff); }
inline constexpr WORD SUBLANGID(LANGID id) { return static_cast<WORD>(id >> 10); }

// Sets the calling thread's interface language (used by later resource
// loads on that thread). 0 sets it back to the user default. Returns the
// language now in effect.
LANGID SetThreadUILanguage(LANGID lang);
// The thread's language, or the user default when none was set.
LANGID GetThreadUILanguage();
// From the environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG): zh_CN -> 0x0804,
// zh_TW -> 0x0404, en_GB -> 0x0809..., English (US) 0x0409 when unset or "C".
LANGID GetUserDefaultUILanguage();
LANGID GetSystemDefaultUILanguage();
LANGID GetUserDefaultLangID();
LANGID GetSystemDefaultLangID();
