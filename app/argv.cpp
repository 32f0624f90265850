#include "app/argv.h"

#include <cstring>
#include <string>

#include "app/BrannochApp.h"

namespace {

// Where a watermark pre-pass job's list holds its output file.
constexpr std::size_t kPrepassOutputElement = 14;

char* CopyUtf8(const CString& text) {
  const std::string utf8 = text.ToUtf8();
  char* out = new char[utf8.size() + 1];
  std::memcpy(out, utf8.c_str(), utf8.size() + 1);
  return out;
}

}  // namespace

char** MakeEngineArgv(EngineArgList list) {
  CBrannochApp& app = App();
  FreeEngineArgv();  // a second call would otherwise leak the first vector
  int argc = static_cast<int>(list.size());
  if (app.m_bPrepassArgv == 1 && argc > 0) --argc;
  char** argv = new char*[static_cast<std::size_t>(argc) + 1];

  // The pre-pass output that replaces the first input, when there is one.
  const CString* prepassOutput = nullptr;
  if (app.m_bUsePrepassOutput == 1 && app.m_nPrepassIndex >= 0 &&
      static_cast<std::size_t>(app.m_nPrepassIndex) < app.m_vecWatermarkPrepassJobs.size()) {
    const EngineArgList& prepass = app.m_vecWatermarkPrepassJobs[static_cast<std::size_t>(app.m_nPrepassIndex)];
    if (prepass.size() > kPrepassOutputElement) prepassOutput = &prepass[kPrepassOutputElement];
  }
  bool armed = false;
  bool substituted = false;
  for (int i = 0; i < argc; ++i) {
    const CString& element = list[static_cast<std::size_t>(i)];
    if (armed) {
      armed = false;
      argv[i] = CopyUtf8(prepassOutput ? *prepassOutput : element);
      continue;
    }
    if (element == L"Select") {
      argv[i] = CopyUtf8(app.m_strSelectInput);
      continue;
    }
    if (app.m_bUsePrepassOutput == 1 && !substituted && element == L"-i") {
      substituted = true;
      armed = true;
    }
    argv[i] = CopyUtf8(element);
  }
  argv[argc] = nullptr;
  app.m_nEngineArgc = argc;
  app.m_pEngineArgv = argv;
  return argv;
}

void FreeEngineArgv() {
  CBrannochApp& app = App();
  if (!app.m_pEngineArgv) return;
  for (int i = 0; i < app.m_nEngineArgc; ++i) delete[] app.m_pEngineArgv[i];
  delete[] app.m_pEngineArgv;
  // A dangling pointer would be freed twice by a second call.
  app.m_pEngineArgv = nullptr;
}
