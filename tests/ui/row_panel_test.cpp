// The file rows as a user sees them: each thumbnail carries the play mark,
// a song or a file whose pictures cannot be read shows the placeholder
// instead of a black box; the labels, icons and fonts of the panel; the file
// name as a tooltip; Enter and Esc in a row leave it shown; the wheel moves
// one row a notch and stops with the last row on the list's bottom; a row
// added after the output-format dialog looks like the others.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/BrannochApp.h"
#include "app/MediaLoader.h"
#include "app/control_ids.h"
#include "app/jobs_common.h"
#include "controls/CListCtrlCustom.h"
#include "platform/afxwin.h"
#include "platform/backend/backend.h"
#include "platform/image/image.h"
#include "platform/testing/test_driver.h"
#include "tests/support/main_window_fixture.h"
#include "tools/testmedia/testmedia.h"
#include "ui/CBrannochDlg.h"

namespace {

namespace fs = std::filesystem;
using orv::test::TextOf;

constexpr COLORREF kFrame = 0x423838;
constexpr COLORREF kPanel = 0x433939;  // the texts' ground, a shade off the frame's

class RowPanelTest : public orv::test::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    // The install folder holds the pictures orv-register copies there.
    for (const char* name : {"play.png", "dummy.bmp"})
      fs::copy_file(std::string(ORV_DATA_STAGE) + "/" + name, env.Path("install/") + name,
                    fs::copy_options::overwrite_existing);
    theApp.m_arrSourceFiles.RemoveAll();
    theApp.m_arrDurations.RemoveAll();
    theApp.m_arrThumbnails.RemoveAll();
    theApp.m_arrTempFiles.RemoveAll();
    theApp.m_arrGlobalSettings.RemoveAll();
    theApp.m_arrFileSettings.RemoveAll();
  }
  void TearDown() override {
    theApp.m_arrGlobalSettings.RemoveAll();
    theApp.m_arrFileSettings.RemoveAll();
    MainWindowFixture::TearDown();
  }
  std::string Song(const std::string& rel) {
    testmedia::MediaSpec spec;
    spec.path = env.Path(rel);
    spec.duration = 1.0;
    spec.video = false;
    std::string error;
    EXPECT_TRUE(testmedia::make_media(spec, &error)) << error;
    return spec.path;
  }
  // A clip whose streams are all there but whose pictures are zeros.
  std::string Unreadable(const std::string& rel) {
    const std::string path = Clip(rel, 1.0);
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::size_t at = bytes.find("mdat");
    EXPECT_NE(at, std::string::npos);
    if (at == std::string::npos || at < 4) return path;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at - 4);
    const std::size_t size = (std::size_t{b[0]} << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    f.seekp(static_cast<std::streamoff>(at + 4));
    const std::string zeros(std::min(size - 8, bytes.size() - at - 4), '\0');
    f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    return path;
  }
  HWND In(HWND row, int id) const { return ::GetDlgItem(row, id); }
  // Pixels of a control's client area, as shown.
  std::vector<COLORREF> Pixels(HWND h) const {
    std::vector<COLORREF> out;
    const orv::gdi::SurfacePtr shown = orv::platform::CaptureWindow(h);
    if (!shown) return out;
    for (int y = 0; y < shown->Height(); ++y)
      for (int x = 0; x < shown->Width(); ++x) {
        const std::uint32_t p = shown->Row(y)[x];
        out.push_back(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
      }
    return out;
  }
  // A pixel of a picture, not of the skin's greys.
  static bool Coloured(COLORREF c) {
    const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    return std::max({r, g, b}) - std::min({r, g, b}) > 24;
  }
  static bool Bright(COLORREF c) { return GetRValue(c) > 0xC0 && GetGValue(c) > 0xC0 && GetBValue(c) > 0xC0; }
  static bool Light(COLORREF c) { return GetRValue(c) > 0x90 && GetGValue(c) > 0x90 && GetBValue(c) > 0x90; }
  CString Placeholder() const { return CString::FromUtf8((env.Path("install") + "/dummy.bmp").c_str()); }
  bool Listed(const CString& path) const {
    for (INT_PTR i = 0; i < theApp.m_arrTempFiles.GetSize(); ++i)
      if (theApp.m_arrTempFiles[i] == path) return true;
    return false;
  }
};

