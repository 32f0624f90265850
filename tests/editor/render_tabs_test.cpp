// The editor's Subtitle and Audio tabs, driven as a user through the editor
// window: the refusals, Browse, the style and volume controls, Apply through
// the job runner with its progress window, Cancel with the stop question,
// Reset; the outputs are checked by decoding them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "app/job_runner.h"
#include "controls/CDropButton.h"
#include "editor/AudioVolume.h"
#include "editor/Editor.h"
#include "editor/Subtile.h"
#include "editor/tab_common.h"
#include "platform/comdlg/commdlg.h"
#include "platform/testing/test_driver.h"
#include "tests/app/jobs_test_support.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/odd_names.h"
#include "ui/ProgressAddFile.h"

extern "C" {
#include <libavfilter/avfilter.h>
}

namespace {

namespace fs = std::filesystem;
using jobs_test::N;
using jobs_test::W;
using orv::platform::test::Driver;

std::wstring TextOf(HWND hwnd) {
  wchar_t buf[512] = {};
  GetWindowText(hwnd, buf, 512);
  return buf;
}

std::vector<std::wstring> Boxes() {
  std::vector<std::wstring> texts;
  for (const auto& box : orv::platform::MessageBoxLog()) texts.push_back(box.text);
  return texts;
}

class RenderTabsTest : public jobs_test::JobsTest {
 protected:
  void SetUp() override {
    JobsTest::SetUp();
    CBrannochApp& app = theApp;
    app.m_bBusy.store(0);
    app.m_bAbortRequested = 0;
    app.m_bSubtitleApplied = app.m_bAudioApplied = app.m_bWatermarkApplied = 0;
    app.m_bCloseAfterApply = 0;
    app.m_nEditFileIndex = 0;
    app.m_strOutputSuffix = L"_1.mp4";
    app.m_arrEditedFiles.RemoveAll();
    app.m_arrFileEffects.RemoveAll();
    orv::platform::ClearMessageBoxLog();
    orv::platform::SetMessageBoxAnswer(0);
    InstallJobProgressWindow();
  }
  void TearDown() override {
    orv::jobs::SetProgressWindowMaker({});
    orv::platform::SetMessageBoxAnswer(0);
    orv::platform::SetFileDialogHook(nullptr);
  }
  // The working files a job kind left in the Videos working folder.
  static int WorkingFiles(const std::string& stem) {
    int n = 0;
    if (!fs::exists(VideosFolder())) return 0;
    for (const auto& e : fs::directory_iterator(VideosFolder()))
      n += e.path().filename().string().rfind(stem, 0) == 0 ? 1 : 0;
    return n;
  }
  // The file dialog answers with this file.
  static void Pick(const std::string& path) {
    orv::platform::SetFileDialogHook([path](const OPENFILENAMEW&, bool) {
      return orv::platform::FileDialogAnswer{true, {W(path).GetString()}, 0};
    });
  }
  // One press at a person's pace.
  void Press(HWND h) {
    d.AdvanceClock(1000);
    d.Click(h);
  }
  // Apply, then wait for the job to end; the progress window's title while
  // it ran.
  std::wstring ApplyAndWait(HWND tab, int applyId, HWND (*progress)()) {
    Press(::GetDlgItem(tab, applyId));
    std::wstring title;
    if (HWND p = progress(); p && IsWindowVisible(p)) title = TextOf(d.FindById(p, 1265));
    EXPECT_TRUE(jobs_test::ServeUntil([] { return theApp.m_bBusy.load() == 0; }));
    d.RunUntilIdle();
    return title;
  }
  // Yes to the stop question that the progress window's Cancel opens.
  void CancelWithYes(HWND progress) {
    d.Then([&] {
      HWND box = d.FindTopLevel(L"Stop");
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(TextOf(d.FindById(box, 1264)), L"Do you want to stop the process?");
      d.Click(d.FindById(box, IDCANCEL));  // the box's Yes
    });
    d.Click(d.FindById(progress, 1276));
  }
  void CloseEditor() {
    d.Then([&] {
      orv::platform::SetMessageBoxAnswer(IDYES);
      d.Click(d.Find(1033));
    });
  }

