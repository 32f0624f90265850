/*
 * Picks the one key that updates are checked against. Each candidate text is normalised, then
 * tested for form and against the table of published keys. The result holds either a key or a
 * reason for refusal, or neither when no source gave one.
 */
#include "updater/update_key.h"

#include <algorithm>
#include <array>

namespace orv::update {

namespace {

constexpr std::array kPublished = {
#include "updater/published_test_keys.inc"
};

std::string Normalised(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  std::string out(text);
  // Only A to F are folded: "AB" becomes "ab", while "G" stays and later fails IsHexKey.
  for (char& c : out)
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool IsHexKey(const std::string& key) {
  return key.size() == 64 && std::all_of(key.begin(), key.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace

bool IsPublishedTestKey(std::string_view hex) {
  const std::string key = Normalised(hex);
  return std::find(kPublished.begin(), kPublished.end(), key) != kPublished.end();
}

KeyChoice ChooseUpdateKey(std::string_view builtIn, const std::optional<std::string>& keyFile,
                          const std::optional<std::string>& setting) {
  struct Source {
    std::optional<std::string> text;
    const char* name;
  };
  const Source sources[] = {{builtIn.empty() ? std::nullopt : std::optional<std::string>(std::string(builtIn)),
                             "built-in update key"},
                            {keyFile, "update key file"},
                            {setting, "UpdatePublicKey setting"}};
  // The first non-blank source decides. A bad one returns at once, so a malformed key file is
  // never covered up by a good setting.
  for (const Source& s : sources) {
    if (!s.text) continue;
    const std::string key = Normalised(*s.text);
    // Blank text counts as not given, so a key file holding only a newline falls through to the
    // setting.
    if (key.empty()) continue;
    if (!IsHexKey(key)) return {{}, std::string("the ") + s.name + " is not an Ed25519 public key"};
    if (IsPublishedTestKey(key)) return {{}, std::string("the ") + s.name + " is a published test key"};
    return {key, {}};
  }
  return {};
}

}  // namespace orv::update
