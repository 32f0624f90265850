// The application object as the program finds it at entry, and the shared
// records' value semantics.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "app/BrannochApp.h"

namespace {

// Reads the global object as it stands, so it holds only while nothing that ran earlier in the
// process has changed these fields. The checks go by kind: numbers, pointers, strings, lists, then
// controls and records.
TEST(AppState, ExistsBeforeEntryWithItsInitialValues) {
  // No entry function is called in this test; the framework must know the object already.
  EXPECT_EQ(AfxGetApp(), &theApp);

  // Fields of different integer types are widened to long long so that one loop can compare them,
  // and the name tells which one failed. Most expect 0; the first rows are the exceptions, such as
  // 256 for m_nMaxFiles.
  struct {
    const char* name;
    long long value;
    long long expected;
  } const numbers[] = {
      {"m_nMaxFiles", theApp.m_nMaxFiles, 256},
      {"m_nOutputMode", theApp.m_nOutputMode, 2},
      {"m_nOutputTab", theApp.m_nOutputTab, 1},
      {"m_dwRestartManagerSupportFlags", theApp.m_dwRestartManagerSupportFlags, 1},
      {"m_clrWatermarkText[0]", theApp.m_clrWatermarkText[0], 255},
      {"m_clrWatermarkText[1]", theApp.m_clrWatermarkText[1], 255},
      {"m_clrWatermarkText[2]", theApp.m_clrWatermarkText[2], 255},
      {"m_clrWatermarkTextLive[0]", theApp.m_clrWatermarkTextLive[0], 0},
      {"m_nCurrentView", theApp.m_nCurrentView, 0},
      {"m_bBusy", theApp.m_bBusy, 0},
      {"m_bAbortRequested", theApp.m_bAbortRequested, 0},
      {"m_bPreviewPlaying", theApp.m_bPreviewPlaying, 0},
      {"m_nStripZoom", theApp.m_nStripZoom, 0},
      {"m_nEngineArgc", theApp.m_nEngineArgc, 0},
      {"m_llVideoBitrate", theApp.m_llVideoBitrate, 0},
      {"m_nMessageTitle", theApp.m_nMessageTitle, 0},
      {"m_nAudioVolume", theApp.m_nAudioVolume, 0},
      {"m_bLoadFinished", theApp.m_bLoadFinished, 0},
      {"m_nRepaintCount", theApp.m_nRepaintCount, 0},
  };
  for (const auto& n : numbers) EXPECT_EQ(n.value, n.expected) << n.name;
  // Floating-point fields stay out of the table above, where the conversion to long long would cut
  // 0.5 down to 0 and hide a wrong value.
  EXPECT_EQ(theApp.m_dSaturation, 0.0);
  EXPECT_EQ(theApp.m_dPlacementWidth, 0.0);

  // Pointers to unrelated types, and a device context handle, all convert to const void*, so one
  // loop can test them.
  const void* pointers[] = {
      theApp.m_pMainWnd,     theApp.m_pWorkerThread, theApp.m_pLoadThread,   theApp.m_pMediaLoader,
      theApp.m_pAutoUpdater, theApp.m_pGifDlg,       theApp.m_pMetadataDlg,  theApp.m_pGifOptionDlg,
      theApp.m_pProgressDlg, theApp.m_pEditorDlg,    theApp.m_pTrimDlg,      theApp.m_pOverlayDlg,
      theApp.m_pPlayerDlg,   theApp.m_pFileList,     theApp.m_pEngineArgv,   theApp.m_pTracker,
      theApp.m_hGuideDC,     theApp.m_pPreviewOwner,
  };
  for (const void* p : pointers) EXPECT_EQ(p, nullptr);

  // Addresses, not copies, so the loop looks at the application's own strings.
  const CString* strings[] = {&theApp.m_strVersion,    &theApp.m_strEdition,     &theApp.m_strMessage,
                              &theApp.m_strPreviewFile, &theApp.m_strMarkFont,    &theApp.m_strOutputFolder,
                              &theApp.m_strGifLoop,     &theApp.m_strMetaEpisode, &theApp.m_strInfoDuration};
  for (const CString* s : strings) EXPECT_TRUE(s->IsEmpty());

  // Every list starts empty.
  const INT_PTR sizes[] = {
      theApp.m_arrSourceFiles.GetSize(),   theApp.m_arrDurations.GetSize(),      theApp.m_arrThumbnails.GetSize(),
      theApp.m_arrFileInfo.GetSize(),      theApp.m_arrNoMediaInfo.GetSize(),    theApp.m_arrGlobalSettings.GetSize(),
      theApp.m_arrFileSettings.GetSize(),  theApp.m_arrMergeParts.GetSize(),     theApp.m_arrMergePartNumbers.GetSize(),
      theApp.m_arrTrimOutputs.GetSize(),   theApp.m_arrJobStatus.GetSize(),      theApp.m_arrResultFiles.GetSize(),
      theApp.m_arrFileEffects.GetSize(),   theApp.m_arrEffectOrder.GetSize(),    theApp.m_arrEditedFiles.GetSize(),
      theApp.m_arrWatermarkFiles.GetSize(), theApp.m_arrEditLog.GetSize(),       theApp.m_arrTrimSegments.GetSize(),
      theApp.m_arrTempFiles.GetSize(),     theApp.m_arrTempFolders.GetSize(),
      static_cast<INT_PTR>(theApp.m_vecJobs.size()),
      static_cast<INT_PTR>(theApp.m_vecWatermarkPrepassArgs.size()),
      static_cast<INT_PTR>(theApp.m_vecWatermarkPrepassJobs.size()),
      static_cast<INT_PTR>(theApp.m_vecEffectPassArgs.size()),
      static_cast<INT_PTR>(theApp.m_vecEffectPassJobs.size()),
      static_cast<INT_PTR>(theApp.m_vecStripFrameFiles.size()),
      static_cast<INT_PTR>(theApp.m_vecGifImageFiles.size()),
  };
  // The message gives only the position in the table above, counted from 0: list 0 is
  // m_arrSourceFiles and list 20 is m_vecJobs, the first of the vectors.
  for (std::size_t i = 0; i < std::size(sizes); ++i) EXPECT_EQ(sizes[i], 0) << "list " << i;

  // The owned controls exist without windows; the images are empty.
  EXPECT_EQ(theApp.m_btnConvert.m_hWnd, nullptr);
  // An element well inside the array, to show that construction reached beyond the first control.
  EXPECT_EQ(theApp.m_picSpare[7].m_hWnd, nullptr);
  EXPECT_EQ(theApp.m_sldTrimSeek.GetPos(), 0);
  EXPECT_TRUE(theApp.m_matWatermarkImage.empty());
  // A null rectangle has all four sides at 0, which is stricter than an empty one.
  EXPECT_TRUE(theApp.m_rcPlacement.IsRectNull());
  EXPECT_TRUE(theApp.m_stOutputSettings.m_strFileName.IsEmpty());
  EXPECT_EQ(theApp.m_stOutputSettings.m_nMode, 0);
  EXPECT_EQ(theApp.m_stDefaultOutput.m_nFileSize, 0u);
}

// SetSize adds records without being given a value, so the fields must come out as zeros and empty
// strings, not as whatever the memory held. The fields tested are picked from all three kinds:
// integers, doubles and strings.
TEST(SharedRecords, AnArrayGrowsByZeroRecords) {
  CArray<AllEffectApplied, const AllEffectApplied&> effects;
  effects.SetSize(1);
  const AllEffectApplied& e = effects[0];
  const int ints[] = {e.m_nTextRed,        e.m_bCrop,          e.m_bFlipH,        e.m_nRotateCwAngle,
                      e.m_nRotateCcwAngle, e.m_bBlur,          e.m_nMarkBottom,   e.m_nCropRight,
                      e.m_nSavedCropBottom, e.m_bTextMark,     e.m_nSpare,        e.m_bOverlay};
  for (int v : ints) EXPECT_EQ(v, 0);
  const double doubles[] = {e.m_dBrightness, e.m_dContrast, e.m_dSaturation, e.m_dSaturationSet, e.m_dGamma};
  for (double v : doubles) EXPECT_EQ(v, 0.0);
  const CString* strings[] = {&e.m_strSourcePath, &e.m_strFontColour, &e.m_strCropHeight, &e.m_strMarkText,
                              &e.m_strOverlayRestore, &e.m_strCurrentFile};
  for (const CString* s : strings) EXPECT_TRUE(s->IsEmpty());

  CArray<CBrannochApp::ArrayTrim, const CBrannochApp::ArrayTrim&> trims;
  // Two records are made and the second is checked, so clearing only the first would not pass.
  trims.SetSize(2);
  EXPECT_EQ(trims[1].m_nStart, 0);
  EXPECT_EQ(trims[1].m_nEnd, 0);
  EXPECT_TRUE(trims[1].m_strPath.IsEmpty());
  // A local record with no initialiser; without a default of its own the integer would be
  // indeterminate.
  OrderEfect order;
  EXPECT_EQ(order.m_nApplied, 0);
}

// Covers the copy constructor, assignment between array elements, and assignment to an existing
// record. In the last two the source is changed afterwards, to show that the copy does not follow
// it.
TEST(SharedRecords, CopiesAreExactAndIndependent) {
  FileOutputSet job;
  // The value is 18446744073709551609. Passing it through a double would round it, so equality
  // shows that all 64 bits were copied.
  job.m_nFileSize = std::numeric_limits<std::uint64_t>::max() - 6;  // above any signed 64-bit value
  // About 29.97, with no exact binary form, so a copy that went through a float or a short text
  // would no longer compare equal.
  job.m_dFrameRate = 30000.0 / 1001.0;
  job.m_strSourcePath = L"/media/a.mp4";
  job.m_nVideoStream = -1;
  FileOutputSet copy(job);
  EXPECT_EQ(copy.m_nFileSize, job.m_nFileSize);
  EXPECT_EQ(copy.m_dFrameRate, job.m_dFrameRate);  // bit for bit
  EXPECT_EQ(copy.m_nVideoStream, -1);

  // Assignment between two elements of one array shares no string state.
  CArray<FileOutputSet, const FileOutputSet&> jobs;
  jobs.Add(job);
  // Growing keeps the first record and adds a default one as the target. It comes before the
  // assignment because growing may move the elements.
  jobs.SetSize(2);
  jobs[1] = jobs[0];
  // Changes the source both in place and by appending, giving "/Xedia/a.mp4.bak". If the two
  // strings shared a buffer, at least the in-place write would show in the copy.
  jobs[0].m_strSourcePath.SetAt(1, L'X');
  jobs[0].m_strSourcePath += L".bak";
  EXPECT_EQ(jobs[1].m_strSourcePath, CString(L"/media/a.mp4"));
  // The number beside the string must have come across too, still above the signed range.
  EXPECT_EQ(jobs[1].m_nFileSize, job.m_nFileSize);

  AdvancedSet set;
  set.m_strFileName = L"a.mp4";
  set.m_strDevice = L"iPhone";
  set.m_nMode = 1;
  set.m_nPresetTab = 1;
  AdvancedSet other;
  // The target already exists, so this runs the assignment operator, not the copy constructor.
  other = set;
  // Emptied only after the assignment; the target must still hold its own "iPhone".
  set.m_strDevice.Empty();
  EXPECT_EQ(other.m_strDevice, CString(L"iPhone"));
  EXPECT_EQ(other.m_nMode, 1);
  EXPECT_EQ(other.m_nPresetTab, 1);
}

}  // namespace