  Driver d;
};

// The frames shown at those times (ascending), decoded in order from the start.
std::vector<cv::Mat> FramesAt(const std::string& path, std::vector<double> seconds) {
  std::vector<cv::Mat> frames;
  cv::VideoCapture cap(path, cv::CAP_FFMPEG);
  cv::Mat frame;
  for (int index = 0; cap.read(frame) && frames.size() < seconds.size(); ++index)
    if (index >= static_cast<int>(seconds[frames.size()] * 25.0)) frames.push_back(frame.clone());
  return frames;
}

// How far the lower thirds of two frames lie apart, per channel on average.
double LowerThirdDifference(const cv::Mat& a, const cv::Mat& b) {
  const cv::Rect third(0, a.rows * 2 / 3, a.cols, a.rows - a.rows * 2 / 3);
  cv::Mat diff;
  cv::absdiff(a(third), b(third), diff);
  const cv::Scalar d = cv::mean(diff);
  return (d[0] + d[1] + d[2]) / 3;
}

// The runner's progress window of the tab's job, found by its title.
HWND SubtitleProgress() { return ::FindWindow(nullptr, L"Applying Subtitles"); }
HWND AudioProgress() { return ::FindWindow(nullptr, L"Applying Audio"); }

TEST_F(RenderTabsTest, SubtitlesFromAQuotedFolderBurnInWhileTheirCueRuns) {
  if (!avfilter_get_by_name("subtitles")) GTEST_SKIP() << "no subtitles filter in this build";
  CBrannochApp& app = theApp;
  // A picture without sound: one stream is enough to burn an outside file.
  const std::string source = Clip("silent8.mp4", 8.0, [](auto& s) { s.audio = false; });
  const std::string folder = Media("it's dir");
  fs::create_directories(folder);
  const std::string srt = folder + "/subs.srt";
  ASSERT_TRUE(testmedia::write_srt(srt, {{1.0, 4.0, "Hi, there: 'x' [y];"}}, nullptr));
  const std::string soundOnly = Clip("tone.m4a", 2.0, [](auto& s) { s.video = false; });

  std::wstring emptyApply, pathShown, sizeCaption, title, caption, reopenedCaption, reopenedSize, afterReset;
  std::string output;
  bool copyLeft = true;
  d.Then([&] {
    d.Click(d.Find(1036));
    HWND tab = app.m_pSubtitleDlg->GetSafeHwnd();
    EXPECT_EQ(TextOf(::GetDlgItem(tab, Subtile::kFontId)), L"Arial");
    Press(::GetDlgItem(tab, 1132));  // nothing chosen yet
    emptyApply = TextOf(::GetDlgItem(tab, 1132));
    Pick(srt);
    Press(::GetDlgItem(tab, 1050));
    pathShown = TextOf(::GetDlgItem(tab, 1049));
    // Size 26 from the drop list, as a person picks it.
    auto* size = static_cast<CDropButton*>(CWnd::FromHandle(::GetDlgItem(tab, Subtile::kSizeId)));
    Press(size->GetSafeHwnd());
    CDropList* list = size->GetDropList();
    ASSERT_TRUE(list && size->IsDropListShown());
    list->SetTopIndex(9);
    CRect item;
    list->GetItemRect(9, &item);
    d.Click(d.ScreenPoint(list->GetSafeHwnd(), item.CenterPoint()));
    d.RunUntilIdle();
    sizeCaption = TextOf(size->GetSafeHwnd());
    title = ApplyAndWait(tab, 1132, SubtitleProgress);
    caption = TextOf(::GetDlgItem(tab, 1132));
    output = N(app.m_strPreviewFile);
    copyLeft = fs::exists(VideosFolder() + "/b.srt") || fs::exists(InstallFolder() + "/b.srt");
    if (const char* shots = getenv("ORV_SHOTS")) d.SaveScreen(std::string(shots) + "/subtitle_tab.png");
  });
  d.Then([&] {
    // Back to the tab: still applied, the chosen size on its button.
    d.Click(d.Find(1038));
    d.Click(d.Find(1036));
    HWND tab = app.m_pSubtitleDlg->GetSafeHwnd();
    reopenedCaption = TextOf(::GetDlgItem(tab, 1132));
    reopenedSize = TextOf(::GetDlgItem(tab, Subtile::kSizeId));
  });
  CloseEditor();
  ASSERT_EQ(Editor::OpenForFile(W(source), nullptr), IDCANCEL);
  EXPECT_FALSE(d.Stuck());

  EXPECT_EQ(emptyApply, L"Apply");
  EXPECT_EQ(pathShown, W(srt).GetString());
  EXPECT_EQ(sizeCaption, L"26");
  EXPECT_EQ(N(app.m_strSubtitleFontSize), "26");
  EXPECT_EQ(title, L"Applying Subtitles");
  EXPECT_EQ(caption, L"Reset");
  EXPECT_EQ(reopenedCaption, L"Reset");
  EXPECT_EQ(reopenedSize, L"26");
  EXPECT_FALSE(copyLeft);
  EXPECT_EQ(Boxes().front(), L"Select the srt file to proceed.");
  ASSERT_NE(output, source);
  ASSERT_EQ(app.m_arrEditedFiles.GetSize(), 1);
  EXPECT_EQ(N(app.m_arrEditedFiles[0].m_strEditedPath), output);
  EXPECT_NEAR(jobs_test::StreamSeconds(output, AVMEDIA_TYPE_VIDEO), 8.0, 0.3);

  // Read from the start (a transport stream holds no index to seek by).
  const auto during = FramesAt(output, {2.0, 6.0});
  const auto original = FramesAt(source, {2.0, 6.0});
  ASSERT_EQ(during.size(), 2u);
  ASSERT_EQ(original.size(), 2u);
  // The cue's line covers a few rows of the third: about 5 against under 1.
  EXPECT_GT(LowerThirdDifference(during[0], original[0]), 3.0);
  EXPECT_LT(LowerThirdDifference(during[1], original[1]), 1.5);

  // Reset deletes the burned file and goes back to the source; a file
  // without a picture is refused.
  orv::platform::ClearMessageBoxLog();
  d.Then([&] {
    d.Click(d.Find(1036));
    HWND tab = app.m_pSubtitleDlg->GetSafeHwnd();
    Press(::GetDlgItem(tab, 1132));
    afterReset = TextOf(::GetDlgItem(tab, 1132));
  });
  CloseEditor();
  ASSERT_EQ(Editor::OpenForFile(W(source), nullptr), IDCANCEL);
  EXPECT_EQ(afterReset, L"Apply");
  EXPECT_FALSE(fs::exists(output));
  EXPECT_EQ(N(app.m_strPreviewFile), source);
  EXPECT_EQ(app.m_stCurrentEffects.m_bSubtitle, 0);

  orv::platform::ClearMessageBoxLog();
  d.Then([&] {
    d.Click(d.Find(1036));
    HWND tab = app.m_pSubtitleDlg->GetSafeHwnd();
    Pick(srt);
    Press(::GetDlgItem(tab, 1050));
    Press(::GetDlgItem(tab, 1132));
  });
  CloseEditor();
  ASSERT_EQ(Editor::OpenForFile(W(soundOnly), nullptr), IDCANCEL);
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes().front(), L"File has no subtitle stream.");
  EXPECT_EQ(WorkingFiles("sub"), 0);
}

