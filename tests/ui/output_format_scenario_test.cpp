// The output format as a user chooses it in the main window: three listed
// clips, Output Format, picks in the drop lists, OK, the rows' texts, then
// Convert, with the files made decoded; a dismissed dialog, a device preset,
// one file's own choice, and rows that cannot be probed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/BrannochApp.h"
#include "app/control_ids.h"
#include "app/frontend_codecs.h"
#include "controls/CDropButton.h"
#include "controls/CDropList.h"
#include "engine/ffmpeg.h"
#include "platform/afxwin.h"
#include "platform/testing/test_driver.h"
#include "tests/app/app_test_env.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/playable.h"
#include "tests/support/x11_session.h"
#include "tools/testmedia/testmedia.h"
#include "ui/CBrannochDlg.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libavutil/rational.h>
}

inline void PrintTo(const CString& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }

namespace {

namespace fs = std::filesystem;
using orv::platform::test::Driver;
using orv::test::ServeUntil;
using namespace orv::test::playable;
using orv::test::TextOf;

// What a row panel shows of its file's target.
struct RowTexts {
  CString format, target, size;
};

class OutputFormatScenario : public orv::test::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    CBrannochApp& app = theApp;
    app.m_arrSourceFiles.RemoveAll();
    app.m_arrJobStatus.RemoveAll();
    app.m_arrResultFiles.RemoveAll();
    app.m_arrThumbnails.RemoveAll();
    app.m_arrGlobalSettings.RemoveAll();
    app.m_arrFileSettings.RemoveAll();
    app.m_stOutputSettings = AdvancedSet();
    app.m_strOutputFormat.Empty();
    app.m_strTargetInfo.Empty();
    app.m_nOutputMode = 2;
    app.m_nOutputTab = 1;
  }
  void TearDown() override {
    MainWindowFixture::TearDown();
    theApp.m_pMainWnd = nullptr;
  }

  // a.mp4, b.mkv and c.avi: 2 s at 640x360 with audio.
  std::vector<std::string> Clips() {
    std::vector<std::string> paths;
    for (const char* name : {"a.mp4", "b.mkv", "c.avi"}) paths.push_back(orv::test::MakeClip(env.Path(name), 2.0, 640, 360));
    return paths;
  }

  // The output-format dialog, once it is the active window.
  HWND Dialog() const { return d.FindTopLevel(L"   Output Format"); }

  // Opens drop list `id` of the dialog and clicks the item with that text.
  void Pick(int id, const wchar_t* text) {
    HWND button = d.FindById(Dialog(), id);
    ASSERT_NE(button, nullptr) << id;
    auto* drop = static_cast<CDropButton*>(CWnd::FromHandlePermanent(button));
    ASSERT_NE(drop, nullptr);
    d.AdvanceClock(1000);
    d.Click(button);
    CDropList* list = drop->GetDropList();
    const int i = list->FindStringExact(-1, text);
    ASSERT_GE(i, 0) << CString(text).ToUtf8();
    d.Click(d.ScreenPoint(list->m_hWnd, POINT{20, i * list->ItemHeight() + list->ItemHeight() / 2}));
    EXPECT_EQ(TextOf(button), CString(text)) << id;
  }
  void ClickDialog(int id) { d.Click(d.FindById(Dialog(), id)); }

  std::vector<RowTexts> ReadRows() const {
    std::vector<RowTexts> texts;
    for (HWND row : Rows())
      texts.push_back({TextOf(::GetDlgItem(row, IDC_ROW_FORMAT)), TextOf(::GetDlgItem(row, IDC_ROW_TARGET)),
                       TextOf(::GetDlgItem(row, 1060))});
    return texts;
  }

  // Convert → the destination dialog → Browse (the folder hook) → Save →
  // the result list when it shows, closed.
  void ConvertAndReadResults() {
    d.Then([this] { ClickMain(IDC_MAIN_CONVERT); });
    d.Then([this] { d.Click(d.Find(1261)); });
    d.Then([this] { d.Click(d.Find(IDOK)); });
    // The result list opens inside this wait; the next step reads and closes it.
    d.Then([this] { EXPECT_TRUE(ServeUntil([this] { return resultsRead || ResultsUp(); }, 240000)); });
    d.Then([this] {
      HWND box = d.FindTopLevel(L"List Of Converted File(s)");
      ASSERT_NE(box, nullptr);
      auto* list = static_cast<CListCtrl*>(CWnd::FromHandle(d.FindById(box, 1064)));
      for (int i = 0; i < list->GetItemCount(); ++i) {
        results.push_back(list->GetItemText(i, 2).ToUtf8());
        resultNames.push_back(list->GetItemText(i, 1).ToUtf8());
      }
      d.Click(d.FindById(box, IDOK));
      resultsRead = true;
    });
  }

  // The video stream of an output: codec, size; empty codec when none.
  struct Video {
    std::string codec;
    int width = 0, height = 0;
    std::string container;
  };
  Video VideoOf(const std::string& name) const {
    const auto info = testmedia::probe_media(out + "/" + name);
    Video v;
    v.container = info.format_name;
    if (const auto* s = info.find(AVMEDIA_TYPE_VIDEO)) {
      v.codec = s->codec_name;
      v.width = s->width;
      v.height = s->height;
    }
    return v;
  }

  // Output Format → Default Presets → Mobile Device → the brand → the model → OK.
  void ChooseDevice(const wchar_t* brand, const wchar_t* model) {
    d.Then([this] { ClickMain(1021); });
    d.Then([this, brand, model] {
      ASSERT_NE(Dialog(), nullptr);
      ClickDialog(1134);
      Pick(1260, brand);
      Pick(1261, model);
      ClickDialog(3);
    });
  }

  // Output Format → Default Presets → Video or Audio → the format → OK.
  void ChooseForAll(const wchar_t* format, bool audio) {
    d.Then([this] { ClickMain(1021); });
    d.Then([this, format, audio] {
      ASSERT_NE(Dialog(), nullptr);
      ClickDialog(audio ? 1136 : 1135);
      Pick(1262, format);
      ClickDialog(3);
    });
  }

  std::vector<std::string> results;
  std::vector<std::string> resultNames;  // the file of each result, as the list names it
  bool resultsRead = false;
};

