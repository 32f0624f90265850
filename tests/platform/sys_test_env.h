// Scratch environment for the system-service tests: HOME and the XDG folders
// point into a fresh temporary folder, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace orv::test {

class SysTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // root_/rel
  std::string Path(const std::string& rel) const { return root_ + "/" + rel; }
  static void WriteText(const std::string& path, const std::string& text);
  static std::string ReadText(const std::string& path);
  static bool IsDir(const std::string& path);
  static bool IsLink(const std::string& path);

  std::string root_;

 private:
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};

// Runs the helper program with args; returns its exit code (-1 on failure).
int RunHelper(const std::vector<std::string>& args);

}  // namespace orv::test