// Every kind of file name, for the source, the subtitle file and the new
// sound, in a folder with the characters that matter to filter graphs:
// Browse, Apply, and the burned and the new-sound outputs read back.
class RenderTabsIn : public RenderTabsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RenderTabsIn, SubtitleAndNewSoundTakeEveryName) {
  const orv::test::ScopedLocale locale(GetParam(), Media("locales"));
  if (!locale.ok()) GTEST_SKIP() << GetParam() << " cannot be made here";
  if (!avfilter_get_by_name("subtitles")) GTEST_SKIP() << "no subtitles filter in this build";
  CBrannochApp& app = theApp;
  const std::string rel = "\xC3\x9C" "ber [x],y;z='q' %d:e=f";
  fs::create_directories(Media(rel));
  for (const auto& n : orv::test::OddNames()) {
    SCOPED_TRACE(n.label);
    const std::string stem = rel + "/" + n.stem;
    const std::string source = Clip(stem + ".mp4", 2.0, [](auto& s) { s.audio = false; });
    const std::string srt = Media(stem + ".srt");
    ASSERT_TRUE(testmedia::write_srt(srt, {{0.0, 2.0, "Hi"}}, nullptr));
    const std::string tone = Clip(stem + ".m4a", 3.0, [](auto& s) { s.video = false; });
    app.m_arrEditedFiles.RemoveAll();
    app.m_arrFileEffects.RemoveAll();
    app.m_bSubtitleApplied = app.m_bAudioApplied = 0;
    app.m_nEditFileIndex = 0;
    orv::platform::ClearMessageBoxLog();
    std::vector<std::wstring> boxes;
    std::string burned, sounded;
    std::wstring subtitleCaption, audioCaption;
    d.Then([&] {
      d.Click(d.Find(1036));
      HWND tab = app.m_pSubtitleDlg->GetSafeHwnd();
      Pick(srt);
      Press(::GetDlgItem(tab, 1050));
      ApplyAndWait(tab, 1132, SubtitleProgress);
      subtitleCaption = TextOf(::GetDlgItem(tab, 1132));
      burned = N(app.m_strPreviewFile);
    });
    d.Then([&] {
      d.Click(d.Find(1038));
      HWND tab = app.m_pAudioDlg->GetSafeHwnd();
      Press(::GetDlgItem(tab, 1134));
      Pick(tone);
      Press(::GetDlgItem(tab, 1133));
      ApplyAndWait(tab, 1130, AudioProgress);
      audioCaption = TextOf(::GetDlgItem(tab, 1130));
      sounded = N(app.m_strPreviewFile);
    });
    d.Then([&] {
      // Read back while the editor holds them: closing deletes working files.
      EXPECT_NEAR(jobs_test::StreamSeconds(burned, AVMEDIA_TYPE_VIDEO), 2.0, 0.3) << burned;
      EXPECT_GT(jobs_test::StreamSeconds(sounded, AVMEDIA_TYPE_AUDIO), 1.5) << sounded;
      boxes = Boxes();
    });
    CloseEditor();
    ASSERT_EQ(Editor::OpenForFile(W(source), nullptr), IDCANCEL);
    EXPECT_FALSE(d.Stuck());
    EXPECT_EQ(subtitleCaption, L"Reset");
    EXPECT_EQ(audioCaption, L"Reset");
    EXPECT_TRUE(boxes.empty()) << N(CString(boxes.front().c_str()));
    EXPECT_NE(burned, source);
    EXPECT_NE(sounded, burned);
  }
}
ORV_IN_ROAD_LOCALES(RenderTabsIn);