// Every format of the catalogue, converted once: each output is the container
// its extension names, holding the codecs the format chooses.
TEST_F(OutputFormatScenario, EveryCatalogueFormatWritesItsOwnContainer) {
  struct Row {
    const wchar_t* format;
    bool audio;
    const char* container;  // the demuxer that reads it back
    const char* brand;      // ISO files: their major brand
    const char* video;      // nullptr: no video stream
    const char* audioCodec;
  };
  const char* const iso = "mov,mp4,m4a,3gp,3g2,mj2";
  const Row rows[] = {
      {L"MOV", false, iso, "qt  ", "h264", "aac"},
      {L"FLV", false, "flv", nullptr, "flv1", "mp3"},
      {L"WMV", false, "asf", nullptr, "h264", "wmav2"},
      {L"MP4", false, iso, "isom", "h264", "aac"},
      {L"MKV", false, "matroska,webm", nullptr, "h264", "vorbis"},
      {L"M4V", false, iso, "isom", "h264", "aac"},
      {L"AVI", false, "avi", nullptr, "h264", "mp3"},
      {L"F4V", false, iso, "f4v ", "h264", "aac"},
      {L"SWF", false, "swf", nullptr, "flv1", "mp3"},
      {L"ASF", false, "asf", nullptr, "msmpeg4v3", "wmav2"},
      {L"VOB", false, "mpeg", nullptr, "mpeg2video", "mp2"},
      {L"webm", false, "matroska,webm", nullptr, "vp9", "vorbis"},
      {L"MP3", true, "mp3", nullptr, nullptr, "mp3"},
      {L"AAC", true, "aac", nullptr, nullptr, "aac"},
      {L"WMA", true, "asf", nullptr, nullptr, "wmav1"},
      {L"WAV", true, "wav", nullptr, nullptr, "pcm_s16le"},
      {L"M4A", true, iso, "M4A ", nullptr, "aac"},
      {L"M4B", true, iso, "M4A ", nullptr, "aac"},
      {L"M4R", true, iso, "M4A ", nullptr, "aac"},
      {L"MKA", true, "matroska,webm", nullptr, nullptr, "aac"},
      {L"AC3", true, "ac3", nullptr, nullptr, "ac3"},
      {L"AIFF", true, "aiff", nullptr, nullptr, "pcm_s24be"},
      {L"OGG", true, "ogg", nullptr, nullptr, "vorbis"},
      {L"FLAC", true, "flac", nullptr, nullptr, "flac"},
  };
  const std::string clip = orv::test::MakeClip(env.Path("a.mp4"), 1.0, 160, 120);
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  d.Then([&] { List(dlg, {clip}); });
  for (const Row& r : rows) {
    ChooseForAll(r.format, r.audio);
    d.Then([this] { resultsRead = false; });
    ConvertAndReadResults();
  }
  CloseWithYes();
  dlg.DoModal();
  EXPECT_FALSE(d.Stuck());
  EXPECT_EQ(results, std::vector<std::string>(std::size(rows), "Completed"));
  for (const Row& r : rows) {
    const std::string name = "a_1." + CString(r.format).ToUtf8();
    SCOPED_TRACE(name);
    const auto info = testmedia::probe_media(out + "/" + name);
    ASSERT_TRUE(info.opened) << info.error;
    EXPECT_EQ(info.format_name, r.container);
    if (r.brand) {
      const auto brand = info.tags.find("major_brand");
      EXPECT_EQ(brand == info.tags.end() ? std::string() : brand->second, r.brand);
    }
    const auto* video = info.find(AVMEDIA_TYPE_VIDEO);
    if (r.video) {
      ASSERT_NE(video, nullptr);
      EXPECT_EQ(video->codec_name, r.video);
    } else {
      EXPECT_EQ(video, nullptr);
    }
    const auto* audio = info.find(AVMEDIA_TYPE_AUDIO);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->codec_name, r.audioCodec);
  }
  // "Auto" audio is written at the destination dialog's 128 kbit/s.
  const auto mp3 = testmedia::probe_media(out + "/a_1.MP3");
  ASSERT_GT(mp3.duration, 0.5);
  const double kbits = static_cast<double>(fs::file_size(out + "/a_1.MP3")) * 8 / mp3.duration / 1000;
  EXPECT_NEAR(kbits, 128, 20);
}

