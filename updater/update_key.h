// Which key signs the updates this program accepts.
//
// A release build is given the release key's public half at configure time
// (ORV_UPDATE_PUBLIC_KEY, built in) or as a file installed read-only into the
// install folder ("update-key.pub", from ORV_UPDATE_PUBLIC_KEY_FILE). The
// product key's "UpdatePublicKey" serves a build that has neither (a test
// server). A build with no key checks nothing and says so.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orv::update {

inline constexpr char kKeyFileName[] = "update-key.pub";

// The key built in at configure time, "" when none was given.
std::string_view BuiltInPublicKey();

// True for a key whose private half is published (RFC 8032 and RFC 8410
// examples); hex case is ignored.
bool IsPublishedTestKey(std::string_view hex);

struct KeyChoice {
  std::string key;      // 64 lower-case hex digits, "" when none is trusted
  std::string refused;  // why a given key was not taken ("" when none was refused)
};

// The built-in key first, then the install folder's key file, then the
// setting: the first one given is the one used, and a published or malformed
// key is refused rather than passed over.
KeyChoice ChooseUpdateKey(std::string_view builtIn, const std::optional<std::string>& keyFile,
                          const std::optional<std::string>& setting);

}  // namespace orv::update
