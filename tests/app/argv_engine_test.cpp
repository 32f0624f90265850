// The engine's argc/argv for one list: UTF-8 bytes for any path, the
// "Select" and pre-pass substitutions, and freeing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/BrannochApp.h"
#include "app/argv.h"

// Readable failure messages.
inline void PrintTo(const CString& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }

namespace {

std::vector<std::string> Strings(char** argv, int argc) {
  std::vector<std::string> out;
  for (int i = 0; i < argc; ++i) out.emplace_back(argv[i]);
  return out;
}

class ArgvEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CBrannochApp& app = theApp;
    app.m_bPrepassArgv = 0;
    app.m_bUsePrepassOutput = 0;
    app.m_nPrepassIndex = 0;
    app.m_strSelectInput.Empty();
    app.m_vecWatermarkPrepassJobs.clear();
  }
  void TearDown() override { FreeEngineArgv(); }
};

TEST_F(ArgvEngineTest, Utf8ForEveryCharacter) {
  const CString cyrillic = CString::FromUtf8("/видео/клип.mp4");
  const CString chinese = CString::FromUtf8("/视频/片段 1.mkv");
  char** argv = MakeEngineArgv({L"1.exe", L"-i", cyrillic, L"-y", chinese});
  EXPECT_EQ(argv, theApp.m_pEngineArgv);
  ASSERT_EQ(theApp.m_nEngineArgc, 5);
  EXPECT_EQ(Strings(argv, 5), (std::vector<std::string>{"1.exe", "-i", "/видео/клип.mp4", "-y", "/视频/片段 1.mkv"}));
  EXPECT_EQ(std::string(argv[4]).size(), 1 + 6 + 1 + 6 + 6);  // three bytes for each Chinese character
  EXPECT_EQ(argv[5], nullptr);
  FreeEngineArgv();
  EXPECT_EQ(theApp.m_pEngineArgv, nullptr);
  FreeEngineArgv();  // a second call frees nothing
}

TEST_F(ArgvEngineTest, ASecondVectorReplacesTheFirst) {
  MakeEngineArgv({L"1.exe", L"-i", L"/first.mp4"});
  // Without a FreeEngineArgv in between: the first vector is freed, not
  // leaked (the sanitizer build's leak check sees it).
  char** argv = MakeEngineArgv({L"1.exe", L"-i", L"/second.mp4", L"-y", L"/o.mp4"});
  EXPECT_EQ(argv, theApp.m_pEngineArgv);
  EXPECT_EQ(Strings(argv, theApp.m_nEngineArgc),
            (std::vector<std::string>{"1.exe", "-i", "/second.mp4", "-y", "/o.mp4"}));
}

TEST_F(ArgvEngineTest, SelectAndPrepassSubstitutions) {
  CBrannochApp& app = theApp;
  EngineArgList prepass;
  for (int i = 0; i < 15; ++i) prepass.push_back(L"p" + CString(std::to_wstring(i)));
  prepass.push_back(L"/listed/source.mp4");
  app.m_vecWatermarkPrepassJobs = {{L"1.exe", L"short"}, prepass};
  app.m_nPrepassIndex = 1;
  app.m_strSelectInput = CString::FromUtf8("/edited/é.mp4");

  // A pre-pass list: its trailing source path is not passed; "Select" is the input.
  app.m_bPrepassArgv = 1;
  char** argv = MakeEngineArgv({L"1.exe", L"-i", L"Select", L"-y", L"/out.mp4", L"/listed/source.mp4"});
  EXPECT_EQ(Strings(argv, app.m_nEngineArgc),
            (std::vector<std::string>{"1.exe", "-i", "/edited/é.mp4", "-y", "/out.mp4"}));
  FreeEngineArgv();

  // The main list after a pre-pass: only its first input becomes the pre-pass output.
  app.m_bPrepassArgv = 0;
  app.m_bUsePrepassOutput = 1;
  argv = MakeEngineArgv({L"1.exe", L"-i", L"/in.mp4", L"-i", L"/second.png", L"-y", L"/o.mp4"});
  EXPECT_EQ(Strings(argv, app.m_nEngineArgc),
            (std::vector<std::string>{"1.exe", "-i", "p14", "-i", "/second.png", "-y", "/o.mp4"}));
  FreeEngineArgv();

  // A pre-pass list without an element 14 leaves the input as it is.
  app.m_nPrepassIndex = 0;
  argv = MakeEngineArgv({L"1.exe", L"-i", L"/in.mp4"});
  EXPECT_EQ(Strings(argv, app.m_nEngineArgc), (std::vector<std::string>{"1.exe", "-i", "/in.mp4"}));
}

}  // namespace