TEST_F(OutputFormatScenario, Mp4H264At720ForAllThenADismissedDialogChangesNothing) {
  const std::vector<std::string> clips = Clips();
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  std::vector<RowTexts> chosen, afterDismiss;
  CString format, codec, rate;
  d.Then([&] {
    List(dlg, clips);
    ClickMain(1021);
  });
  d.Then([&] {
    ASSERT_NE(Dialog(), nullptr);
    ClickDialog(1172);  // Advanced Settings
    format = TextOf(d.FindById(Dialog(), 1275));
    codec = TextOf(d.FindById(Dialog(), 1198));
    rate = TextOf(d.FindById(Dialog(), 1200));
    Pick(1275, L"MP4");
    Pick(1198, L"H264");
    Pick(1199, L"1280x720");
    ClickDialog(3);
  });
  d.Then([&] {
    EXPECT_EQ(Dialog(), nullptr);
    chosen = ReadRows();
    // Reopened: another format and size picked, then the close button.
    ClickMain(1021);
  });
  d.Then([&] {
    ASSERT_NE(Dialog(), nullptr);
    Pick(1275, L"WMV");
    Pick(1199, L"640x360");
    ClickDialog(1000);
  });
  d.Then([&] { afterDismiss = ReadRows(); });
  ConvertAndReadResults();
  CloseWithYes();
  dlg.DoModal();
  EXPECT_FALSE(d.Stuck());

  EXPECT_EQ(format, L"MP4");
  EXPECT_EQ(codec, L"Auto");
  EXPECT_EQ(rate, L"Auto");
  ASSERT_EQ(chosen.size(), 3u);
  // 3000 kbit/s for 1280x720 over the clips' 2 s.
  for (const RowTexts& row : chosen) {
    EXPECT_EQ(row.format, L"MP4");
    EXPECT_EQ(row.target, L"1280x720");
    EXPECT_EQ(row.size, L"0.73 MB");
  }
  ASSERT_EQ(afterDismiss.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(afterDismiss[i].format, chosen[i].format) << i;
    EXPECT_EQ(afterDismiss[i].target, chosen[i].target) << i;
    EXPECT_EQ(afterDismiss[i].size, chosen[i].size) << i;
  }
  EXPECT_EQ(results, (std::vector<std::string>{"Completed", "Completed", "Completed"}));
  // The output takes the format's caption as its extension.
  for (const char* name : {"a_1.MP4", "b_1.MP4", "c_1.MP4"}) {
    const Video v = VideoOf(name);
    EXPECT_EQ(v.codec, "h264") << name;
    EXPECT_EQ(v.width, 1280) << name;
    EXPECT_EQ(v.height, 720) << name;
    EXPECT_NE(v.container.find("mp4"), std::string::npos) << name << " " << v.container;
  }
  for (const char* name : {"a_1.WMV", "b_1.WMV", "c_1.WMV"}) EXPECT_FALSE(fs::exists(out + "/" + name)) << name;
}

// Mobile Device → Samsung → Galaxy S4 for all; then row 2's settings icon →
// Audio, WMA at 128 kbit/s. The device's files take the small-screen size;
// only row 2's file changes to audio.
TEST_F(OutputFormatScenario, DevicePresetForAllThenOneRowAloneToWma) {
  const std::vector<std::string> clips = Clips();
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  std::vector<RowTexts> device, perFile;
  CString firstModel;
  d.Then([&] {
    List(dlg, clips);
    ClickMain(1021);
  });
  d.Then([&] {
    ClickDialog(1134);  // Mobile Device
    Pick(1260, L"Samsung");
    firstModel = TextOf(d.FindById(Dialog(), 1261));
    Pick(1261, L"Galaxy S4");
    ClickDialog(3);
  });
  d.Then([&] {
    device = ReadRows();
    d.Click(::GetDlgItem(Rows()[1], 1015));  // row 2's settings icon
  });
  d.Then([&] {
    ASSERT_NE(Dialog(), nullptr);
    ClickDialog(1136);  // Audio
    Pick(1262, L"WMA");
    Pick(1263, L"128 Kbps");
    ClickDialog(3);
  });
  d.Then([&] { perFile = ReadRows(); });
  ConvertAndReadResults();
  CloseWithYes();
  dlg.DoModal();
  EXPECT_FALSE(d.Stuck());

  EXPECT_EQ(firstModel, L"Galaxy S");
  ASSERT_EQ(device.size(), 3u);
  for (const RowTexts& row : device) {
    EXPECT_EQ(row.format, L"mp4");
    EXPECT_EQ(row.target, L"Galaxy S4");
  }
  ASSERT_EQ(perFile.size(), 3u);
  EXPECT_EQ(perFile[1].format, L"WMA");
  EXPECT_EQ(perFile[1].target, L"");
  for (std::size_t i : {0u, 2u}) {
    EXPECT_EQ(perFile[i].format, device[i].format) << i;
    EXPECT_EQ(perFile[i].target, device[i].target) << i;
    EXPECT_EQ(perFile[i].size, device[i].size) << i;
  }
  EXPECT_EQ(results, (std::vector<std::string>{"Completed", "Completed", "Completed"}));
  for (const char* name : {"a_1.mp4", "c_1.mp4"}) {
    const Video v = VideoOf(name);
    EXPECT_EQ(v.codec, "h264") << name;
    EXPECT_EQ(v.width, 320) << name;
    EXPECT_EQ(v.height, 240) << name;
    EXPECT_NE(v.container.find("mp4"), std::string::npos) << name << " " << v.container;
  }
  const auto wma = testmedia::probe_media(out + "/b_1.WMA");
  ASSERT_TRUE(wma.opened) << wma.error;
  EXPECT_EQ(wma.find(AVMEDIA_TYPE_VIDEO), nullptr);
  ASSERT_NE(wma.find(AVMEDIA_TYPE_AUDIO), nullptr);
  EXPECT_EQ(wma.find(AVMEDIA_TYPE_AUDIO)->codec_name, "wmav1");
  EXPECT_FALSE(fs::exists(out + "/b_1.mp4"));
}