// A clip shows its first frame with the play mark in the middle; a song and
// a clip without a readable picture show the install folder's placeholder,
// which no clean-up ever deletes.
TEST_F(RowPanelTest, ThumbnailsCarryThePlayMarkOrThePlaceholder) {
  const std::string clip = Clip("a clip ü.mp4", 1.0);
  const std::string song = Song("song.m4a");
  const std::string broken = Unreadable("broken.mp4");
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  d.Then([&] {
    List(dlg, {clip, song, broken});
    d.RunUntilIdle();
    ASSERT_EQ(Rows().size(), 3u);
    ASSERT_EQ(theApp.m_arrThumbnails.GetSize(), 3);

    // The clip: the marked picture is a working file, BMP data as the
    // thumbnail is saved; its middle is the mark's light triangle, its
    // corners the frame's colours.
    const CString marked = theApp.m_arrThumbnails[0];
    EXPECT_NE(marked, MediaLoader::ThumbnailPathOf(0));
    std::ifstream in(marked.ToUtf8(), std::ios::binary);
    char head[2] = {};
    in.read(head, 2);
    EXPECT_EQ(std::string(head, 2), "BM");
    EXPECT_TRUE(Listed(marked));
    EXPECT_TRUE(Listed(MediaLoader::ThumbnailPathOf(0)));
    const HWND picture = In(Rows()[0], 1018);
    RECT rc;
    ::GetClientRect(picture, &rc);
    EXPECT_TRUE(Bright(d.ClientPixel(picture, rc.right / 2, rc.bottom / 2)));
    EXPECT_TRUE(Coloured(d.ClientPixel(picture, rc.right - 8, rc.bottom - 8)));
    EXPECT_TRUE(Coloured(d.ClientPixel(picture, rc.right / 2, rc.bottom - 8)));

    // The song and the broken clip: the placeholder, never a black box.
    for (int row : {1, 2}) {
      EXPECT_EQ(theApp.m_arrThumbnails[row], Placeholder()) << row;
      const std::vector<COLORREF> shown = Pixels(In(Rows()[row], 1018));
      EXPECT_EQ(std::count(shown.begin(), shown.end(), RGB(0, 0, 0)), 0) << row;
      EXPECT_GT(std::count_if(shown.begin(), shown.end(), Light), 20) << row;  // "No preview"
    }
    EXPECT_FALSE(Listed(Placeholder()));
    // A song has no resolution: no icon stands beside the empty texts.
    for (int id : {1009, 1013}) {
      EXPECT_TRUE(IsWindowVisible(In(Rows()[0], id))) << id;
      EXPECT_FALSE(IsWindowVisible(In(Rows()[1], id))) << id;
    }
  });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_FALSE(d.Stuck());
  EXPECT_TRUE(fs::exists(Placeholder().ToUtf8()));
}

// The panel's labels, icons and fonts; the file name as a tooltip, one tool
// however often the pointer moves; Enter and Esc in a row leave it shown.
TEST_F(RowPanelTest, LabelsIconsTooltipAndKeys) {
  const std::string clip = Clip("a clip.mp4", 1.0);
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  d.Then([&] {
    List(dlg, {clip});
    d.RunUntilIdle();
    ASSERT_EQ(Rows().size(), 1u);
    const HWND row = Rows()[0];
    // "Source" and "Output" in white; the texts on the panel's ground.
    for (int id : {1086, 1087}) {
      const std::vector<COLORREF> shown = Pixels(In(row, id));
      EXPECT_GT(std::count(shown.begin(), shown.end(), RGB(255, 255, 255)), 10) << id;
    }
    for (int id : {1056, 1057, 1058, 1059, 1061, 1060, 1086, 1087}) {
      RECT rc;
      ::GetClientRect(In(row, id), &rc);
      EXPECT_EQ(d.ClientPixel(In(row, id), rc.right - 2, rc.bottom / 2), kPanel) << id;
    }
    // The "Segoe UI" faces: 20 normal for the labels, 18 medium for the texts.
    auto font = [&](int id) {
      LOGFONTW lf{};
      HFONT f = reinterpret_cast<HFONT>(::SendMessage(In(row, id), WM_GETFONT, 0, 0));
      if (f) ::GetObjectW(f, sizeof lf, &lf);
      return lf;
    };
    for (int id : {1086, 1087}) {
      EXPECT_EQ(std::wstring(font(id).lfFaceName), L"Segoe UI") << id;
      EXPECT_EQ(font(id).lfHeight, 20) << id;
      EXPECT_EQ(font(id).lfWeight, FW_NORMAL) << id;
    }
    for (int id : {1056, 1057, 1058, 1059, 1061, 1060}) {
      EXPECT_EQ(std::wstring(font(id).lfFaceName), L"Segoe UI") << id;
      EXPECT_EQ(font(id).lfHeight, 18) << id;
      EXPECT_EQ(font(id).lfWeight, FW_MEDIUM) << id;
    }
    // The info icons, each drawn beside its text.
    for (int id = 1007; id <= 1013; ++id) {
      ASSERT_NE(In(row, id), nullptr) << id;
      EXPECT_TRUE(IsWindowVisible(In(row, id))) << id;
      const std::vector<COLORREF> shown = Pixels(In(row, id));
      EXPECT_GT(std::count_if(shown.begin(), shown.end(), [](COLORREF c) { return c != kFrame; }), 10) << id;
    }

    // The pointer rests on the name: its tooltip names the file.
    const HWND name = In(row, IDC_ROW_NAME);
    for (int i = 0; i < 100; ++i) d.MoveTo(d.ScreenPoint(name, POINT{4 + i % 20, 6}));
    d.AdvanceClockBy(3000, 100);
    HWND tip = nullptr;
    for (HWND w = ::FindWindowEx(nullptr, nullptr, TOOLTIPS_CLASS, nullptr); w;
         w = ::FindWindowEx(nullptr, w, TOOLTIPS_CLASS, nullptr))
      if (::IsWindowVisible(w)) tip = w;
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(TextOf(tip), CString(L"a clip.mp4"));
    EXPECT_EQ(::SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0), 1);

    // Enter and Esc on the row's check box, Esc on Edit: the row stays
    // (Enter on the focused Edit presses it, as on any focused button).
    for (auto [id, keys] : {std::pair{IDC_ROW_SELECT, std::vector<int>{VK_RETURN, VK_ESCAPE}},
                            std::pair{1016, std::vector<int>{VK_ESCAPE}}}) {
      ::SetFocus(In(row, id));
      for (int vk : keys) d.Key(vk);
      d.RunUntilIdle();
      EXPECT_TRUE(IsWindowVisible(row)) << id;
    }
    EXPECT_EQ(::IsDlgButtonChecked(row, IDC_ROW_SELECT), BST_CHECKED);
  });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_FALSE(d.Stuck());
}

