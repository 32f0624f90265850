// The output-format dialog driven as a user through the test driver: the
// first opening, the Advanced Settings tab with a pick in every list, OK for
// all files (Return), reopening, Esc as a cancel, the keys it ignores,
// a per-file choice that leaves the global one in force, the presets.
#include "ui/AdvancedSetting.h"

#include <gtest/gtest.h>

#include "app/BrannochApp.h"
#include "app/frontend_codecs.h"
#include "controls/CDropList.h"
#include "platform/testing/test_driver.h"

inline void PrintTo(const CString& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }

namespace {

using orv::platform::test::Driver;

CString Text(HWND h) {
  wchar_t buf[128] = {};
  ::GetWindowText(h, buf, 128);
  return buf;
}

class AdvancedSettingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CBrannochApp& app = theApp;
    app.m_arrGlobalSettings.RemoveAll();
    app.m_arrFileSettings.RemoveAll();
    app.m_stOutputSettings = AdvancedSet();
    app.m_nOutputMode = 2;
    app.m_nOutputTab = 1;
    app.m_pFileList = nullptr;
    app.m_bBusy.store(0);
    app.m_llSourceAudioBitrate = 77;
  }
  void TearDown() override { SetUp(); }

  // Opens list `id` of the active dialog and clicks the item with that text.
  void Pick(Driver& d, int id, const wchar_t* text) {
    HWND button = d.Find(id);
    ASSERT_NE(button, nullptr) << id;
    auto* drop = static_cast<CDropButton*>(CWnd::FromHandlePermanent(button));
    ASSERT_NE(drop, nullptr);
    d.AdvanceClock(1000);
    d.Click(button);
    CDropList* list = drop->GetDropList();
    const int i = list->FindStringExact(-1, text);
    ASSERT_GE(i, 0) << CString(text).ToUtf8();
    d.Click(d.ScreenPoint(list->m_hWnd, POINT{20, i * list->ItemHeight() + list->ItemHeight() / 2}));
    EXPECT_EQ(Text(button), CString(text)) << id;
  }
  // Each label of the Advanced Settings tab stands level with its list, before it.
  static void ExpectLabelsBesideTheirLists(Driver& d) {
    for (auto [label, list] : {std::pair{1274, 1275}, {1127, 1198}, {1125, 1200}, {1175, 1199}, {1177, 1265},
                               {1178, 1266}, {1179, 1267}, {1180, 1268}, {1181, 1269}}) {
      RECT a, b;
      ::GetWindowRect(d.Find(label), &a);
      ::GetWindowRect(d.Find(list), &b);
      EXPECT_NEAR(a.top + a.bottom, b.top + b.bottom, 4) << label;
      EXPECT_LT(a.right, b.left) << label;
    }
  }
  static int Height(HWND h) {
    RECT r;
    ::GetWindowRect(h, &r);
    return r.bottom - r.top;
  }
  static std::vector<std::wstring> Items(HWND button) {
    auto* drop = static_cast<CDropButton*>(CWnd::FromHandlePermanent(button));
    std::vector<std::wstring> out;
    CDropList* list = drop ? drop->GetDropList() : nullptr;
    for (int i = 0; list && i < list->GetCount(); ++i) {
      CString t;
      list->GetText(i, t);
      out.push_back(t.Str());
    }
    return out;
  }
};