// MKV at 1280x720, 30 fps, 48 kHz for all files; then a file of another size
// and a copy of the first are added: their rows show the whole choice, the
// copy's the size estimate the first one got, and the outputs have all of it.
TEST_F(OutputFormatScenario, FileAddedAfterAChoiceForAllGetsTheWholeChoice) {
  const std::string first = orv::test::MakeClip(env.Path("a.mp4"), 1.0, 320, 180);
  const std::string late = orv::test::MakeClip(env.Path("late clip é.mp4"), 1.0, 480, 270);
  const std::string copy = env.Path("a copy é.mp4");
  fs::copy_file(first, copy);
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  std::vector<RowTexts> before, rows;
  d.Then([&] {
    List(dlg, {first});
    before = ReadRows();
    ClickMain(1021);
  });
  d.Then([&] {
    ASSERT_NE(Dialog(), nullptr);
    ClickDialog(1172);  // Advanced Settings
    ClickDialog(1135);  // Video
    Pick(1275, L"MKV");
    Pick(1199, L"1280x720");
    Pick(1200, L"30");
    Pick(1268, L"48000 Hz");
    ClickDialog(3);
  });
  d.Then([&] {
    List(dlg, {late, copy});
    rows = ReadRows();
  });
  ConvertAndReadResults();
  CloseWithYes();
  dlg.DoModal();
  EXPECT_FALSE(d.Stuck());
  ASSERT_EQ(rows.size(), 3u);
  for (const RowTexts& row : rows) {
    EXPECT_EQ(row.format, L"MKV");
    EXPECT_EQ(row.target, L"1280x720");
  }
  ASSERT_EQ(before.size(), 1u);
  EXPECT_NE(rows[0].size, before[0].size);
  EXPECT_EQ(rows[2].size, rows[0].size);
  EXPECT_EQ(results, (std::vector<std::string>{"Completed", "Completed", "Completed"}));
  for (const char* name : {"a_1.MKV", "late clip é_1.MKV", "a copy é_1.MKV"}) {
    SCOPED_TRACE(name);
    const auto info = testmedia::probe_media(out + "/" + name);
    ASSERT_TRUE(info.opened) << info.error;
    EXPECT_EQ(info.format_name, "matroska,webm");
    const auto* v = info.find(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->width, 1280);
    EXPECT_EQ(v->height, 720);
    EXPECT_NEAR(av_q2d(v->frame_rate), 30.0, 0.01);
    const auto* a = info.find(AVMEDIA_TYPE_AUDIO);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->sample_rate, 48000);
  }
  EXPECT_FALSE(fs::exists(out + "/late clip é_1.mp4"));
}

// 1280x720 for all, then "Same as source": each row shows its own size again
// and the outputs keep the sources' sizes.
TEST_F(OutputFormatScenario, SameAsSourceBringsEachRowsOwnSizeBack) {
  const std::string a = orv::test::MakeClip(env.Path("a.mp4"), 1.0, 320, 180);
  const std::string b = orv::test::MakeClip(env.Path("b.mp4"), 1.0, 480, 270);
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  std::vector<RowTexts> listed, scaled, back;
  d.Then([&] {
    List(dlg, {a, b});
    listed = ReadRows();
    ClickMain(1021);
  });
  d.Then([&] {
    ClickDialog(1135);
    Pick(1262, L"MP4");
    Pick(1263, L"1280x720");
    ClickDialog(3);
  });
  d.Then([&] {
    scaled = ReadRows();
    ClickMain(1021);
  });
  d.Then([&] {
    Pick(1263, L"Same as source");
    ClickDialog(3);
  });
  d.Then([&] { back = ReadRows(); });
  ConvertAndReadResults();
  CloseWithYes();
  dlg.DoModal();
  EXPECT_FALSE(d.Stuck());
  ASSERT_EQ(back.size(), 2u);
  ASSERT_EQ(listed.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(scaled[i].target, L"1280x720") << i;
    EXPECT_EQ(back[i].target, listed[i].target) << i;
    EXPECT_EQ(back[i].size, listed[i].size) << i;
  }
  EXPECT_EQ(results, (std::vector<std::string>{"Completed", "Completed"}));
  const Video va = VideoOf("a_1.MP4"), vb = VideoOf("b_1.MP4");
  EXPECT_EQ(va.width, 320);
  EXPECT_EQ(va.height, 180);
  EXPECT_EQ(vb.width, 480);
  EXPECT_EQ(vb.height, 270);
}