TEST_F(RenderTabsTest, NewAudioCancelledAppliedResetAndFromAnMp3) {
  CBrannochApp& app = theApp;
  // Edits an earlier test kept (Close -> Yes) keep their working files.
  const int kept = WorkingFiles("au");
  const std::string source = Clip("clip12.mp4", 12.0, [](auto& s) { s.amplitude = 0.2; });
  const std::string tone = Clip("tone1000.m4a", 15.0, [](auto& s) {
    s.video = false;
    s.tone_hz = 1000;
    s.amplitude = 0.2;
  });
  const std::string mp3 = Clip("tone1000.mp3", 15.0, [](auto& s) {
    s.video = false;
    s.tone_hz = 1000;
    s.amplitude = 0.2;
    s.audio_codec = "libmp3lame";
  });

  // Sets the volume slider by clicking along it until it reads the step.
  auto setVolume = [&](HWND tab, int step) {
    HWND slider = ::GetDlgItem(tab, 1267);
    CRect r;
    ::GetClientRect(slider, &r);
    for (int x = r.left; x < r.right && app.m_nAudioVolume != step; x += 2) {
      d.AdvanceClock(1000);
      d.Click(d.ScreenPoint(slider, CPoint(x, r.CenterPoint().y)));
    }
  };
  std::wstring cancelCaption, title, caption, resetCaption, mp3Caption;
  int volumeAfterCancel = -1, filesAfterCancel = -1, filesAfterReset = -1;
  // The volume slider pulled while the audio is applied, on its tab and
  // on the tab opened again; and after Reset.
  int volumeWhileApplied = -1, volumeReopened = -1, volumeAfterReset = -1;
  std::string afterCancel, output, fromMp3;
  bool progressHidden = false;
  d.Then([&] {
    d.Click(d.Find(1038));
    HWND tab = app.m_pAudioDlg->GetSafeHwnd();
    Press(::GetDlgItem(tab, 1130));  // the file's own sound at volume 5: nothing to do
    Press(::GetDlgItem(tab, 1134));
    EXPECT_TRUE(IsWindowVisible(::GetDlgItem(tab, 1133)));
    Press(::GetDlgItem(tab, 1130));  // no file chosen
    Pick(tone);
    Press(::GetDlgItem(tab, 1133));
    setVolume(tab, 7);
    ASSERT_EQ(app.m_nAudioVolume, 7);
    if (const char* shots = getenv("ORV_SHOTS")) d.SaveScreen(std::string(shots) + "/audio_tab.png");

    // Cancel while it runs: Yes undoes everything.
    Press(::GetDlgItem(tab, 1130));
    ASSERT_EQ(app.m_bBusy.load(), 1);
    HWND progress = AudioProgress();
    ASSERT_NE(progress, nullptr);
    title = TextOf(d.FindById(progress, 1265));
    CancelWithYes(progress);
    ASSERT_TRUE(jobs_test::ServeUntil([] { return theApp.m_bBusy.load() == 0; }));
    d.RunUntilIdle();
    progressHidden = !IsWindowVisible(progress);
    cancelCaption = TextOf(::GetDlgItem(tab, 1130));
    volumeAfterCancel = app.m_nAudioVolume;
    afterCancel = N(app.m_strPreviewFile);
    filesAfterCancel = WorkingFiles("au");

    setVolume(tab, 7);
    ApplyAndWait(tab, 1130, AudioProgress);
    caption = TextOf(::GetDlgItem(tab, 1130));
    output = N(app.m_strPreviewFile);
    setVolume(tab, 2);
    volumeWhileApplied = app.m_nAudioVolume;
  });
  CloseEditor();
  ASSERT_EQ(Editor::OpenForFile(W(source), nullptr), IDCANCEL);
  EXPECT_FALSE(d.Stuck());

  EXPECT_EQ(Boxes()[0], L"No changes to the video have been made.");
  EXPECT_EQ(Boxes()[1], L"Select the file path to add new audio.");
  EXPECT_EQ(title, L"Applying Audio");
  EXPECT_TRUE(progressHidden);
  EXPECT_EQ(cancelCaption, L"Apply");
  EXPECT_EQ(volumeAfterCancel, 5);
  EXPECT_EQ(afterCancel, source);
  EXPECT_EQ(filesAfterCancel, kept);
  EXPECT_EQ(caption, L"Reset");
  EXPECT_EQ(volumeWhileApplied, 7);
  ASSERT_NE(output, source);

  // The new tone, louder, in place of the old one, cut to the picture.
  EXPECT_NEAR(jobs_test::StreamSeconds(output, AVMEDIA_TYPE_AUDIO), 12.0, 0.3);
  std::vector<float> samples, input;
  int rate = 0, inputRate = 0;
  ASSERT_TRUE(jobs_test::DecodeAudio(output, &samples, &rate));
  ASSERT_TRUE(jobs_test::DecodeAudio(tone, &input, &inputRate));
  const double level = jobs_test::ToneAmplitude(samples, rate, 1000);
  EXPECT_NEAR(level / jobs_test::ToneAmplitude(input, inputRate, 1000), 2.6, 0.25);
  EXPECT_LT(jobs_test::ToneAmplitude(samples, rate, 440), 0.01 * level);

  // Reset deletes the output; an audio-only mp3 then serves as new sound.
  d.Then([&] {
    d.Click(d.Find(1038));
    HWND tab = app.m_pAudioDlg->GetSafeHwnd();
    EXPECT_EQ(TextOf(::GetDlgItem(tab, 1130)), L"Reset");
    setVolume(tab, 3);
    volumeReopened = app.m_nAudioVolume;
    Press(::GetDlgItem(tab, 1130));
    resetCaption = TextOf(::GetDlgItem(tab, 1130));
    setVolume(tab, 6);
    volumeAfterReset = app.m_nAudioVolume;
    setVolume(tab, 5);
    filesAfterReset = WorkingFiles("au");
    Press(::GetDlgItem(tab, 1134));
    Pick(mp3);
    Press(::GetDlgItem(tab, 1133));
    ApplyAndWait(tab, 1130, AudioProgress);
    mp3Caption = TextOf(::GetDlgItem(tab, 1130));
    fromMp3 = N(app.m_strPreviewFile);
  });
  CloseEditor();
  ASSERT_EQ(Editor::OpenForFile(W(source), nullptr), IDCANCEL);
  EXPECT_EQ(resetCaption, L"Apply");
  EXPECT_EQ(volumeReopened, 7);
  EXPECT_EQ(volumeAfterReset, 6);
  EXPECT_EQ(filesAfterReset, kept);
  EXPECT_EQ(mp3Caption, L"Reset");
  ASSERT_NE(fromMp3, source);
  ASSERT_TRUE(jobs_test::DecodeAudio(fromMp3, &samples, &rate));
  EXPECT_GT(jobs_test::ToneAmplitude(samples, rate, 1000), 0.1);
  EXPECT_LT(jobs_test::ToneAmplitude(samples, rate, 440), 0.01);
}

