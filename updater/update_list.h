// The update server's files, read in memory: the version list
// ("a.b.c.d <file>" per line), the signed list of sums
// ("a.b.c.d <sha256> <size> <file>" per line) and the checks made on them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv::update {

using Version = std::array<std::uint32_t, 4>;

// "a.b.c.d": the first four '.'-separated fields, each read from its leading
// digits; nullopt with fewer than four fields or a field without a digit.
std::optional<Version> ParseVersion(std::string_view text);
std::string FormatVersion(const Version& v);

// A name the server may give: 1 to 128 of [A-Za-z0-9._+-], not starting
// with '.' (so never "..", a hidden file or a path).
bool IsSafeName(std::string_view name);

struct Candidate {
  Version version{};
  std::string file;
};
struct ListChoice {
  std::optional<Candidate> major;  // highest with a > A
  std::optional<Candidate> minor;  // highest with a == A above the installed one
};
// Whole versions are compared; lines with an unsafe file name are skipped.
ListChoice ChooseUpdates(std::string_view list, const Version& installed);

struct SumsEntry {
  std::string sha256;  // 64 lower-case hex digits
  std::uint64_t size = 0;
};
// The line of the list of sums for exactly this version and file.
std::optional<SumsEntry> FindSums(std::string_view sums, const Version& version, std::string_view file);

// Ed25519 over the exact bytes; the key is 64 hex digits (32 bytes), the
// signature 64 raw bytes.
bool VerifySignature(std::string_view publicKeyHex, std::string_view message, std::string_view signature);

// Lower-case hex SHA-256 of the bytes of an open file from its start, and
// its size; nullopt when it cannot be read.
std::optional<std::pair<std::string, std::uint64_t>> HashFile(int fd);
std::string Sha256Hex(std::string_view data);

}  // namespace orv::update