// Ten-bit 4:2:0, 4:2:2 and 4:4:4 sources, and an 8-bit clip with a crop, a
// quarter turn, an effect and a text mark, converted through the main window
// into every video format and every device preset of the catalogue: every
// output is 8-bit 4:2:0 in a profile every player takes, and GStreamer's
// decoders read it to its end.
TEST_F(OutputFormatScenario, EveryVideoFormatAndDevicePlaysWhateverTheSourcesPictures) {
  const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
  if (!x264) GTEST_SKIP() << "libx264 is not in this build";
  auto takes = [x264](AVPixelFormat f) {
    for (const AVPixelFormat* p = x264->pix_fmts; p && *p != AV_PIX_FMT_NONE; ++p)
      if (*p == f) return true;
    return false;
  };
  struct Source {
    const char* name;
    const char* codec;
    const char* pixels;
  };
  std::vector<Source> sources;
  if (takes(AV_PIX_FMT_YUV420P10LE)) sources.push_back({"deep.mkv", "libx264", "yuv420p10le"});
  sources.push_back({"wide.mkv", "libx264", "yuv422p"});
  sources.push_back({"full.mkv", "libx264", "yuv444p"});
  sources.push_back({"edited.mp4", "mpeg4", "yuv420p"});
  std::vector<std::string> paths;
  for (const Source& src : sources) {
    testmedia::MediaSpec spec;
    spec.path = env.Path(src.name);
    // GStreamer's H.264 decoder takes a thread a processor, whatever the
    // affinity, and a stream of fewer pictures than that (the WMV preset's
    // H.264 in ASF) ends with none decoded on a many-core machine: 30 pictures.
    spec.duration = 1.2;
    spec.width = 96;
    spec.height = 64;
    spec.video_codec = src.codec;
    spec.pixel_format = src.pixels;
    std::string error;
    ASSERT_TRUE(testmedia::make_media(spec, &error)) << src.name << ": " << error;
    ASSERT_EQ(PictureOf(spec.path).pixels, src.pixels) << src.name;
    paths.push_back(spec.path);
  }
  // The edits as the editor's tabs leave them for the conversion: the crop
  // first, then a quarter turn, Sepia and a text mark on the cropped picture.
  CBrannochApp& app = theApp;
  app.m_arrFileEffects.RemoveAll();
  app.m_arrEffectOrder.RemoveAll();
  AllEffectApplied r;
  r.m_strSourcePath = r.m_strEditInput = CString::FromUtf8(paths.back().c_str());
  r.m_bCrop = 1;
  r.m_nCropLeft = 20;
  r.m_nCropTop = 10;
  r.m_nCropRight = 240;
  r.m_nCropBottom = 130;
  r.m_bRotateCw = 1;
  r.m_nRotateCwAngle = 90;
  r.m_bColourAdjust = 1;
  r.m_dContrast = 0.5;
  r.m_dSaturation = 1.5;
  r.m_dGamma = 5.0;
  r.m_bSepia = 1;
  r.m_bTextMark = 1;
  r.m_strMarkText = L"Hi";
  r.m_strFontFace = L"Arial";
  r.m_strFontSize = L"8";
  r.m_strFontColour = L"ffffff";
  app.m_arrFileEffects.Add(r);
  OrderEfect o;
  o.m_strFile = r.m_strSourcePath;
  o.m_strEffect = L"crop";
  o.m_nApplied = 1;
  app.m_arrEffectOrder.Add(o);

  struct Case {
    CString format;  // a video format, or a device model
    CString brand;   // empty for a video format
  };
  std::vector<Case> cases;
  for (const wchar_t* f : orv::catalogue::VideoFormats()) cases.push_back({f, L""});
  for (const wchar_t* b : orv::catalogue::Brands())
    for (const wchar_t* m : orv::catalogue::ModelsOf(b)) cases.push_back({m, b});

  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  d.Then([&] { List(dlg, paths); });
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    if (c.brand.IsEmpty())
      ChooseForAll(c.format, false);
    else
      ChooseDevice(c.brand, c.format);
    d.Then([this] { resultsRead = false; });
    ConvertAndReadResults();
    // Each case's outputs to a folder of its own: the next one writes the same names.
    d.Then([this, k] {
      const fs::path folder = fs::path(out) / ("case" + std::to_string(k));
      fs::create_directories(folder);
      for (const auto& e : fs::directory_iterator(out))
        if (e.is_regular_file()) fs::rename(e.path(), folder / e.path().filename());
    });
  }
  CloseWithYes();
  dlg.DoModal();
  theApp.m_arrFileEffects.RemoveAll();
  theApp.m_arrEffectOrder.RemoveAll();
  EXPECT_FALSE(d.Stuck());
  EXPECT_EQ(results, std::vector<std::string>(cases.size() * sources.size(), "Completed"));

  std::vector<std::string> decodable;
  std::map<std::string, bool> demuxers;
  const bool gst = orv::test::OnPath("gst-launch-1.0") && orv::test::OnPath("gst-inspect-1.0");
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const fs::path folder = fs::path(out) / ("case" + std::to_string(k));
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
      ++files;
      const std::string path = e.path().string();
      SCOPED_TRACE(cases[k].format.ToUtf8() + ": " + e.path().filename().string());
      const Picture p = PictureOf(path);
      ASSERT_TRUE(p.opened) << "no video";
      EXPECT_EQ(p.depth, 8) << p.pixels;
      EXPECT_EQ(p.chromaW, 1) << p.pixels;
      EXPECT_EQ(p.chromaH, 1) << p.pixels;
      EXPECT_TRUE(PlayableProfile(p)) << p.codec << " profile " << p.profile;
      const char* demuxer = GstDemuxerFor(p.container);
      if (gst && *demuxer) {
        if (!demuxers.count(demuxer)) demuxers[demuxer] = GstHas(demuxer);
        if (demuxers[demuxer]) decodable.push_back(path);
      }
    }
    EXPECT_EQ(files, sources.size()) << cases[k].format.ToUtf8();
  }
  if (!gst) GTEST_SKIP() << "gst-launch-1.0 is not installed: the outputs were not decoded by GStreamer";
  ASSERT_FALSE(decodable.empty());
  // A few processes for them all; the files one by one only to name a failure.
  constexpr std::size_t kPerProcess = 24;
  for (std::size_t first = 0; first < decodable.size(); first += kPerProcess) {
    const std::vector<std::string> some(
        decodable.begin() + static_cast<std::ptrdiff_t>(first),
        decodable.begin() + static_cast<std::ptrdiff_t>(std::min(decodable.size(), first + kPerProcess)));
    if (GstDecodes(some)) continue;
    for (const std::string& f : some) EXPECT_TRUE(GstDecodes({f})) << f;
  }
}

