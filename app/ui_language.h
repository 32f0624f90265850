// The interface language of worker threads, from configure.ini beside the
// executable ([Settings] language: "Chinese" or "English").
#pragma once

#include "platform/core/win_types.h"

inline constexpr LANGID kLanguageChinesePrc = 2052;
inline constexpr LANGID kLanguageEnglishUs = 1033;

// The language a [Settings] language text selects; 0 for any other text
// (exact, case-sensitive comparison).
LANGID UiLanguageForText(const char* text);

// Sets the calling thread's interface language from configure.ini; leaves
// it unchanged when the file or key is missing or the text is another.
void SetUiLanguageFromConfig();
