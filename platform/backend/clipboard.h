// The desktop clipboard's text (what CF_UNICODETEXT carries), through the
// backend: the CLIPBOARD selection on X11, a store of the process headless.
// Edits copy, cut and paste with it.
#pragma once

#include <optional>
#include <string>

namespace orv::platform {

bool SetClipboardText(const std::wstring& text);
// The clipboard's text; nullopt when it holds none (or its owner did not
// answer in time).
std::optional<std::wstring> GetClipboardText();

}  // namespace orv::platform