// Every format of Default Presets and one model of every brand, on a 48 kHz
// stereo and a 44.1 kHz mono source: each takes what its container and
// codecs can carry (SWF and FLV the Flash rates) and gives a file that
// GStreamer decodes.
TEST_F(OutputFormatScenario, EveryPresetConvertsOrdinarySoundAndTheFilesDecode) {
  struct Source {
    const char* name;
    int rate, channels;
  };
  const Source sources[] = {{"s48.mkv", 48000, 2}, {"m44.mp4", 44100, 1}};
  std::vector<std::string> paths;
  for (const Source& src : sources) {
    testmedia::MediaSpec spec;
    spec.path = env.Path(src.name);
    // GStreamer's H.264 decoder takes a thread a processor, whatever the
    // affinity, and a stream of fewer pictures than that (the WMV preset's
    // H.264 in ASF) ends with none decoded on a many-core machine: 30 pictures.
    spec.duration = 1.2;
    spec.width = 64;
    spec.height = 48;
    spec.sample_rate = src.rate;
    spec.channels = src.channels;
    std::string error;
    ASSERT_TRUE(testmedia::make_media(spec, &error)) << src.name << ": " << error;
    paths.push_back(spec.path);
  }
  struct Case {
    CString format;  // a format, or a device model
    CString brand;   // a device's brand; empty for a format
    bool audio = false;
  };
  std::vector<Case> cases;
  for (const wchar_t* f : orv::catalogue::VideoFormats()) cases.push_back({f, L"", false});
  for (const wchar_t* f : orv::catalogue::AudioFormats()) cases.push_back({f, L"", true});
  for (const wchar_t* b : orv::catalogue::Brands())
    if (!orv::catalogue::ModelsOf(b).empty()) cases.push_back({orv::catalogue::ModelsOf(b).front(), b, false});

  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  d.Then([&] { List(dlg, paths); });
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    if (c.brand.IsEmpty())
      ChooseForAll(c.format, c.audio);
    else
      ChooseDevice(c.brand, c.format);
    d.Then([this] { resultsRead = false; });
    ConvertAndReadResults();
    d.Then([this, k] {
      const fs::path folder = fs::path(out) / ("case" + std::to_string(k));
      fs::create_directories(folder);
      for (const auto& e : fs::directory_iterator(out))
        if (e.is_regular_file()) fs::rename(e.path(), folder / e.path().filename());
    });
  }
  CloseWithYes();
  dlg.DoModal();
  EXPECT_FALSE(d.Stuck());
  ASSERT_EQ(results.size(), cases.size() * std::size(sources));
  std::vector<std::string> files;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(cases[k].format.ToUtf8());
    for (std::size_t i = 0; i < std::size(sources); ++i)
      EXPECT_EQ(results[k * std::size(sources) + i], "Completed") << resultNames[k * std::size(sources) + i];
    const fs::path folder = fs::path(out) / ("case" + std::to_string(k));
    std::size_t made = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
      ++made;
      const auto info = testmedia::probe_media(e.path().string());
      EXPECT_TRUE(info.opened && info.find(AVMEDIA_TYPE_AUDIO)) << e.path().filename();
      files.push_back(e.path().string());
    }
    EXPECT_EQ(made, std::size(sources));
  }
  if (!orv::test::OnPath("gst-launch-1.0") || !orv::test::OnPath("gst-inspect-1.0"))
    GTEST_SKIP() << "GStreamer is not installed: the outputs were not decoded by it";
  // The element GStreamer reads each container with (SWF has none); a
  // container whose element this installation lacks is not decoded.
  const std::map<std::string, const char*> readers = {
      {"MOV", "qtdemux"},        {"MP4", "qtdemux"},         {"M4V", "qtdemux"},        {"F4V", "qtdemux"},
      {"M4A", "qtdemux"},        {"M4B", "qtdemux"},         {"M4R", "qtdemux"},        {"3GP", "qtdemux"},
      {"MKV", "matroskademux"},  {"WEBM", "matroskademux"},  {"MKA", "matroskademux"},  {"FLV", "flvdemux"},
      {"AVI", "avidemux"},       {"WMV", "asfdemux"},        {"ASF", "asfdemux"},       {"WMA", "asfdemux"},
      {"VOB", "mpegpsdemux"},    {"MP3", "mpegaudioparse"},  {"AAC", "aacparse"},       {"WAV", "wavparse"},
      {"AC3", "ac3parse"},       {"AIFF", "aiffparse"},      {"OGG", "oggdemux"},       {"FLAC", "flacparse"}};
  std::map<std::string, bool> present;
  std::vector<std::string> decodable, undecoded;
  for (const std::string& f : files) {
    std::string ext = fs::path(f).extension().string().substr(1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
    const auto reader = readers.find(ext);
    if (reader != readers.end() && !present.count(reader->second)) present[reader->second] = GstHas(reader->second);
    if (reader != readers.end() && present[reader->second])
      decodable.push_back(f);
    else
      undecoded.push_back(ext);
  }
  if (!undecoded.empty()) std::printf("not decoded by GStreamer (no reader installed): %zu files\n", undecoded.size());
  ASSERT_FALSE(decodable.empty());
  // A few processes for them all; the files one by one only to name a failure.
  constexpr std::size_t kPerProcess = 24;
  for (std::size_t first = 0; first < decodable.size(); first += kPerProcess) {
    const std::vector<std::string> some(
        decodable.begin() + static_cast<std::ptrdiff_t>(first),
        decodable.begin() + static_cast<std::ptrdiff_t>(std::min(decodable.size(), first + kPerProcess)));
    if (GstDecodes(some)) continue;
    for (const std::string& f : some) EXPECT_TRUE(GstDecodes({f})) << f;
  }
}