// The tab's stop road twice in one editor: an Apply whose job ends while
// its stop question is open (the question and the progress window go by
// themselves, the volume is applied), then after Reset an Apply stopped
// with Esc → Yes while the question held it: nothing of it is left.
TEST_F(RenderTabsTest, StoppingAnApplyTwiceEndsCleanlyEachTime) {
  CBrannochApp& app = theApp;
  const int kept = WorkingFiles("au");
  const std::string source = Clip("tone20.mp4", 20.0, [](auto& s) { s.amplitude = 0.2; });
  auto setVolume = [&](HWND tab, int step) {
    HWND slider = ::GetDlgItem(tab, 1267);
    CRect r;
    ::GetClientRect(slider, &r);
    for (int x = r.left; x < r.right && app.m_nAudioVolume != step; x += 2) {
      d.AdvanceClock(1000);
      d.Click(d.ScreenPoint(slider, CPoint(x, r.CenterPoint().y)));
    }
  };
  bool escaped = false, questionLeft = true, progressLeft = true, held = false, stopped = false;
  bool questionAfterStop = true, progressAfterStop = true;
  std::wstring endedCaption, stoppedCaption, question;
  std::string applied, afterStop;
  double appliedSeconds = -1;
  int filesAfterStop = -1;
  std::vector<std::string> hidden;
  d.Then([&] {
    d.Click(d.Find(1038));
    HWND tab = app.m_pAudioDlg->GetSafeHwnd();
    setVolume(tab, 7);
    ASSERT_EQ(app.m_nAudioVolume, 7);
    Press(::GetDlgItem(tab, 1130));
    ASSERT_EQ(app.m_bBusy.load(), 1);
    escaped = orv::test::EscapeAsTheJobEnds(d, tab, WM_JOB_FINISHED, L"Applying Audio");
    questionLeft = d.FindTopLevel(L"Stop") != nullptr;
    progressLeft = AudioProgress() != nullptr;
    endedCaption = TextOf(::GetDlgItem(tab, 1130));
    applied = N(app.m_strPreviewFile);
    appliedSeconds = jobs_test::StreamSeconds(applied, AVMEDIA_TYPE_AUDIO);
  });
  // A step of its own: the question's step below comes before the close.
  d.Then([&] {
    HWND tab = app.m_pAudioDlg->GetSafeHwnd();
    Press(::GetDlgItem(tab, 1130));  // Reset
    setVolume(tab, 7);
    Press(::GetDlgItem(tab, 1130));
    ASSERT_EQ(app.m_bBusy.load(), 1);
    d.Then([&] {
      HWND box = d.FindTopLevel(L"Stop");
      ASSERT_NE(box, nullptr);
      question = TextOf(d.FindById(box, 1264));
      held = jobs_test::ServeUntil([] {
               const TranscodeJob* job = orv::jobs::RunningJob();
               return !job || job->mode.load() == TRANSCODE_MODE_PAUSE;
             }) &&
             orv::jobs::RunningJob() != nullptr && d.FindTopLevel(L"Stop") == box;
      d.Click(d.FindById(box, IDCANCEL));  // Yes
    });
    ASSERT_TRUE(orv::test::EscapeOn(d, L"Applying Audio"));
    stopped = jobs_test::ServeUntil([] { return theApp.m_bBusy.load() == 0; });
    d.RunUntilIdle();
    questionAfterStop = d.FindTopLevel(L"Stop") != nullptr;
    progressAfterStop = AudioProgress() != nullptr && ::IsWindowVisible(AudioProgress());
    stoppedCaption = TextOf(::GetDlgItem(tab, 1130));
    afterStop = N(app.m_strPreviewFile);
    filesAfterStop = WorkingFiles("au");
    hidden = orv::test::HiddenFilesIn(VideosFolder());
  });
  CloseEditor();
  ASSERT_EQ(Editor::OpenForFile(W(source), nullptr), IDCANCEL);
  EXPECT_FALSE(d.Stuck());

  EXPECT_TRUE(escaped);
  EXPECT_FALSE(questionLeft);
  EXPECT_FALSE(progressLeft);
  EXPECT_EQ(endedCaption, L"Reset");
  ASSERT_NE(applied, source);
  EXPECT_NEAR(appliedSeconds, 20.0, 0.3);
  EXPECT_EQ(question, L"Do you want to stop the process?");
  EXPECT_TRUE(held);
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(questionAfterStop);
  EXPECT_FALSE(progressAfterStop);
  EXPECT_EQ(stoppedCaption, L"Apply");
  EXPECT_EQ(afterStop, source);
  EXPECT_EQ(filesAfterStop, kept);
  EXPECT_TRUE(hidden.empty()) << testing::PrintToString(hidden);
  EXPECT_EQ(app.m_bAbortRequested.load(), 0);
}