TEST_F(AdvancedSettingTest, AdvancedPicksOkForAllThenReopenAndClose) {
  CBrannochApp& app = theApp;
  Driver d;
  CString format, resolution;
  int half = 0, full = 0;
  COLORREF advancedTab = 0;
  bool videoChecked = false;
  std::vector<std::wstring> mkvAudio;
  d.Then([&] {
    HWND dlg = ::GetActiveWindow();
    format = Text(d.Find(1262));
    resolution = Text(d.Find(1263));
    videoChecked = ::IsDlgButtonChecked(dlg, 1135) == BST_CHECKED;
    half = Height(dlg);
    if (const char* shots = getenv("ORV_SHOTS")) d.SaveScreen(std::string(shots) + "/presets.png");
    d.Click(d.Find(1172));
    full = Height(dlg);
    // The chosen tab shows in orange once the window has grown.
    RECT tab;
    ::GetWindowRect(d.Find(1172), &tab);
    advancedTab = d.ScreenPixel(tab.left + 4, tab.top + 4);
    ExpectLabelsBesideTheirLists(d);
    Pick(d, 1275, L"MKV");
    EXPECT_EQ(Text(d.Find(1198)), L"H264");  // the format's codec caption after a pick
    mkvAudio = Items(d.Find(1266));
    Pick(d, 1198, L"HEVC");
    Pick(d, 1200, L"30");
    Pick(d, 1199, L"1280x720");
    Pick(d, 1265, L"HD");
    Pick(d, 1266, L"ac3");
    Pick(d, 1267, L"128 Kbps");
    Pick(d, 1268, L"44100 Hz");
    Pick(d, 1269, L"1");
    if (const char* shots = getenv("ORV_SHOTS")) d.SaveScreen(std::string(shots) + "/advanced.png");
    for (int vk : {VK_SPACE, VK_DOWN}) d.Key(vk);  // nothing closes
    EXPECT_TRUE(::IsWindowVisible(dlg));
    d.Key(VK_RETURN);  // OK (control 3, not IDOK)
  });
  EXPECT_EQ(AdvancedSetting::OpenForAllFiles(), IDOK);
  EXPECT_FALSE(d.Stuck());
  EXPECT_EQ(format, L"MP4");
  EXPECT_EQ(resolution, L"Same as source");
  EXPECT_TRUE(videoChecked);
  EXPECT_GT(full, half);
  EXPECT_EQ(advancedTab, RGB(0x00, 0x7E, 0xE5));
  EXPECT_EQ(mkvAudio, (std::vector<std::wstring>{L"Auto", L"aac", L"ac3", L"mp3"}));

  ASSERT_EQ(app.m_arrGlobalSettings.GetSize(), 1);
  const AdvancedSet& g = app.m_arrGlobalSettings[0];
  EXPECT_EQ(g.m_strFormat, L"MKV");
  EXPECT_EQ(g.m_strVideoCodec, L"HEVC");
  EXPECT_EQ(g.m_strFrameRate, L"30");
  EXPECT_EQ(g.m_strResolution, L"1280x720");
  EXPECT_EQ(g.m_strQuality, L"HD");
  EXPECT_EQ(g.m_strAudioCodec, L"ac3");
  EXPECT_EQ(g.m_strBitrate, L"128 Kbps");
  EXPECT_EQ(g.m_strSampleRate, L"44100 Hz");
  EXPECT_EQ(g.m_strChannel, L"1");
  EXPECT_EQ(g.m_nMode, 2);
  EXPECT_EQ(g.m_nPresetTab, 0);
  EXPECT_EQ(app.m_llAudioBitrate, 128);

  // Reopened: the stored captions; a pick then Esc is a cancel, as the
  // close button is.
  CString codec, rate, quality;
  d.Then([&] {
    if (const char* shots = getenv("ORV_SHOTS")) d.SaveScreen(std::string(shots) + "/reopened.png");
    // Reopened on Advanced Settings, every label still stands level with its
    // list, the audio ones too.
    ExpectLabelsBesideTheirLists(d);
    codec = Text(d.Find(1198));
    rate = Text(d.Find(1200));
    quality = Text(d.Find(1265));
    Pick(d, 1199, L"640x360");
    Pick(d, 1275, L"AVI");
    d.Key(VK_ESCAPE);
  });
  EXPECT_EQ(AdvancedSetting::OpenForAllFiles(), IDOK);
  EXPECT_EQ(codec, L"HEVC");
  EXPECT_EQ(rate, L"30");
  EXPECT_EQ(quality, L"HD");
  EXPECT_EQ(app.m_stOutputSettings.m_strResolution, L"1280x720");  // the dismissed picks are gone
  EXPECT_EQ(app.m_stOutputSettings.m_strFormat, L"MKV");
  EXPECT_EQ(app.m_arrGlobalSettings[0].m_strResolution, L"1280x720");
  EXPECT_EQ(app.m_nOutputTab, 0);
}

TEST_F(AdvancedSettingTest, PresetsAudioAndDevicesAndAPerFileChoice) {
  CBrannochApp& app = theApp;
  Driver d;
  d.Then([&] {
    d.Click(d.Find(1136));  // Audio
    Pick(d, 1262, L"WMA");
    Pick(d, 1263, L"128 Kbps");
    d.Click(d.Find(3));
  });
  EXPECT_EQ(AdvancedSetting::OpenForAllFiles(), IDOK);
  ASSERT_EQ(app.m_arrGlobalSettings.GetSize(), 1);
  EXPECT_EQ(app.m_arrGlobalSettings[0].m_strFormat, L"WMA");
  EXPECT_EQ(app.m_arrGlobalSettings[0].m_strResolution, L"128 Kbps");
  EXPECT_EQ(app.m_arrGlobalSettings[0].m_strBitrate, L"128 Kbps");
  EXPECT_EQ(app.m_arrGlobalSettings[0].m_strAudioCodec, L"Auto");
  EXPECT_EQ(app.m_arrGlobalSettings[0].m_nMode, 3);
  EXPECT_EQ(app.m_llAudioBitrate, 128);

  // A device for one file: Sony gives its first model and the "mp4" format;
  // without rows nothing is stored, and the global choice stays the record.
  CString model;
  d.Then([&] {
    d.Click(d.Find(1134));
    Pick(d, 1260, L"Sony");
    model = Text(d.Find(1261));
    EXPECT_EQ(theApp.m_stOutputSettings.m_strFormat, L"mp4");
    d.Click(d.Find(3));
  });
  EXPECT_EQ(AdvancedSetting::OpenForFile(CString::FromUtf8("/v/b ü.mp4")), IDOK);
  EXPECT_EQ(model, L"Xperia X10");
  EXPECT_EQ(app.m_strSettingsFileKey, CString::FromUtf8("/v/b ü.mp4"));
  EXPECT_EQ(app.m_arrFileSettings.GetSize(), 0);
  EXPECT_EQ(app.m_stOutputSettings.m_strFormat, L"WMA");
  EXPECT_EQ(app.m_arrGlobalSettings[0].m_strFormat, L"WMA");

  // Busy: the dialog does not open.
  app.m_bBusy.store(1);
  EXPECT_EQ(AdvancedSetting::OpenForAllFiles(), -1);
}

}  // namespace