// One row a notch, down to the last row standing on the list's bottom edge
// and no further; a row added after the output-format dialog has the same
// unframed format label as the rows before it.
TEST_F(RowPanelTest, WheelMovesOneRowANotchAndLateRowsLookTheSame) {
  const std::vector<std::string> clips = {Clip("a.mp4", 1.0), Clip("b.mp4", 1.0), Clip("c.mp4", 1.0)};
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  std::vector<int> tops;
  d.Then([&] {
    List(dlg, {clips[0], clips[1]});
    d.RunUntilIdle();
    ClickMain(1021);  // Output Format: the dialog's OK for all files
  });
  d.Then([&] { d.Click(d.Find(3)); });
  d.Then([&] {
    List(dlg, {clips[2]});
    d.RunUntilIdle();
    ASSERT_EQ(Rows().size(), 3u);
    // The format labels' edges: the late one like the first.
    const HWND first = In(Rows()[0], IDC_ROW_FORMAT), late = In(Rows()[2], IDC_ROW_FORMAT);
    RECT rc;
    ::GetClientRect(first, &rc);
    for (POINT p : {POINT{0, rc.bottom / 2}, POINT{rc.right / 2, 0}, POINT{rc.right - 1, rc.bottom / 2}})
      EXPECT_EQ(d.ClientPixel(late, p.x, p.y), d.ClientPixel(first, p.x, p.y)) << p.x << "," << p.y;

    CListCtrlCustom* list = theApp.m_pFileList;
    for (int notch = 0; notch < 4; ++notch) {
      d.Wheel(d.CenterOf(Rows()[0]), -WHEEL_DELTA);
      d.RunUntilIdle();
      tops.push_back(list->GetTopIndex());
    }
    RECT shown, last;
    ::GetClientRect(list->m_hWnd, &shown);
    ::MapWindowPoints(list->m_hWnd, nullptr, reinterpret_cast<POINT*>(&shown), 2);
    ::GetWindowRect(Rows()[2], &last);
    EXPECT_EQ(last.bottom, shown.bottom);
    EXPECT_TRUE(IsWindowVisible(Rows()[1]));  // the row before it shows in part
    d.Wheel(d.CenterOf(Rows()[2]), WHEEL_DELTA);
    d.RunUntilIdle();
    tops.push_back(list->GetTopIndex());
    ::GetWindowRect(Rows()[1], &last);
    EXPECT_EQ(last.top, shown.top);
  });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_EQ(tops, (std::vector<int>{1, 2, 2, 2, 1}));
  EXPECT_FALSE(d.Stuck());
}

}  // namespace
