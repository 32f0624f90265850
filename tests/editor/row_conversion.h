// What Convert runs for a file row in the editor's tests: the file's picture
// watermark pre-pass first when it has one, then the front end's conversion
// of its edited file, each list run with the argument vector's "Select" and
// pre-pass substitutions.
#pragma once

#include <gtest/gtest.h>

#include "app/BrannochApp.h"
#include "app/argv.h"
#include "editor/job_tab.h"
#include "engine/ffmpeg.h"

namespace orv::test {

// One engine list as the conversion runs it; the engine's result.
inline int RunAsConversion(const EngineArgList& list) {
  char** argv = MakeEngineArgv(list);
  TranscodeJob job;
  job.mode = TRANSCODE_MODE_SILENT;
  const int result = ffmpeg_main(&job, theApp.m_nEngineArgc, argv);
  FreeEngineArgv();
  return result;
}

// The conversion of the row of `source` (output options as they stand):
// its output path, empty when a run failed.
inline CString ConvertRow(const CString& source) {
  CBrannochApp& app = theApp;
  CString edited = source;
  for (INT_PTR i = 0; i < app.m_arrEditedFiles.GetSize(); ++i)
    if (app.m_arrEditedFiles[i].m_strSourcePath == source) edited = app.m_arrEditedFiles[i].m_strEditedPath;
  // As the main window's Convert finds it: through the first record whose
  // edit input is the file converted, its source the mark's.
  CString recordSource;
  for (INT_PTR i = 0; i < app.m_arrFileEffects.GetSize() && recordSource.IsEmpty(); ++i)
    if (app.m_arrFileEffects[i].m_strEditInput == edited) recordSource = app.m_arrFileEffects[i].m_strSourcePath;
  int prepass = -1;
  for (INT_PTR i = 0; i < app.m_arrWatermarkFiles.GetSize() && prepass < 0; ++i)
    if (app.m_arrWatermarkFiles[i].m_strSourcePath == recordSource && !recordSource.IsEmpty() &&
        !app.m_arrWatermarkFiles[i].m_strImagePath.IsEmpty())
      prepass = static_cast<int>(i);
  if (prepass >= 0) {
    EXPECT_LT(static_cast<std::size_t>(prepass), app.m_vecWatermarkPrepassJobs.size());
    if (static_cast<std::size_t>(prepass) >= app.m_vecWatermarkPrepassJobs.size()) return {};
    app.m_strSelectInput = edited;
    app.m_nPrepassIndex = prepass;
    app.m_bPrepassArgv = 1;
    const int pre = RunAsConversion(app.m_vecWatermarkPrepassJobs[static_cast<std::size_t>(prepass)]);
    app.m_bPrepassArgv = 0;
    EXPECT_EQ(pre, 0);
    if (pre != 0) return {};
    app.m_bUsePrepassOutput = 1;
  }
  app.m_strPreviewFile = edited;
  app.m_bTrimSaveJob = 0;  // as the main window's Convert starts
  const EngineArgList list = orv::editor::BuildEditJob(app);
  const int result = list.empty() ? -1 : RunAsConversion(list);
  app.m_bUsePrepassOutput = 0;
  EXPECT_EQ(result, 0) << (list.empty() ? std::string() : list.back().ToUtf8());
  return result == 0 ? list.back() : CString();
}

}  // namespace orv::test