// OK with a pending volume change asks first; Yes renders it (the file's
// own sound, louder) and the tab is done only when the job has ended.
TEST_F(RenderTabsTest, OkAppliesAPendingVolumeBeforeClosing) {
  CBrannochApp& app = theApp;
  const std::string source = Clip("tone3.mp4", 3.0, [](auto& s) { s.amplitude = 0.2; });
  orv::platform::test::MessageSpy spy;
  std::size_t doneWhileBusy = 99;
  d.Then([&] {
    d.Click(d.Find(1038));
    HWND tab = app.m_pAudioDlg->GetSafeHwnd();
    HWND slider = ::GetDlgItem(tab, 1267);
    CRect r;
    ::GetClientRect(slider, &r);
    for (int x = r.left; x < r.right && app.m_nAudioVolume != 7; x += 2) {
      d.AdvanceClock(1000);
      d.Click(d.ScreenPoint(slider, CPoint(x, r.CenterPoint().y)));
    }
    ASSERT_EQ(app.m_nAudioVolume, 7);
    orv::platform::SetMessageBoxAnswer(IDYES);
    Press(::GetDlgItem(tab, 1131));
    doneWhileBusy = spy.Count(orv::editor::WM_EDITOR_TAB_DONE);
    ASSERT_TRUE(jobs_test::ServeUntil([] { return theApp.m_bBusy.load() == 0; }));
    d.RunUntilIdle();
  });
  CloseEditor();
  ASSERT_EQ(Editor::OpenForFile(W(source), nullptr), IDCANCEL);
  EXPECT_EQ(Boxes().front(), L"Do you want to save changes before exiting editor?");
  EXPECT_EQ(doneWhileBusy, 0u);
  EXPECT_EQ(spy.Count(orv::editor::WM_EDITOR_TAB_DONE), 1u);
  ASSERT_EQ(app.m_arrFileEffects.GetSize(), 1);
  const AllEffectApplied& stored = app.m_arrFileEffects[0];
  EXPECT_EQ(stored.m_bAudio, 1);
  const std::string output = N(stored.m_strAudioOutput);
  ASSERT_FALSE(output.empty());
  EXPECT_NEAR(jobs_test::StreamSeconds(output, AVMEDIA_TYPE_AUDIO), 3.0, 0.2);
  std::vector<float> samples, input;
  int rate = 0, inputRate = 0;
  ASSERT_TRUE(jobs_test::DecodeAudio(output, &samples, &rate));
  ASSERT_TRUE(jobs_test::DecodeAudio(source, &input, &inputRate));
  EXPECT_NEAR(jobs_test::ToneAmplitude(samples, rate, 440) / jobs_test::ToneAmplitude(input, inputRate, 440), 2.6,
              0.25);
}

