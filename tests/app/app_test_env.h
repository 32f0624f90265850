// A scratch environment for the application tests: HOME, the XDG folders
// and the registry store point into a fresh temporary folder (so the
// single-instance lock and the product key are the test's own).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace orv::test {

class ScratchEnv {
 public:
  ScratchEnv();
  ~ScratchEnv();
  ScratchEnv(const ScratchEnv&) = delete;
  ScratchEnv& operator=(const ScratchEnv&) = delete;

  std::string Path(const std::string& rel) const { return root_ + "/" + rel; }
  const std::string& root() const { return root_; }
  static void WriteText(const std::string& path, const std::string& text);

 private:
  std::string root_;
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};

// Writes the product key (install folder under the scratch root).
void RegisterTestProduct(const ScratchEnv& env, const std::string& version, const std::string& edition);

// Runs a program with args and waits at most timeoutMs; returns its exit
// code, or -1 when it could not start, -2 when it had to be killed.
int RunProgram(const std::string& program, const std::vector<std::string>& args, int timeoutMs);

}  // namespace orv::test