// To WAV with three ticked rows, one of them without sound: each row's
// status stands against its own file, the silent one saying why it got no
// job, and only the two with sound leave a file.
TEST_F(OutputFormatScenario, ARowWithoutAJobSaysWhyAndTheOthersKeepTheirOwnStatus) {
  std::vector<std::string> paths;
  for (const char* name : {"src444.mp4", "src10bit.mp4", "src422.mkv"}) {
    testmedia::MediaSpec spec;
    spec.path = env.Path(name);
    spec.duration = 0.3;
    spec.width = 64;
    spec.height = 48;
    spec.audio = std::string(name) != "src10bit.mp4";
    std::string error;
    ASSERT_TRUE(testmedia::make_media(spec, &error)) << name << ": " << error;
    paths.push_back(spec.path);
  }
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  d.Then([&] { List(dlg, paths); });
  ChooseForAll(L"WAV", true);
  ConvertAndReadResults();
  CloseWithYes();
  dlg.DoModal();
  EXPECT_FALSE(d.Stuck());
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < results.size(); ++i)
    rows.push_back(fs::path(resultNames[i]).filename().string() + " " + results[i]);
  EXPECT_EQ(rows, (std::vector<std::string>{"src422.mkv Completed", "src10bit.mp4 No audio stream to convert to WAV",
                                            "src444.mp4 Completed"}));
  EXPECT_TRUE(fs::exists(out + "/src422_1.WAV"));
  EXPECT_TRUE(fs::exists(out + "/src444_1.WAV"));
  EXPECT_FALSE(fs::exists(out + "/src10bit_1.WAV"));
}

// Mobile Device opens on Apple / iPhone X: OK without touching the lists
// applies what picking them applies (an MKV source becomes MP4 with AAC,
// not MKV with Vorbis).
TEST_F(OutputFormatScenario, TheDeviceShownIsTheDeviceApplied) {
  const std::string clip = orv::test::MakeClip(env.Path("a.mkv"), 0.3, 96, 64);
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  std::vector<RowTexts> untouched, picked;
  d.Then([&] { List(dlg, {clip}); });
  d.Then([this] { ClickMain(1021); });
  d.Then([this] {
    ASSERT_NE(Dialog(), nullptr);
    ClickDialog(1134);
    EXPECT_EQ(TextOf(d.FindById(Dialog(), 1260)), CString(L"Apple"));
    EXPECT_EQ(TextOf(d.FindById(Dialog(), 1261)), CString(L"iPhone X"));
    ClickDialog(3);
  });
  d.Then([&] { untouched = ReadRows(); });
  ConvertAndReadResults();
  d.Then([this] {
    resultsRead = false;
    fs::create_directories(out + "/untouched");
    for (const auto& e : fs::directory_iterator(out))
      if (e.is_regular_file()) fs::rename(e.path(), out + "/untouched/" + e.path().filename().string());
  });
  ChooseDevice(L"Apple", L"iPhone X");
  d.Then([&] { picked = ReadRows(); });
  ConvertAndReadResults();
  CloseWithYes();
  dlg.DoModal();
  EXPECT_FALSE(d.Stuck());
  ASSERT_EQ(untouched.size(), 1u);
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(untouched[0].format, picked[0].format);
  EXPECT_EQ(untouched[0].target, CString(L"iPhone X"));
  EXPECT_EQ(untouched[0].target, picked[0].target);
  EXPECT_EQ(results, (std::vector<std::string>{"Completed", "Completed"}));
  std::vector<fs::path> made;
  for (const char* folder : {"/untouched", ""})
    for (const auto& e : fs::directory_iterator(out + folder))
      if (e.is_regular_file()) made.push_back(e.path());
  ASSERT_EQ(made.size(), 2u);
  for (const fs::path& f : made) {
    SCOPED_TRACE(f.string());
    const auto info = testmedia::probe_media(f.string());
    ASSERT_TRUE(info.opened) << info.error;
    EXPECT_EQ(info.format_name, "mov,mp4,m4a,3gp,3g2,mj2");
    ASSERT_NE(info.find(AVMEDIA_TYPE_AUDIO), nullptr);
    EXPECT_EQ(info.find(AVMEDIA_TYPE_AUDIO)->codec_name, "aac");
    ASSERT_NE(info.find(AVMEDIA_TYPE_VIDEO), nullptr);
    EXPECT_EQ(info.find(AVMEDIA_TYPE_VIDEO)->codec_name, "h264");
  }
  EXPECT_EQ(made[0].filename(), made[1].filename());
}