// A download cut off at 40 %: its header says 12 seconds, its data ends
// near 4.8. A volume applied to it is kept, and the user is told the result
// is as short as the data, not as the header promised.
TEST_F(RenderTabsTest, AVolumeOnACutOffSourceSaysWhereTheSourceEnds) {
  CBrannochApp& app = theApp;
  const std::string source = Clip("cut.mkv", 12.0, [](auto& s) { s.amplitude = 0.2; });
  fs::resize_file(source, fs::file_size(source) * 2 / 5);
  d.Then([&] {
    d.Click(d.Find(1038));
    HWND tab = app.m_pAudioDlg->GetSafeHwnd();
    HWND slider = ::GetDlgItem(tab, 1267);
    CRect r;
    ::GetClientRect(slider, &r);
    for (int x = r.left; x < r.right && app.m_nAudioVolume != 7; x += 2) {
      d.AdvanceClock(1000);
      d.Click(d.ScreenPoint(slider, CPoint(x, r.CenterPoint().y)));
    }
    ASSERT_EQ(app.m_nAudioVolume, 7);
    orv::platform::SetMessageBoxAnswer(IDYES);
    Press(::GetDlgItem(tab, 1131));
    ASSERT_TRUE(jobs_test::ServeUntil([] { return theApp.m_bBusy.load() == 0; }));
    d.RunUntilIdle();
  });
  CloseEditor();
  ASSERT_EQ(Editor::OpenForFile(W(source), nullptr), IDCANCEL);
  const std::vector<std::wstring> boxes = Boxes();
  ASSERT_GE(boxes.size(), 2u);
  const std::wstring head = L"Applying Audio done.\nThe source ends at 0:04.";
  EXPECT_EQ(boxes[1].substr(0, head.size()), head) << N(CString(boxes[1].c_str()));
  EXPECT_NE(boxes[1].find(L" of 0:12."), std::wstring::npos) << N(CString(boxes[1].c_str()));
  EXPECT_EQ(orv::platform::MessageBoxLog()[1].type & 0xF0u, static_cast<UINT>(MB_ICONWARNING));
  ASSERT_EQ(app.m_arrFileEffects.GetSize(), 1);
  const std::string output = N(app.m_arrFileEffects[0].m_strAudioOutput);
  ASSERT_FALSE(output.empty());
  EXPECT_NEAR(jobs_test::StreamSeconds(output, AVMEDIA_TYPE_AUDIO), 4.8, 0.5);
}

