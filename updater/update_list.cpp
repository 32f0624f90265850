/*
 * Parses the server's lists and does the cryptographic checks, keeping no state between calls.
 * ChooseUpdates picks candidates from the version list, and FindSums then looks up the digest and
 * size for one exact version and file. FindSums does not check any signature itself;
 * VerifySignature is a separate call over the raw bytes. HashFile gives a digest in the same
 * lower-case form as FindSums, so the two can be compared as strings.
 */
#include "updater/update_list.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <vector>

namespace orv::update {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Calls fn for each line without its LF or CRLF. "a\r\nb\n" gives "a" and "b": a final newline
// adds no empty line, but blank lines in between are passed on.
template <typename Fn>
void ForEachLine(std::string_view text, Fn fn) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    fn(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

bool Less(const Version& a, const Version& b) { return a < b; }

// Empty input succeeds with no bytes, and a bad digit can leave out partly filled, so callers
// check both the length and the result.
bool ParseHex(std::string_view hex, std::vector<unsigned char>& out) {
  if (hex.size() % 2 != 0) return false;
  out.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    auto digit = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<unsigned char>(hi * 16 + lo));
  }
  return true;
}

std::string Hex(const unsigned char* data, unsigned n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (unsigned i = 0; i < n; ++i) {
    s += digits[data[i] >> 4];
    s += digits[data[i] & 15];
  }
  return s;
}

struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

}  // namespace

std::optional<Version> ParseVersion(std::string_view text) {
  Version v{};
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      const std::size_t dot = text.find('.');
      if (dot == std::string_view::npos) return std::nullopt;
      text.remove_prefix(dot + 1);
    }
    std::size_t n = 0;
    std::uint64_t value = 0;
    // Nine digits at most keep the value at 999999999 or below, which fits the 32-bit field.
    while (n < text.size() && std::isdigit(static_cast<unsigned char>(text[n])) && n < 9) {
      value = value * 10 + static_cast<unsigned>(text[n] - '0');
      ++n;
    }
    if (n == 0) return std::nullopt;
    v[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(value);
  }
  return v;
}

std::string FormatVersion(const Version& v) {
  return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
}

bool IsSafeName(std::string_view name) {
  if (name.empty() || name.size() > 128 || name.front() == '.') return false;
  for (char c : name) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '+' || c == '-')) return false;
  }
  return true;
}

ListChoice ChooseUpdates(std::string_view list, const Version& installed) {
  ListChoice choice;
  ForEachLine(list, [&](std::string_view line) {
    const auto v = ParseVersion(line);
    if (!v) return;
    // The name follows the version as written back plus one separator.
    const std::size_t skip = FormatVersion(*v).size() + 1;
    if (line.size() <= skip) return;
    const std::string_view file = Trim(line.substr(skip));
    if (!IsSafeName(file)) return;
    if ((*v)[0] > installed[0]) {
      if (!choice.major || Less(choice.major->version, *v)) choice.major = Candidate{*v, std::string(file)};
    } else if ((*v)[0] == installed[0] && Less(installed, *v)) {
      if (!choice.minor || Less(choice.minor->version, *v)) choice.minor = Candidate{*v, std::string(file)};
    }
  });
  return choice;
}

std::optional<SumsEntry> FindSums(std::string_view sums, const Version& version, std::string_view file) {
  std::optional<SumsEntry> found;
  ForEachLine(sums, [&](std::string_view line) {
    // The first matching line wins; the remaining lines are still visited but ignored.
    if (found) return;
    std::vector<std::string_view> fields;
    line = Trim(line);
    while (!line.empty()) {
      std::size_t end = 0;
      while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
      fields.push_back(line.substr(0, end));
      line = Trim(line.substr(end));
    }
    if (fields.size() != 4) return;
    const auto v = ParseVersion(fields[0]);
    if (!v || *v != version || FormatVersion(*v) != fields[0] || fields[3] != file) return;
    std::vector<unsigned char> digest;
    if (fields[1].size() != 64 || !ParseHex(fields[1], digest)) return;
    std::uint64_t size = 0;
    // Fifteen digits cannot overflow the 64-bit sum below.
    if (fields[2].empty() || fields[2].size() > 15) return;
    for (char c : fields[2]) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return;
      size = size * 10 + static_cast<unsigned>(c - '0');
    }
    // Encoding the bytes again turns upper-case input into lower case. The 64-digit check above
    // guarantees the 32 bytes read here.
    found = SumsEntry{Hex(digest.data(), 32), size};
  });
  return found;
}

bool VerifySignature(std::string_view publicKeyHex, std::string_view message, std::string_view signature) {
  std::vector<unsigned char> key;
  if (!ParseHex(publicKeyHex, key) || key.size() != 32 || signature.size() != 64) return false;
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!pkey || !ctx) return false;
  // No digest is named because Ed25519 does its own hashing; the message must then be verified in
  // a single call.
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  // Only 1 means a match. Failures can be 0 or negative, and a negative value would pass as true
  // without the comparison.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

std::string Sha256Hex(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_Digest(data.data(), data.size(), md, &n, EVP_sha256(), nullptr);
  return Hex(md, n);
}

std::optional<std::pair<std::string, std::uint64_t>> HashFile(int fd) {
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  std::vector<char> chunk(1 << 16);
  std::uint64_t total = 0;
  for (;;) {
    // pread takes its own offset, so hashing starts at byte 0 wherever the descriptor stands and
    // leaves its position unchanged. Short reads are fine, since total advances by what was
    // actually read.
    const ssize_t got = ::pread(fd, chunk.data(), chunk.size(), static_cast<off_t>(total));
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    EVP_DigestUpdate(ctx.get(), chunk.data(), static_cast<std::size_t>(got));
    total += static_cast<std::uint64_t>(got);
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  if (EVP_DigestFinal_ex(ctx.get(), md, &n) != 1) return std::nullopt;
  return std::make_pair(Hex(md, n), total);
}

}  // namespace orv::update
