// Shared fixture of the job-form tests: a scratch environment (home, data and
// registry in a temporary folder, the product key's install folder), a reset
// application state, the front-end pass every feature runs, engine runs of
// the built lists, and readers for GIF files and decoded sound.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/BrannochApp.h"
#include "app/frontend.h"
#include "tools/testmedia/testmedia.h"

namespace jobs_test {

CString W(const std::string& utf8);
std::string N(const CString& wide);
std::vector<std::string> Narrow(const EngineArgList& list);

class JobsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  // A file in the suite's media folder.
  static std::string Media(const std::string& name);
  // Writes a clip (small_clip defaults, then `edit`) once per suite.
  static std::string Clip(const std::string& name, double seconds,
                          const std::function<void(testmedia::MediaSpec&)>& edit = {});
  static std::string VideosFolder();
  static std::string InstallFolder();
  static std::string OutputFolder();

  // The front-end pass of one source: clear, init, set source, prepare, add,
  // then build with the flags the caller set beforehand. Returns the queue.
  std::vector<EngineArgList> BuildFor(const std::string& source);
  // Runs a list through the engine; the engine's result.
  static int Run(const EngineArgList& list);

  CBrannochFrontEnd dlg_;

 private:
  static testmedia::TempDir* root_;
};

// A hidden window whose WM_JOB_FINISHED finishes the job runner's job.
HWND MakeJobOwner();
// Serves the thread's messages until `done` holds (false after the ceiling).
bool ServeUntil(const std::function<bool()>& done, DWORD ceilingMs = 60000);

// Duration of the first stream of a kind, from its packets (seconds).
double StreamSeconds(const std::string& path, AVMediaType type);

struct GifInfo {
  int width = 0;
  int height = 0;
  int frames = 0;
  int loop = -1;            // -1: no loop extension
  std::vector<int> delays;  // centiseconds, per frame
};
bool ReadGif(const std::string& path, GifInfo* info);

// The first audio stream decoded to mono float samples.
bool DecodeAudio(const std::string& path, std::vector<float>* samples, int* rate);
double Rms(const std::vector<float>& samples);
// Amplitude of the tone at hz (Goertzel over the whole signal).
double ToneAmplitude(const std::vector<float>& samples, int rate, double hz);

}  // namespace jobs_test