// A new sound deleted after it was chosen: Apply says it is gone (not that
// it has no streams) with the error badge, and no job runs.
TEST_F(RenderTabsTest, ANewSoundGoneSinceItWasChosenIsNamed) {
  CBrannochApp& app = theApp;
  const int kept = WorkingFiles("au");
  const std::string source = Clip("clip3.mp4", 3.0);
  const std::string tone = Clip("gone.m4a", 3.0, [](auto& s) { s.video = false; });
  d.Then([&] {
    d.Click(d.Find(1038));
    HWND tab = app.m_pAudioDlg->GetSafeHwnd();
    Press(::GetDlgItem(tab, 1134));
    Pick(tone);
    Press(::GetDlgItem(tab, 1133));
    fs::remove(tone);
    orv::platform::ClearMessageBoxLog();
    Press(::GetDlgItem(tab, 1130));
    d.RunUntilIdle();
  });
  CloseEditor();
  ASSERT_EQ(Editor::OpenForFile(W(source), nullptr), IDCANCEL);
  const auto log = orv::platform::MessageBoxLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0].text, L"Applying Audio failed.\ngone.m4a was not found. It may have been moved or deleted.");
  EXPECT_EQ(log[0].type & 0xF0u, static_cast<UINT>(MB_ICONERROR));
  EXPECT_EQ(app.m_bAudioApplied, 0);
  EXPECT_EQ(WorkingFiles("au"), kept);
}

// The probe reads only streams that exist and wants a sound.
TEST_F(RenderTabsTest, AudioProbeNeedsADecodableSound) {
  CBrannochApp& app = theApp;
  const std::string mp3 = Clip("probe.mp3", 3.0, [](auto& s) {
    s.video = false;
    s.audio_codec = "libmp3lame";
  });
  const std::string silent = Clip("silent2.mp4", 2.0, [](auto& s) { s.audio = false; });
  const std::string text = Media("notes.mp3");
  std::ofstream(text) << "no media here\n";
  struct Case {
    std::string path;
    bool ok;
    int seconds;
  } cases[] = {{mp3, true, 3}, {silent, false, 0}, {text, false, 0}, {Media("missing.mp3"), false, 0}};
  for (const Case& c : cases) {
    app.m_bInvalidFile = 0;
    app.m_nAudioFileDuration = 99;
    EXPECT_EQ(AudioVolume::ProbeAudioFile(W(c.path)), c.ok) << c.path;
    EXPECT_EQ(app.m_nAudioFileDuration, c.seconds) << c.path;
    EXPECT_EQ(app.m_bInvalidFile, c.ok ? 0 : 1) << c.path;
    EXPECT_EQ(N(app.m_strInfoName), fs::path(c.path).filename().string());
  }
}

}  // namespace