// A source cut right after its "mdat" tag converts to nothing: its row says
// it failed and why (no codec is missing) while the one beside it is
// "Completed", to MP4 and to WAV. WAV
// with the codec "pcm" picked in the Advanced Settings tab is 16-bit PCM.
TEST_F(OutputFormatScenario, WavPcmIsPcmAndAnEmptyOutputFails) {
  const std::string clip = orv::test::MakeClip(env.Path("a.mp4"), 0.4, 96, 64);
  // Index first, then the data: the cut keeps an index whose data is gone.
  const std::string fast = env.Path("fast.mp4");
  {
    testmedia::MediaSpec spec;
    spec.path = env.Path("plain.mp4");
    spec.duration = 0.4;
    spec.width = 96;
    spec.height = 64;
    std::string error;
    ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;
    TranscodeJob job;
    job.mode = TRANSCODE_MODE_SILENT;
    std::vector<std::string> args{"1.exe", "-i", spec.path, "-c", "copy", "-movflags", "+faststart", "-y", fast};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(ffmpeg_main(&job, static_cast<int>(args.size()), argv.data()), 0);
  }
  std::ifstream in(fast, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t mdat = bytes.find("mdat");
  ASSERT_NE(mdat, std::string::npos);
  const std::string cut = env.Path("b cut.mp4");
  std::ofstream(cut, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(mdat + 4));

  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  d.Then([&] { List(dlg, {clip, cut}); });
  ChooseForAll(L"MP4", false);
  ConvertAndReadResults();
  d.Then([&] {
    resultsRead = false;
    ClickMain(1021);
  });
  d.Then([&] {
    ASSERT_NE(Dialog(), nullptr);
    ClickDialog(1172);  // Advanced Settings
    ClickDialog(1136);  // Audio
    Pick(1275, L"WAV");
    Pick(1266, L"pcm");
    ClickDialog(3);
  });
  ConvertAndReadResults();
  CloseWithYes();
  dlg.DoModal();
  EXPECT_FALSE(d.Stuck());
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(std::count_if(resultNames.begin(), resultNames.end(),
                          [](const std::string& n) { return n.find("cut") != std::string::npos; }),
            2);
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (resultNames[i].find("cut") == std::string::npos) {
      EXPECT_EQ(results[i], "Completed");
    } else {
      EXPECT_EQ(results[i].rfind("Failed: the source is damaged or incomplete (", 0), 0u) << results[i];
      EXPECT_NE(results[i].find("partial file"), std::string::npos) << results[i];
    }
  }
  const auto wav = testmedia::probe_media(out + "/a_1.WAV");
  ASSERT_TRUE(wav.opened) << wav.error;
  EXPECT_EQ(wav.format_name, "wav");
  ASSERT_NE(wav.find(AVMEDIA_TYPE_AUDIO), nullptr);
  EXPECT_EQ(wav.find(AVMEDIA_TYPE_AUDIO)->codec_name, "pcm_s16le");
  EXPECT_TRUE(fs::exists(out + "/a_1.MP4"));
  // Nothing is left under the failed file's names.
  EXPECT_FALSE(fs::exists(out + "/b cut_1.MP4"));
  EXPECT_FALSE(fs::exists(out + "/b cut_1.WAV"));
}

// OK with rows that fail to probe: one "Couldn't find stream information."
// box for them all, and their rows keep their own texts.
TEST_F(OutputFormatScenario, RowsThatFailToProbeGiveOneBox) {
  std::vector<std::string> broken;
  for (const char* name : {"one.h264", "two.h264", "three.h264", "four.h264"}) {
    broken.push_back(env.Path(name));
    std::ofstream(broken.back()) << "no media in here\n";
  }
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  std::vector<RowTexts> before, after;
  int boxes = 0;
  CString text;
  d.Then([&] {
    List(dlg, broken);
    before = ReadRows();
    ClickMain(1021);
  });
  d.Then([&] {
    Pick(1263, L"1280x720");
    ClickDialog(3);
  });
  // Every box that shows is counted and closed; the dialog ends after them.
  std::function<void()> countBoxes = [&] {
    if (HWND box = d.FindTopLevel(L"Error")) {
      ++boxes;
      text = TextOf(d.FindById(box, 1264));
      d.Click(d.FindById(box, IDOK));
      d.Then(countBoxes);
      return;
    }
    after = ReadRows();
  };
  d.Then(countBoxes);
  CloseWithYes();
  dlg.DoModal();
  EXPECT_FALSE(d.Stuck());
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(text, L"Couldn't find stream information.");
  ASSERT_EQ(after.size(), broken.size());
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].size, before[i].size) << i;
}

}  // namespace

// An MKV stores no bit rate for its sound: MP3 at "Auto" for it is estimated
// at the bit rate Convert asks the encoder for, not at nothing, and the
// estimate is near the size of the file Convert makes.
TEST_F(OutputFormatScenario, SoundWithoutAStoredBitrateIsEstimatedAtTheEncodersRate) {
  const std::string clip = orv::test::MakeClip(env.Path("b.mkv"), 8.0, 96, 64);
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  std::vector<RowTexts> rows;
  CString bitrate;
  d.Then([&] {
    List(dlg, {clip});
    ClickMain(1021);
  });
  d.Then([&] {
    ASSERT_NE(Dialog(), nullptr);
    ClickDialog(1136);  // Audio
    ClickDialog(1172);  // Advanced Settings
    Pick(1275, L"MP3");
    bitrate = TextOf(d.FindById(Dialog(), 1267));
    ClickDialog(3);
  });
  d.Then([&] { rows = ReadRows(); });
  ConvertAndReadResults();
  CloseWithYes();
  dlg.DoModal();
  EXPECT_FALSE(d.Stuck());

  EXPECT_EQ(bitrate, L"Auto");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].format, L"MP3");
  // 128 kbit/s over 8 s.
  EXPECT_EQ(rows[0].size, L"0.12 MB");
  EXPECT_EQ(results, (std::vector<std::string>{"Completed"}));
  const double made = static_cast<double>(fs::file_size(out + "/b_1.MP3")) / 1024 / 1024;
  EXPECT_GT(made, 0.08);
  EXPECT_LT(made, 0.18);
}
