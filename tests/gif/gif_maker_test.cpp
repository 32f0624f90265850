// The GIF maker as a user meets it through the main window's GIF Maker mode:
// the clip checks of Generate, a GIF cut from a video, and GIFs made from
// pictures (a broken one named and left out) at the default and a picked
// frame rate. The GIFs are decoded to check them. Also what the page shows
// over the Convert mode's controls and on a later visit.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <clocale>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <functional>
#include <iterator>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "app/BrannochApp.h"
#include "app/control_ids.h"
#include "app/job_runner.h"
#include "app/jobs_common.h"
#include "controls/CDropButton.h"
#include "controls/CDropList.h"
#include "controls/CSkinScrollBar.h"
#include "gif/GifGenerator.h"
#include "gif/GifOption.h"
#include "platform/afxwin.h"
#include "platform/backend/backend.h"
#include "platform/gdi/gdi_surface.h"
#include "platform/sys/shell.h"
#include "platform/testing/test_driver.h"
#include "player/player.h"
#include "tests/support/engine_runs.h"
#include "tests/app/app_test_env.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/odd_names.h"
#include "tests/app/jobs_test_support.h"
#include "tools/testmedia/testmedia.h"
#include "ui/CBrannochDlg.h"

namespace {

namespace fs = std::filesystem;
using orv::platform::test::Driver;
using orv::test::TextOf;

int TotalCentiseconds(const jobs_test::GifInfo& info) {
  return std::accumulate(info.delays.begin(), info.delays.end(), 0);
}

class GifMakerTest : public orv::test::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    theApp.m_arrSourceFiles.RemoveAll();
    theApp.m_bBusy.store(0);
    theApp.m_bGifMode = theApp.m_bMetadataMode = 0;
    // The application's start-up makes the chooser once.
    if (!theApp.m_pGifOptionDlg) theApp.m_pGifOptionDlg = new GifOption(nullptr);
  }
  void TearDown() override {
    MainWindowFixture::TearDown();
    theApp.m_bGifMode = 0;
    if (theApp.m_pGifDlg && theApp.m_pGifDlg->GetSafeHwnd()) theApp.m_pGifDlg->DestroyWindow();
    delete theApp.m_pGifDlg;
    theApp.m_pGifDlg = nullptr;
    delete theApp.m_pGifOptionDlg;
    theApp.m_pGifOptionDlg = nullptr;
  }

  // The open-file dialog answers with these paths (none: cancelled).
  void Answer(const std::vector<std::string>& paths) {
    orv::platform::SetFileDialogHook([paths](const OPENFILENAMEW&, bool) {
      orv::platform::FileDialogAnswer a;
      a.ok = !paths.empty();
      for (const std::string& p : paths) a.paths.push_back(CString::FromUtf8(p.c_str()).Str());
      return a;
    });
  }

  HWND Page() const { return theApp.m_pGifDlg ? theApp.m_pGifDlg->GetSafeHwnd() : nullptr; }
  HWND PageItem(int id) const { return d.FindById(Page(), id); }
  // The frame-order list; with skinned bars it sits inside their frame,
  // which takes its id.
  HWND FrameOrderList() const {
    HWND h = PageItem(GifGenerator::IDC_FRAME_ORDER);
    if (HWND limit = h ? d.FindById(h, 200) : nullptr) return d.FindById(limit, GifGenerator::IDC_FRAME_ORDER);
    return h;
  }

  // GIF Maker → the chooser → a radio → OK (or Return, its default).
  void EnterGifMode(int radio, bool byReturn = false) {
    d.Then([this] { d.Click(d.FindById(Main(), 1022)); });
    d.Then([this, radio, byReturn] {
      HWND chooser = d.FindTopLevel(L"GIF Maker");
      ASSERT_NE(chooser, nullptr);
      d.Click(d.FindById(chooser, radio));
      if (byReturn)
        d.Key(VK_RETURN);
      else
        d.Click(d.FindById(chooser, 1255));
    });
  }

  // The next box's text (and badge); its OK closes it.
  void ReadBox(const wchar_t* title, CString* text, bool* read = nullptr, orv::test::Badge* badge = nullptr) {
    d.Then([this, title, text, read, badge] {
      HWND box = d.FindTopLevel(title);
      ASSERT_NE(box, nullptr) << CString(title).ToUtf8();
      *text = TextOf(d.FindById(box, 1264));
      if (badge) *badge = orv::test::BoxBadge(box);
      d.Click(d.FindById(box, IDOK));
      if (read) *read = true;
    });
  }

  // Replaces an edit's text by typing, as the key filter lets a user.
  void TypeInto(int id, const std::wstring& keys) {
    HWND edit = PageItem(id);
    d.Click(edit);
    d.Key(VK_END);
    for (int i = 0; i < 8; ++i) d.Key(VK_BACK, L'\b');
    d.Type(keys);
  }

  void Pick(int id, const wchar_t* text) {
    auto* drop = theApp.m_pGifDlg->DropButton(id);
    ASSERT_NE(drop, nullptr) << id;
    d.AdvanceClock(1000);
    d.Click(drop->GetSafeHwnd());
    CDropList* list = drop->GetDropList();
    const int i = list->FindStringExact(-1, text);
    ASSERT_GE(i, 0);
    d.Click(d.ScreenPoint(list->m_hWnd, POINT{20, i * list->ItemHeight() + list->ItemHeight() / 2}));
    EXPECT_EQ(TextOf(drop->GetSafeHwnd()), CString(text));
  }

  // Generate → the destination dialog (Browse gives `out`, Save) → the run →
  // the end message.
  void GenerateAndWait(CString* endText) {
    d.Then([this] { d.Click(PageItem(IDOK)); });
    d.Then([this] { d.Click(d.Find(1261)); });
    d.Then([this] { d.Click(d.Find(IDOK)); });
    // The end message opens inside this wait, where the next step reads it.
    auto read = std::make_shared<bool>(false);
    d.Then([read] { EXPECT_TRUE(jobs_test::ServeUntil([read] { return *read; }, 120000)); });
    ReadBox(L"Generate GIF", endText, read.get());
    // The flag outlives the box's step even when the wait gave up first.
    d.Then([read] { EXPECT_TRUE(jobs_test::ServeUntil([] { return theApp.m_bBusy.load() == 0; })); });
  }
};

TEST_F(GifMakerTest, ClipChecksThenA320WideFourSecondLoopingGif) {
  const orv::test::ScopedGdiplus gdiplus;
  testmedia::MediaSpec spec;
  spec.path = env.Path("clip.mp4");
  spec.duration = 10.0;
  spec.width = 640;
  spec.height = 360;
  std::string error;
  ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;
  Answer({spec.path});

  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  std::vector<CString> initial;
  CString noSource, endText;
  // A check that asks for other values wears the information badge, one
  // that says no GIF was made the error badge.
  using orv::test::Badge;
  struct Check {
    const wchar_t* start;
    const wchar_t* length;
    const wchar_t* message;
    Badge badge;
    CString seen;
    Badge seenBadge = Badge::None;
  } checks[] = {
      {L"000008", L"04", L"Duration is out of range. Enter value between <00:00:00> and <00:00:10>.", Badge::Information},
      {L"000006", L"0", L"GIF not created. GIF duration is 0 second.", Badge::Failure},
  };
  // Esc closes the chooser and leaves the Convert mode; Return is its OK.
  bool pageAfterEsc = true;
  d.Then([this] { d.Click(d.FindById(Main(), 1022)); });
  d.Then([this] {
    ASSERT_NE(d.FindTopLevel(L"GIF Maker"), nullptr);
    d.Key(VK_ESCAPE);
  });
  d.Then([&] { pageAfterEsc = Page() != nullptr && ::IsWindowVisible(Page()); });
  EnterGifMode(1136, true);
  d.Then([&] {
    EXPECT_FALSE(pageAfterEsc);
    ASSERT_NE(Page(), nullptr);
    for (int id : {1076, 1078, 1079}) initial.push_back(TextOf(PageItem(id)));
    initial.push_back(TextOf(theApp.m_pGifDlg->DropButton(GifGenerator::IDC_RESOLUTION)->GetSafeHwnd()));
    d.Click(PageItem(IDOK));
  });
  ReadBox(L"Generate GIF", &noSource);
  d.Then([&] { d.Click(PageItem(1075)); });
  for (Check& c : checks) {
    d.Then([&] {
      TypeInto(1078, c.start);
      TypeInto(1079, c.length);
      d.Click(PageItem(IDOK));
    });
    ReadBox(L"Generate GIF", &c.seen, nullptr, &c.seenBadge);
  }
  d.Then([&] {
    TypeInto(1078, L"000006");
    TypeInto(1079, L"04");
    EXPECT_EQ(TextOf(PageItem(1078)), CString(L"00:00:06"));
    Pick(GifGenerator::IDC_RESOLUTION, L"320x180");
  });
  GenerateAndWait(&endText);
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;

  EXPECT_EQ(initial, (std::vector<CString>{L"Select a video file", L"00:00:00", L"04", L"640x360"}));
  EXPECT_EQ(noSource, CString(L"Select a file to create GIF."));
  for (const Check& c : checks) {
    EXPECT_EQ(c.seen, CString(c.message)) << CString(c.start).ToUtf8();
    EXPECT_EQ(c.seenBadge, c.badge) << CString(c.start).ToUtf8();
  }
  const std::string gif = out + "/clip_1.gif";
  EXPECT_EQ(endText, CString(L"GIF created successfully.\n") + CString::FromUtf8(gif.c_str()));
  jobs_test::GifInfo info;
  ASSERT_TRUE(jobs_test::ReadGif(gif, &info));
  EXPECT_EQ(info.width, 320);
  EXPECT_NEAR(TotalCentiseconds(info), 400, 20);
  EXPECT_EQ(info.loop, 0);
  // The engine's private copy of the source is gone.
  for (const auto& e : fs::directory_iterator(env.root(), fs::directory_options::skip_permission_denied))
    EXPECT_NE(e.path().filename().string().rfind("Gif.", 0), 0u) << e.path();
  const CString install = orv::jobs::InstallFolder();
  EXPECT_FALSE(fs::exists(install.ToUtf8() + "/Gif.mp4"));
  EXPECT_FALSE(d.Stuck());
}

// A phone's portrait clip is stored landscape with a quarter turn: the sizes
// offered are those of the upright picture, and the GIF is the size picked.
TEST_F(GifMakerTest, AQuarterTurnedClipOffersAndMakesUprightSizes) {
  const orv::test::ScopedGdiplus gdiplus;
  testmedia::MediaSpec spec;
  spec.path = env.Path("stored.mp4");
  spec.duration = 3.0;
  spec.width = 640;
  spec.height = 360;
  std::string error;
  ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;
  const std::string phone = env.Path("phone clip.mp4");
  ASSERT_EQ(test_support::run_engine({"-i", spec.path, "-c", "copy", "-metadata:s:v", "rotate=90", "-y", phone}), 0);
  Answer({phone});

  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  std::vector<std::string> sizes;
  CString endText;
  EnterGifMode(1136, true);
  d.Then([&] { d.Click(PageItem(1075)); });
  d.Then([&] {
    TypeInto(1079, L"02");
    CDropList* list = theApp.m_pGifDlg->DropButton(GifGenerator::IDC_RESOLUTION)->GetDropList();
    for (int i = 0; i < list->GetCount(); ++i) {
      CString t;
      list->GetText(i, t);
      sizes.push_back(t.ToUtf8());
    }
    Pick(GifGenerator::IDC_RESOLUTION, L"320x569");
  });
  GenerateAndWait(&endText);
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;

  EXPECT_EQ(sizes, (std::vector<std::string>{"320x569", "640x1138", "1280x2276", "1920x3413"}));
  const std::string gif = out + "/phone clip_1.gif";
  EXPECT_EQ(endText, CString(L"GIF created successfully.\n") + CString::FromUtf8(gif.c_str()));
  jobs_test::GifInfo info;
  ASSERT_TRUE(jobs_test::ReadGif(gif, &info));
  EXPECT_EQ(info.width, 320);
  EXPECT_EQ(info.height, 569);
  EXPECT_FALSE(d.Stuck());
}

TEST_F(GifMakerTest, PicturesWithABrokenOneMakeSevenThenTwoSecondGifs) {
  const std::string folder = env.Path("pictures");
  fs::create_directories(folder);
  std::vector<std::string> chosen;
  const cv::Scalar colours[7] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 255, 255},
                                 {255, 0, 255}, {255, 255, 0}, {255, 255, 255}};
  for (int i = 0; i < 7; ++i) {
    chosen.push_back(folder + "/p" + std::to_string(i) + ".png");
    cv::imwrite(chosen.back(), cv::Mat(90, 160, CV_8UC3, colours[i]));
    if (i == 3) {
      chosen.push_back(folder + "/broken.jpg");
      std::ofstream(chosen.back()) << "no picture here\n";
      // A JPEG cut off half way decodes with a grey part: refused too.
      chosen.push_back(folder + "/cut.jpg");
      cv::imwrite(chosen.back(), cv::Mat(90, 160, CV_8UC3, colours[i]));
      fs::resize_file(chosen.back(), fs::file_size(chosen.back()) / 2);
    }
  }
  Answer(chosen);

  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  CString prompt, fps, broken, cut, firstEnd, secondEnd, keptSource;
  std::vector<POINT> places;
  int lengthWithoutPick = 0;
  std::vector<bool> firstColours;
  jobs_test::GifInfo first;
  EnterGifMode(1137);
  d.Then([&] {
    ASSERT_NE(Page(), nullptr);
    prompt = TextOf(PageItem(1076));
    fps = TextOf(theApp.m_pGifDlg->DropButton(GifGenerator::IDC_FPS)->GetSafeHwnd());
    d.Click(PageItem(1075));
  });
  ReadBox(L"Information", &broken);
  ReadBox(L"Information", &cut);
  d.Then([&] {
    auto* list = static_cast<CListCtrl*>(CWnd::FromHandle(FrameOrderList()));
    for (int i = 0; i < list->GetItemCount(); ++i) {
      POINT p{};
      list->GetItemPosition(i, &p);
      places.push_back(p);
    }
    lengthWithoutPick = theApp.m_nGifImagesLength;
  });
  GenerateAndWait(&firstEnd);
  d.Then([&] {
    ASSERT_TRUE(jobs_test::ReadGif(out + "/aa_1.gif", &first));
    // One picture a second, in the order chosen.
    for (int i = 0; i < 7; ++i) {
      testmedia::DecodedFrame frame;
      ASSERT_TRUE(testmedia::decode_video_frame(out + "/aa_1.gif", i + 0.5, &frame, nullptr)) << i;
      const testmedia::Rgb p = frame.image.at(frame.image.width / 2, frame.image.height / 2);
      const cv::Scalar& c = colours[i];  // blue, green, red
      firstColours.push_back(std::abs(p.r - c[2]) < 40 && std::abs(p.g - c[1]) < 40 && std::abs(p.b - c[0]) < 40);
    }
    // A cancelled Browse keeps the pictures.
    Answer({});
    d.Click(PageItem(1075));
    keptSource = TextOf(PageItem(1076));
    Pick(GifGenerator::IDC_FPS, L"5");
  });
  GenerateAndWait(&secondEnd);
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;

  EXPECT_EQ(prompt, CString(L"Select image files"));
  EXPECT_EQ(fps, CString(L"1"));
  EXPECT_EQ(broken, CString::FromUtf8((folder + "/broken.jpg").c_str()) + L": invalid image. Can't create GIF.");
  EXPECT_EQ(cut, CString::FromUtf8((folder + "/cut.jpg").c_str()) + L": invalid image. Can't create GIF.");
  ASSERT_EQ(places.size(), 7u);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(places[i].x, 36 + 136 * (i % 4)) << i;
  EXPECT_EQ(lengthWithoutPick, 7);
  EXPECT_NEAR(TotalCentiseconds(first), 700, 20);
  EXPECT_EQ(firstColours, std::vector<bool>(7, true));
  EXPECT_EQ(firstEnd, CString(L"GIF created successfully.\n") + CString::FromUtf8((out + "/aa_1.gif").c_str()));
  EXPECT_EQ(keptSource, CString::FromUtf8(chosen.back().c_str()));
  // The second GIF of the same first picture takes the next free name: the
  // first one is kept as it was.
  const CString head = L"GIF created successfully.\n";
  ASSERT_EQ(secondEnd.Left(head.GetLength()), head);
  const std::string secondGif = secondEnd.Mid(head.GetLength()).ToUtf8();
  EXPECT_NE(secondGif, out + "/aa_1.gif");
  EXPECT_EQ(fs::path(secondGif).parent_path(), fs::path(out));
  EXPECT_EQ(fs::path(secondGif).filename().string().rfind("aa_1", 0), 0u) << secondGif;
  jobs_test::GifInfo kept;
  ASSERT_TRUE(jobs_test::ReadGif(out + "/aa_1.gif", &kept));
  EXPECT_NEAR(TotalCentiseconds(kept), 700, 20);
  jobs_test::GifInfo second;
  ASSERT_TRUE(jobs_test::ReadGif(secondGif, &second));
  // Nine frames at 5 a second: the last picture's repeats end the GIF
  // within a frame of its two seconds.
  EXPECT_NEAR(TotalCentiseconds(second), 200, 20);
  EXPECT_EQ(second.width, 640);
  // The pictures' folder holds only the pictures.
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 9u);  // the seven, the broken one and the cut one
  EXPECT_FALSE(d.Stuck());
}

}  // namespace

namespace {

// Nine pictures fill three rows of four, of which the list shows two: its
// thin skinned bar scrolls the thumbnails by the wheel, a thumb drag and a
// press on the track.
TEST_F(GifMakerTest, FrameOrderBarScrollsNinePictures) {
  const std::string folder = env.Path("many");
  fs::create_directories(folder);
  std::vector<std::string> chosen;
  std::vector<COLORREF> colours;
  for (int i = 0; i < 9; ++i) {
    const int r = (i * 97) % 256, g = (i * 53 + 40) % 256, b = 255 - i * 25;
    colours.push_back(RGB(r, g, b));
    chosen.push_back(folder + "/f" + std::to_string(i) + ".png");
    cv::imwrite(chosen.back(), cv::Mat(90, 160, CV_8UC3, cv::Scalar(b, g, r)));
  }
  Answer(chosen);

  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  bool barShown = false, barThin = false;
  // The first picture of the row in view, after each action.
  std::vector<int> firstShown;
  int thumbTopBefore = -1, thumbTopAfter = -1, overdrawn = -1;
  EnterGifMode(1137);
  d.Then([&] {
    d.Click(PageItem(1075));
    HWND frame = PageItem(GifGenerator::IDC_FRAME_ORDER);
    HWND list = FrameOrderList();
    ASSERT_NE(frame, list);
    HWND barWnd = d.FindById(frame, 101);
    ASSERT_NE(barWnd, nullptr);
    auto* bar = dynamic_cast<CSkinScrollBar*>(CWnd::FromHandlePermanent(barWnd));
    ASSERT_NE(bar, nullptr);
    barShown = ::IsWindowVisible(barWnd) && ::IsWindowEnabled(barWnd);
    RECT br{};
    ::GetClientRect(barWnd, &br);
    barThin = br.right > 0 && br.right <= 18;
    // Which picture a thumbnail place (column 0 or 1 of the row in view)
    // shows, by its colour; -1 for none.
    auto at = [&](int column) {
      const COLORREF c = d.ClientPixel(list, 96 + 136 * column, 29);
      for (int i = 0; i < 9; ++i)
        if (std::abs(GetRValue(c) - GetRValue(colours[i])) < 12 && std::abs(GetGValue(c) - GetGValue(colours[i])) < 12 &&
            std::abs(GetBValue(c) - GetBValue(colours[i])) < 12)
          return i;
      return -1;
    };
    // The row's first picture (the selected one is drawn highlighted: its
    // neighbour tells).
    auto shown = [&] {
      const int first = at(0);
      const int second = at(1);
      return first >= 0 ? first : second >= 0 ? second - 1 : -1;
    };
    firstShown.push_back(shown());
    d.Wheel(d.CenterOf(list), -WHEEL_DELTA);
    d.AdvanceClock(600);  // the frame's bar follows on its timer too
    firstShown.push_back(shown());
    const CRect thumb = bar->GetPartRect(CSkinScrollBar::kThumb);
    thumbTopBefore = thumb.top;
    const CRect track = bar->GetPartRect(CSkinScrollBar::kTrackBefore);
    d.Drag(d.ScreenPoint(barWnd, thumb.CenterPoint()), d.ScreenPoint(barWnd, POINT{thumb.CenterPoint().x, track.top}),
           6);
    thumbTopAfter = bar->GetPartRect(CSkinScrollBar::kThumb).top;
    firstShown.push_back(shown());
    const CRect after = bar->GetPartRect(CSkinScrollBar::kTrackAfter);
    d.Click(d.ScreenPoint(barWnd, after.CenterPoint()));
    firstShown.push_back(shown());
    // Nothing of the main window's big Add (its outline, its "Add files")
    // shows through the page below the preview's bar.
    const COLORREF ground = d.ClientPixel(Page(), 600, 295);
    overdrawn = 0;
    for (int y = 289; y <= 302; ++y)
      for (int x = 440; x <= 555; ++x) overdrawn += d.ClientPixel(Page(), x, y) != ground;
    d.SaveWindow(Page(), std::string(::testing::TempDir()) + "gif_frame_order.png");
  });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;

  EXPECT_TRUE(barShown);
  EXPECT_TRUE(barThin);
  EXPECT_EQ(overdrawn, 0) << "pixels of another window over the page";
  // Row 0, the wheel to the last page (rows 1 and 2, so 4 first), the thumb
  // dragged back to the top (0), a press below the thumb one page down (4).
  EXPECT_EQ(firstShown, (std::vector<int>{0, 4, 0, 4}));
  EXPECT_LT(thumbTopAfter, thumbTopBefore);
  EXPECT_FALSE(d.Stuck());
}

}  // namespace

namespace {

// Every picture shows as its thumbnail as soon as the pictures are chosen:
// five (the first count with skinned bars, nothing to scroll) and nine
// (the third row scrolled into view by the wheel).
TEST_F(GifMakerTest, FrameOrderShowsEveryThumbnailOnceChosen) {
  const COLORREF colours[9] = {RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(128, 0, 128), RGB(0, 0, 255),  RGB(255, 255, 0),
                               RGB(0, 255, 255), RGB(255, 0, 255), RGB(128, 128, 0), RGB(0, 128, 128)};
  for (int n : {5, 9}) {
    SCOPED_TRACE(std::to_string(n) + " pictures");
    const std::string folder = env.Path("shown" + std::to_string(n));
    fs::create_directories(folder);
    std::vector<std::string> chosen;
    for (int i = 0; i < n; ++i) {
      chosen.push_back(folder + "/t" + std::to_string(i) + ".png");
      const COLORREF c = colours[i];
      cv::imwrite(chosen.back(), cv::Mat(90, 160, CV_8UC3, cv::Scalar(GetBValue(c), GetGValue(c), GetRValue(c))));
    }
    Answer(chosen);
    CBrannochDlg dlg;
    theApp.m_pMainWnd = &dlg;
    // The picture each item's place shows, by colour (-1: none, -2: out of view).
    std::vector<int> shown, scrolled;
    auto look = [&](std::vector<int>* into) {
      HWND list = FrameOrderList();
      auto* l = static_cast<CListCtrl*>(CWnd::FromHandle(list));
      RECT client{};
      ::GetClientRect(list, &client);
      for (int i = 0; i < n; ++i) {
        CRect icon;
        int which = -2;
        if (l->GetItemRect(i, &icon, LVIR_ICON) && icon.top + 10 >= 0 && icon.top + 10 < client.bottom) {
          // (The selected thumbnail is drawn a little darker.)
          const COLORREF c = d.ClientPixel(list, icon.left + 12, icon.top + 10);
          which = -1;
          for (int k = 0; k < n; ++k)
            if (std::abs(GetRValue(c) - GetRValue(colours[k])) < 60 &&
                std::abs(GetGValue(c) - GetGValue(colours[k])) < 60 && std::abs(GetBValue(c) - GetBValue(colours[k])) < 60)
              which = k;
        }
        into->push_back(which);
      }
    };
    EnterGifMode(1137);
    d.Then([&] {
      d.Click(PageItem(1075));
      d.RunUntilIdle();
      look(&shown);
      d.SaveWindow(Page(), std::string(::testing::TempDir()) + "gif_frame_order_" + std::to_string(n) + ".png");
      if (n > 8) {
        d.Wheel(d.CenterOf(FrameOrderList()), -WHEEL_DELTA);
        d.AdvanceClock(600);
        look(&scrolled);
      }
    });
    CloseWithYes();
    dlg.DoModal();
    theApp.m_pMainWnd = nullptr;
    if (n == 5) {
      EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4}));
    } else {
      EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, -2}));
      EXPECT_EQ(scrolled, (std::vector<int>{-2, -2, -2, -2, 4, 5, 6, 7, 8}));
    }
    EXPECT_FALSE(d.Stuck());
    if (theApp.m_pGifDlg && theApp.m_pGifDlg->GetSafeHwnd()) theApp.m_pGifDlg->DestroyWindow();
    delete theApp.m_pGifDlg;
    theApp.m_pGifDlg = nullptr;
    theApp.m_bGifMode = 0;
  }
}

}  // namespace

namespace {

// Every frame of a GIF made of plain pictures is its picture to the edges:
// no line of the picture before it along the top (a green picture after a
// red one, a purple one after the green).
TEST_F(GifMakerTest, PicturesGifFramesEqualTheirPicturesToTheTopRow) {
  const std::string folder = env.Path("plain");
  fs::create_directories(folder);
  // Red, green, purple, white (in blue, green, red order).
  const cv::Scalar colours[4] = {{0, 0, 255}, {0, 255, 0}, {128, 0, 128}, {255, 255, 255}};
  std::vector<std::string> chosen;
  for (int i = 0; i < 4; ++i) {
    chosen.push_back(folder + "/q" + std::to_string(i) + ".png");
    cv::imwrite(chosen.back(), cv::Mat(90, 160, CV_8UC3, colours[i]));
  }
  Answer(chosen);
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  CString end;
  EnterGifMode(1137);
  d.Then([&] { d.Click(PageItem(1075)); });
  GenerateAndWait(&end);
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;

  const std::string gif = out + "/aa_1.gif";
  ASSERT_EQ(end, CString(L"GIF created successfully.\n") + CString::FromUtf8(gif.c_str()));
  cv::VideoCapture in(gif, cv::CAP_FFMPEG);
  ASSERT_TRUE(in.isOpened());
  cv::Mat frame;
  int frames = 0, lastPicture = -1;
  while (in.read(frame)) {
    // The picture the frame shows: its middle's mean colour (the palette
    // dithers a colour it lacks).
    const cv::Scalar mean = cv::mean(frame(cv::Rect(0, frame.rows / 4, frame.cols, frame.rows / 2)));
    int picture = -1;
    for (int i = 0; i < 4; ++i)
      if (std::abs(mean[0] - colours[i][0]) < 24 && std::abs(mean[1] - colours[i][1]) < 24 &&
          std::abs(mean[2] - colours[i][2]) < 24)
        picture = i;
    ASSERT_GE(picture, 0) << "frame " << frames << " mean " << mean;
    EXPECT_GE(picture, lastPicture) << "frame " << frames;
    lastPicture = picture;
    // A plain picture gives rows that repeat with the dither's period: each
    // top row is the row 160 below it, pixel for pixel.
    int offRows = 0, firstOff = -1;
    for (int y = 0; y < 8; ++y) {
      if (cv::countNonZero(frame.row(y).reshape(1) != frame.row(y + 160).reshape(1)) == 0) continue;
      if (firstOff < 0) firstOff = y;
      ++offRows;
    }
    EXPECT_EQ(offRows, 0) << "frame " << frames << " (picture " << picture << "): first row off " << firstOff;
    ++frames;
  }
  EXPECT_GE(frames, 4);
  EXPECT_EQ(lastPicture, 3);
  EXPECT_FALSE(d.Stuck());
}

}  // namespace

namespace {

// The progress window's Cancel during "Saving Gif": Yes stops the job and
// leaves neither a GIF nor the engine's copy of the source, and the page
// takes the next Generate; No lets the job go on to its GIF.
TEST_F(GifMakerTest, CancelDuringSavingGifStopsOnYesAndGoesOnOnNo) {
  const std::string clip = env.Path("long.mp4");
  testmedia::MediaSpec spec;
  spec.path = clip;
  spec.duration = 20.0;
  spec.width = 640;
  spec.height = 360;
  std::string error;
  ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;
  Answer({clip});
  // An earlier GIF under the name the job would take: neither the stopped
  // job nor the finished one may replace or delete it.
  const std::string earlier = out + "/long_1.gif";
  const std::string earlierBytes = "GIF89a an earlier GIF of the user";
  {
    fs::create_directories(out);
    std::ofstream(earlier, std::ios::binary) << earlierBytes;
  }
  auto readAll = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  auto filesInOut = [this] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  std::vector<std::string> afterStop;
  const std::string copy = orv::jobs::CopyFolder().ToUtf8() + "/Gif.mp4";

  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  struct Seen {
    CString title, question;
    bool busyAfter = true, gifLeft = true, copyLeft = true, browseEnabled = false, progressHidden = false;
  } yes, no;
  CString endText;
  auto progress = [this] {
    HWND p = d.FindTopLevel(L"Saving Gif");
    return p && d.FindById(p, 1276) ? p : nullptr;
  };
  // Generate → the destination → Save: the job runs; then Cancel → the
  // stop question, answered by `answer` (the box's Yes is IDCANCEL).
  auto generateThenCancel = [&](Seen* seen, int answer) {
    d.Then([this] { d.Click(PageItem(IDOK)); });
    d.Then([this] { d.Click(d.Find(1261)); });
    d.Then([this] { d.Click(d.Find(IDOK)); });
    d.Then([&, seen] {
      HWND p = progress();
      ASSERT_NE(p, nullptr);
      ASSERT_EQ(theApp.m_bBusy.load(), 1);
      seen->title = TextOf(d.FindById(p, 1265));
      d.Click(d.FindById(p, 1276));
    });
    d.Then([&, seen, answer] {
      HWND box = d.FindTopLevel(L"Stop");
      ASSERT_NE(box, nullptr);
      seen->question = TextOf(d.FindById(box, 1264));
      d.Click(d.FindById(box, answer));
    });
  };
  EnterGifMode(1136);
  d.Then([&] {
    d.Click(PageItem(1075));
    // The user sees the preview play before typing.
    EXPECT_TRUE(jobs_test::ServeUntil([] { return player_is_live(); }));
  });
  d.Then([&] {
    TypeInto(1078, L"000002");
    TypeInto(1079, L"12");
  });
  generateThenCancel(&yes, IDCANCEL);
  // The question's own loop ends before the page is used again.
  std::function<void()> questionGone = [&] {
    if (d.FindTopLevel(L"Stop")) d.Then(questionGone);
  };
  d.Then(questionGone);
  d.Then([&] {
    EXPECT_TRUE(jobs_test::ServeUntil([] { return theApp.m_bBusy.load() == 0; }));
    yes.busyAfter = theApp.m_bBusy.load() != 0;
    afterStop = filesInOut();
    yes.gifLeft = afterStop != std::vector<std::string>{"long_1.gif"} || readAll(earlier) != earlierBytes;
    yes.copyLeft = fs::exists(copy);
    yes.browseEnabled = ::IsWindowEnabled(PageItem(1075));
    HWND p = progress();
    yes.progressHidden = !p || !::IsWindowVisible(p);
  });
  generateThenCancel(&no, IDOK);
  auto read = std::make_shared<bool>(false);
  d.Then([read] { EXPECT_TRUE(jobs_test::ServeUntil([read] { return *read; }, 180000)); });
  ReadBox(L"Generate GIF", &endText, read.get());
  d.Then([&] {
    EXPECT_TRUE(jobs_test::ServeUntil([] { return theApp.m_bBusy.load() == 0; }));
    no.copyLeft = fs::exists(copy);
    no.browseEnabled = ::IsWindowEnabled(PageItem(1075));
  });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;

  for (const Seen* s : {&yes, &no}) {
    EXPECT_EQ(s->title, CString(L"Saving Gif"));
    EXPECT_EQ(s->question, CString(L"Do you want to stop the process?"));
  }
  EXPECT_FALSE(yes.busyAfter);
  EXPECT_FALSE(yes.gifLeft);
  EXPECT_FALSE(yes.copyLeft);
  EXPECT_TRUE(yes.browseEnabled);
  EXPECT_TRUE(yes.progressHidden);
  // The stop left the folder as it was.
  EXPECT_EQ(afterStop, std::vector<std::string>{"long_1.gif"});
  const CString head = L"GIF created successfully.\n";
  ASSERT_EQ(endText.Left(head.GetLength()), head);
  const std::string gif = endText.Mid(head.GetLength()).ToUtf8();
  EXPECT_NE(gif, earlier);
  EXPECT_EQ(fs::path(gif).parent_path(), fs::path(out));
  EXPECT_EQ(readAll(earlier), earlierBytes);
  // Only the earlier GIF and the new one: no temporary file is left.
  EXPECT_EQ(filesInOut().size(), 2u);
  EXPECT_FALSE(no.copyLeft);
  EXPECT_TRUE(no.browseEnabled);
  jobs_test::GifInfo info;
  ASSERT_TRUE(jobs_test::ReadGif(gif, &info));
  EXPECT_NEAR(TotalCentiseconds(info), 1200, 20);
  EXPECT_FALSE(d.Stuck());
}

// The stop road twice in one program: a Generate whose job ends while its
// stop question is open (the question goes by itself and the GIF is told),
// then a Generate stopped with Esc → Yes while the question held it: no GIF
// and no hidden part file of it, the page free for the next one.
TEST_F(GifMakerTest, StoppingTwiceEndsCleanlyEachTime) {
  const std::string clip = env.Path("stop.mp4");
  testmedia::MediaSpec spec;
  spec.path = clip;
  spec.duration = 20.0;
  spec.width = 640;
  spec.height = 360;
  std::string error;
  ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;
  Answer({clip});
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  CString endText, question;
  bool escaped = false, questionLeft = true, progressLeft = true, held = false, stopped = false;
  bool progressAfterStop = true, boxAfterStop = true, browseEnabled = false;
  auto progressShown = [this] {
    HWND p = d.FindTopLevel(L"Saving Gif");
    return p && ::IsWindowVisible(p);
  };
  const auto generate = [this] {
    d.Then([this] { d.Click(PageItem(IDOK)); });
    d.Then([this] { d.Click(d.Find(1261)); });
    d.Then([this] { d.Click(d.Find(IDOK)); });
  };
  EnterGifMode(1136);
  d.Then([&] {
    d.Click(PageItem(1075));
    EXPECT_TRUE(jobs_test::ServeUntil([] { return player_is_live(); }));
  });
  d.Then([&] {
    TypeInto(1078, L"000002");
    TypeInto(1079, L"2");
  });
  generate();
  d.Then([&] { escaped = orv::test::EscapeAsTheJobEnds(d, Page(), WM_JOB_FINISHED, L"Saving Gif"); });
  d.Then([&] {
    HWND box = d.FindTopLevel(L"Generate GIF");
    ASSERT_NE(box, nullptr);
    endText = TextOf(d.FindById(box, 1264));
    questionLeft = d.FindTopLevel(L"Stop") != nullptr;
    progressLeft = progressShown();
    d.Click(d.FindById(box, IDOK));
  });
  d.Then([&] { TypeInto(1079, L"12"); });
  generate();
  d.Then([&] { ASSERT_TRUE(orv::test::EscapeOn(d, L"Saving Gif")); });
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
  d.Then([&] {
    stopped = jobs_test::ServeUntil([] { return theApp.m_bBusy.load() == 0; });
    progressAfterStop = progressShown();
    boxAfterStop = d.FindTopLevel(L"Generate GIF") != nullptr || d.FindTopLevel(L"Stop") != nullptr;
    browseEnabled = ::IsWindowEnabled(PageItem(1075));
  });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_FALSE(d.Stuck());

  EXPECT_TRUE(escaped);
  const CString head = L"GIF created successfully.\n";
  ASSERT_EQ(endText.Left(head.GetLength()), head);
  EXPECT_FALSE(questionLeft);
  EXPECT_FALSE(progressLeft);
  EXPECT_EQ(question, CString(L"Do you want to stop the process?"));
  EXPECT_TRUE(held);
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(progressAfterStop);
  EXPECT_FALSE(boxAfterStop);
  EXPECT_TRUE(browseEnabled);
  EXPECT_EQ(theApp.m_bAbortRequested.load(), 0);
  // Only the first GIF, whole; nothing of the stopped one.
  const std::string gif = endText.Mid(head.GetLength()).ToUtf8();
  std::vector<std::string> made;
  for (const auto& e : fs::directory_iterator(out)) made.push_back(e.path().string());
  EXPECT_EQ(made, std::vector<std::string>{gif});
  EXPECT_TRUE(orv::test::HiddenFilesIn(out).empty());
  jobs_test::GifInfo info;
  ASSERT_TRUE(jobs_test::ReadGif(gif, &info));
  EXPECT_NEAR(TotalCentiseconds(info), 200, 20);
}

}  // namespace

namespace {

using orv::test::Badge;
using orv::test::BoxBadge;

// A failure's box: its text and badge, then OK.
struct FailureSeen {
  CString text;
  Badge badge = Badge::None;
  bool askedWhere = false;  // the destination dialog was up as well
};

void ReadFailure(Driver& d, const wchar_t* title, FailureSeen* seen, bool* read = nullptr) {
  d.Then([&d, title, seen, read] {
    if (read) *read = true;
    HWND box = d.FindTopLevel(title);
    ASSERT_NE(box, nullptr) << CString(title).ToUtf8();
    seen->askedWhere = d.Find(1261) != nullptr;
    seen->text = TextOf(d.FindById(box, 1264));
    seen->badge = BoxBadge(box);
    d.Click(d.FindById(box, IDOK));
  });
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A download cut off at 40 %: its header still says 12 seconds, its pictures
// end near 4.8. A clip past that end is refused before a destination is
// asked for (the engine would seek in vain and make a GIF of second 0); a
// clip inside it is made.
TEST_F(GifMakerTest, AClipPastWhereACutOffSourceEndsIsAFailureSayingSo) {
  const orv::test::ScopedGdiplus gdiplus;
  testmedia::MediaSpec spec;
  spec.path = env.Path("cut.mkv");
  spec.duration = 12.0;
  std::string error;
  ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;
  fs::resize_file(spec.path, fs::file_size(spec.path) * 2 / 5);
  Answer({spec.path});

  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  FailureSeen beyond;
  CString endText;
  int duration = 0;
  EnterGifMode(1136);
  d.Then([&] { d.Click(PageItem(1075)); });
  d.Then([&] {
    duration = theApp.m_nDuration;
    TypeInto(1078, L"000008");
    TypeInto(1079, L"03");
    d.Click(PageItem(IDOK));
  });
  ReadFailure(d, L"Generate GIF", &beyond);
  d.Then([&] {
    TypeInto(1078, L"000001");
    TypeInto(1079, L"02");
  });
  GenerateAndWait(&endText);
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_FALSE(d.Stuck());

  EXPECT_EQ(duration, 12);
  const CString head = L"GIF not created. The pictures of cut.mkv end at 0:04.";
  EXPECT_EQ(beyond.text.Left(head.GetLength()).ToUtf8(), head.ToUtf8()) << beyond.text.ToUtf8();
  EXPECT_NE(beyond.text.Find(L", though the file says it runs to 0:12: a GIF from 00:00:08 for 3 seconds cannot be "
                             L"made of it."),
            -1)
      << beyond.text.ToUtf8();
  EXPECT_EQ(beyond.badge, Badge::Failure);
  EXPECT_FALSE(beyond.askedWhere);
  const std::string gif = out + "/cut_1.gif";
  EXPECT_EQ(endText.ToUtf8(), "GIF created successfully.\n" + gif);
  EXPECT_EQ(FilesIn(out), std::vector<std::string>{"cut_1.gif"});
  jobs_test::GifInfo info;
  ASSERT_TRUE(jobs_test::ReadGif(gif, &info));
  EXPECT_NEAR(TotalCentiseconds(info), 200, 20);
}

// A video, then a picture, removed after it was chosen: Generate names the
// file as gone (never "invalid", never a GIF without it); a frame-rate pick
// that rewrites the pictures' video names it too.
TEST_F(GifMakerTest, ASourceOrAPictureGoneSinceItWasChosenIsNamedAndNoGifIsMade) {
  const orv::test::ScopedGdiplus gdiplus;
  const std::string clip = Clip("gone.mp4", 6.0);
  const std::string folder = env.Path("pictures");
  fs::create_directories(folder);
  std::vector<std::string> pictures;
  for (int i = 0; i < 3; ++i) {
    pictures.push_back(folder + "/p" + std::to_string(i) + ".png");
    cv::imwrite(pictures.back(), cv::Mat(90, 160, CV_8UC3, cv::Scalar(40 * i, 80, 200)));
  }
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  FailureSeen video, picture, pick;
  EnterGifMode(1136);
  d.Then([&] {
    Answer({clip});
    d.Click(PageItem(1075));
  });
  d.Then([&] {
    fs::remove(clip);
    d.Click(PageItem(IDOK));
  });
  ReadFailure(d, L"Generate GIF", &video);
  EnterGifMode(1137);
  d.Then([&] {
    Answer(pictures);
    d.Click(PageItem(1075));
  });
  d.Then([&] {
    fs::remove(pictures[1]);
    d.Click(PageItem(IDOK));
  });
  ReadFailure(d, L"Generate GIF", &picture);
  CString fpsAfter;
  d.Then([&] {
    auto* drop = theApp.m_pGifDlg->DropButton(GifGenerator::IDC_FPS);
    ASSERT_NE(drop, nullptr);
    d.AdvanceClock(1000);
    d.Click(drop->GetSafeHwnd());
    CDropList* list = drop->GetDropList();
    d.Click(d.ScreenPoint(list->m_hWnd, POINT{20, list->ItemHeight() + list->ItemHeight() / 2}));  // "2"
  });
  ReadFailure(d, L"Generate GIF", &pick);
  d.Then([&] { fpsAfter = TextOf(theApp.m_pGifDlg->DropButton(GifGenerator::IDC_FPS)->GetSafeHwnd()); });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_FALSE(d.Stuck());

  EXPECT_EQ(video.text.ToUtf8(), "GIF not created. gone.mp4 was not found. It may have been moved or deleted.");
  EXPECT_EQ(picture.text.ToUtf8(),
            "GIF not created. p1.png was not found. It may have been moved or deleted.\n" + pictures[1]);
  EXPECT_EQ(pick.text.ToUtf8(), pictures[1] + " was not found. It may have been moved or deleted.");
  // The pick did not take: the GIF would still be one picture a second.
  EXPECT_EQ(fpsAfter, CString(L"1"));
  for (const FailureSeen* s : {&video, &picture, &pick}) {
    EXPECT_EQ(s->badge, Badge::Failure) << s->text.ToUtf8();
    EXPECT_FALSE(s->askedWhere) << s->text.ToUtf8();
  }
  EXPECT_TRUE(FilesIn(out).empty());
}

// A source whose middle 40 % was overwritten after it was chosen: the
// engine's decoder gives up inside the clip. The box says the source is
// damaged, as a sentence under its first line; no GIF is left.
TEST_F(GifMakerTest, ADamagedSourceIsAFailureThatSaysSo) {
  const orv::test::ScopedGdiplus gdiplus;
  const std::string clip = Clip("damaged.mp4", 6.0);
  Answer({clip});
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  FailureSeen failed;
  EnterGifMode(1136);
  d.Then([&] { d.Click(PageItem(1075)); });
  d.Then([&] {
    {
      std::fstream f(clip, std::ios::in | std::ios::out | std::ios::binary);
      const auto size = static_cast<std::streamoff>(fs::file_size(clip));
      std::mt19937 bytes(59);
      f.seekp(size * 3 / 10);
      for (std::streamoff i = 0; i < size * 4 / 10; ++i) f.put(static_cast<char>(bytes() & 0xFF));
    }
    TypeInto(1078, L"000001");
    TypeInto(1079, L"03");
    d.Click(PageItem(IDOK));
  });
  d.Then([&] { d.Click(d.Find(1261)); });
  d.Then([&] { d.Click(d.Find(IDOK)); });
  auto read = std::make_shared<bool>(false);
  d.Then([read] { EXPECT_TRUE(jobs_test::ServeUntil([read] { return *read; }, 120000)); });
  ReadFailure(d, L"Generate GIF", &failed, read.get());
  d.Then([] { EXPECT_TRUE(jobs_test::ServeUntil([] { return theApp.m_bBusy.load() == 0; })); });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_FALSE(d.Stuck());

  const std::string head = "Saving Gif failed. The GIF was not created.\nThe source is damaged or incomplete (";
  EXPECT_EQ(failed.text.Left(static_cast<int>(head.size())).ToUtf8(), head) << failed.text.ToUtf8();
  EXPECT_EQ(failed.badge, Badge::Failure);
  EXPECT_TRUE(FilesIn(out).empty());
}

// The GIF is made but cannot take its name: the folder is made immutable
// while the engine writes (the stop question holds it), so the last rename
// fails. The box says so, the user's folder gets no GIF.
TEST_F(GifMakerTest, AGifThatCannotTakeItsNameIsAFailureWithItsCause) {
  const orv::test::ScopedGdiplus gdiplus;
  testmedia::MediaSpec spec;
  spec.path = env.Path("long.mp4");
  spec.duration = 12.0;
  spec.width = 640;
  spec.height = 360;
  std::string error;
  ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;
  Answer({spec.path});
  bool locked = false;
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  FailureSeen failed;
  EnterGifMode(1136);
  d.Then([&] { d.Click(PageItem(1075)); });
  d.Then([&] {
    TypeInto(1078, L"000000");
    TypeInto(1079, L"10");
    d.Click(PageItem(IDOK));
  });
  d.Then([&] { d.Click(d.Find(1261)); });
  d.Then([&] { d.Click(d.Find(IDOK)); });
  orv::test::LockFolderUnderTheJob(d, L"Saving Gif", out, &locked);
  auto read = std::make_shared<bool>(false);
  d.Then([read] { EXPECT_TRUE(jobs_test::ServeUntil([read] { return *read; }, 180000)); });
  ReadFailure(d, L"Generate GIF", &failed, read.get());
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  orv::test::UnlockFolder(out);
  if (!locked) GTEST_SKIP() << "chattr +i does not hold here";
  EXPECT_FALSE(d.Stuck());

  EXPECT_EQ(failed.text.ToUtf8(),
            "Saving Gif failed. The GIF was not created.\nThe finished file could not be given its name in " + out + ".");
  EXPECT_EQ(failed.badge, Badge::Failure);
  EXPECT_FALSE(fs::exists(out + "/long_1.gif"));
}

}  // namespace

namespace {

// Generate pressed at once after the source is chosen, before the preview
// the choice starts has shown a frame: the GIF is made all the same, for a
// clip and for pictures.
TEST_F(GifMakerTest, GenerateAtOnceAfterChoosingTheSource) {
  testmedia::MediaSpec spec;
  spec.path = env.Path("quick.mp4");
  spec.duration = 6.0;
  spec.width = 320;
  spec.height = 180;
  std::string error;
  ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;
  const std::string folder = env.Path("quick");
  fs::create_directories(folder);
  std::vector<std::string> pictures;
  for (int i = 0; i < 3; ++i) {
    pictures.push_back(folder + "/q" + std::to_string(i) + ".png");
    cv::imwrite(pictures.back(), cv::Mat(60, 80, CV_8UC3, cv::Scalar(60 * i, 255 - 60 * i, 128)));
  }

  struct Road {
    int radio;
    std::vector<std::string> chosen;
    std::string gif;
    int centiseconds;
    CString end;
  } roads[] = {{1136, {spec.path}, out + "/quick_1.gif", 400, {}}, {1137, pictures, out + "/aa_1.gif", 300, {}}};
  for (Road& road : roads) {
    Answer(road.chosen);
    CBrannochDlg dlg;
    theApp.m_pMainWnd = &dlg;
    EnterGifMode(road.radio);
    d.Then([&] { d.Click(PageItem(1075)); });
    GenerateAndWait(&road.end);
    CloseWithYes();
    dlg.DoModal();
    theApp.m_pMainWnd = nullptr;

    EXPECT_EQ(road.end, CString(L"GIF created successfully.\n") + CString::FromUtf8(road.gif.c_str()));
    jobs_test::GifInfo info;
    ASSERT_TRUE(jobs_test::ReadGif(road.gif, &info)) << road.gif;
    EXPECT_NEAR(TotalCentiseconds(info), road.centiseconds, 20) << road.gif;
    EXPECT_FALSE(d.Stuck());
  }
}

}  // namespace

namespace {

// A clip under each of the names users have, cut to a GIF with the page's
// defaults (from 00:00:00, 04 seconds): the GIF is four seconds long,
// whatever the name (bytes that are no UTF-8, 255 bytes), in each locale
// a user may have.
class GifMakerIn : public GifMakerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(GifMakerIn, ClipsUnderOddNamesMakeFourSecondGifs) {
  const orv::test::ScopedLocale locale(GetParam(), env.root());
  if (!locale.ok()) GTEST_SKIP() << GetParam() << " cannot be made here";
  int n = 0;
  for (const orv::test::OddName& name : orv::test::OddNames()) {
    const std::string label = name.label;
    // Not valid UTF-8: no wide text can name it. 255 bytes: "_1.gif" cannot
    // be added to it.
    // Each run in a folder of its own: the GIF's name is never renumbered.
    const std::string folder = env.Path("run" + std::to_string(n++));
    fs::create_directories(folder);
    testmedia::MediaSpec spec;
    spec.path = folder + "/" + name.stem + ".mp4";
    // Small frames: the name is what is tried, nine times in each locale.
    spec.duration = 5.0;
    spec.width = 160;
    spec.height = 90;
    std::string error;
    ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;
    Answer({spec.path});
    CString end;
    CBrannochDlg dlg;
    theApp.m_pMainWnd = &dlg;
    EnterGifMode(1136);
    d.Then([&] { d.Click(PageItem(1075)); });
    GenerateAndWait(&end);
    CloseWithYes();
    dlg.DoModal();
    theApp.m_pMainWnd = nullptr;

    // The one file made; a name of 255 bytes is cut at a whole character
    // to leave room for "_1.gif".
    std::vector<std::string> made;
    for (const auto& e : fs::directory_iterator(fs::path(out))) made.push_back(e.path().filename().native());
    ASSERT_EQ(made.size(), 1u) << label;
    const std::string gif = out + "/" + made[0];
    EXPECT_LE(made[0].size(), 255u) << label;
    if (std::string(name.label) == "long") {
      ASSERT_GT(made[0].size(), 6u);
      EXPECT_EQ(made[0].substr(made[0].size() - 6), "_1.gif");
      EXPECT_EQ(name.stem.rfind(made[0].substr(0, made[0].size() - 6), 0), 0u) << made[0];
    } else {
      EXPECT_EQ(made[0], name.stem + "_1.gif") << label;
    }
    EXPECT_EQ(end, CString(L"GIF created successfully.\n") + CString::FromUtf8(gif.c_str())) << label;
    jobs_test::GifInfo info;
    EXPECT_TRUE(jobs_test::ReadGif(gif, &info)) << label;
    EXPECT_NEAR(TotalCentiseconds(info), 400, 20) << label;
    EXPECT_FALSE(d.Stuck()) << label;
    fs::remove(gif);
  }
}
ORV_IN_ROAD_LOCALES(GifMakerIn);

}  // namespace

namespace {

// Pictures in a folder and under names users have make a GIF of one second
// a picture, whatever the names (no UTF-8, 254 bytes in a 249-byte folder).
TEST_P(GifMakerIn, PicturesUnderOddNamesMakeAThreeSecondGif) {
  const orv::test::ScopedLocale locale(GetParam(), env.root());
  if (!locale.ok()) GTEST_SKIP() << GetParam() << " cannot be made here";
  int n = 0;
  for (const orv::test::OddName& name : orv::test::OddNames()) {
    const std::string label = name.label;
    const std::string folder = env.Path("p" + std::to_string(n++) + "/" + name.stem);
    fs::create_directories(folder);
    std::vector<std::string> pictures;
    // A folder of 249 bytes; its pictures' names fill 254.
    const std::string stem = label == "long" ? name.stem.substr(0, 248) : name.stem;
    for (int i = 0; i < 3; ++i) {
      pictures.push_back(folder + "/" + stem + " " + std::to_string(i) + ".png");
      // Written under a plain name and renamed: only the program meets the odd name.
      const std::string plain = env.Path("plain.png");
      cv::imwrite(plain, cv::Mat(60, 80, CV_8UC3, cv::Scalar(60 * i, 255 - 60 * i, 128)));
      fs::rename(plain, pictures.back());
    }
    Answer(pictures);
    CString end;
    CBrannochDlg dlg;
    theApp.m_pMainWnd = &dlg;
    EnterGifMode(1137);
    d.Then([&] { d.Click(PageItem(1075)); });
    GenerateAndWait(&end);
    CloseWithYes();
    dlg.DoModal();
    theApp.m_pMainWnd = nullptr;

    const std::string gif = out + "/aa_1.gif";
    EXPECT_EQ(end, CString(L"GIF created successfully.\n") + CString::FromUtf8(gif.c_str())) << label;
    jobs_test::GifInfo info;
    EXPECT_TRUE(jobs_test::ReadGif(gif, &info)) << label;
    EXPECT_NEAR(TotalCentiseconds(info), 300, 20) << label;
    EXPECT_FALSE(d.Stuck()) << label;
    fs::remove(gif);
  }
}

}  // namespace

namespace {

// What the page shows: the Convert mode's controls under it leave nothing on
// it and take none of its clicks, its heading stays when the list's band
// repaints, the pictures' preview plays to the last picture, and a later
// visit shows the placeholder, not a frame of the visit before.

// The install folder holds the placeholder, as orv-register leaves it.
std::string PlaceholderInInstallFolder() {
  const std::string install = orv::jobs::InstallFolder().ToUtf8();
  fs::create_directories(install);
  fs::copy_file(ORV_DATA_STAGE "/gifdummy.bmp", install + "/gifdummy.bmp", fs::copy_options::overwrite_existing);
  return install;
}

// The main window's pixels over the page, row by row.
std::vector<std::uint32_t> PagePixels(HWND main, HWND page) {
  RECT p{}, m{};
  ::GetWindowRect(page, &p);
  ::GetWindowRect(main, &m);
  const orv::gdi::SurfacePtr shot = orv::platform::CaptureWindow(main);
  std::vector<std::uint32_t> pixels;
  if (!shot) return pixels;
  for (int y = p.top - m.top; y < p.bottom - m.top && y < shot->Height(); ++y)
    for (int x = p.left - m.left; x < p.right - m.left && x < shot->Width(); ++x) pixels.push_back(shot->Row(y)[x]);
  return pixels;
}

// The page drawn whole, from the bottom up, as a newly shown window.
std::vector<std::uint32_t> PageDrawnAnew(Driver& d, HWND main, HWND page) {
  ::RedrawWindow(page, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  d.RunUntilIdle();
  return PagePixels(main, page);
}

COLORREF PreviewCentre(const Driver& d) {
  RECT c{};
  ::GetClientRect(theApp.m_picGifPreview.m_hWnd, &c);
  return d.ClientPixel(theApp.m_picGifPreview.m_hWnd, c.right / 2, c.bottom / 2);
}

int Differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  if (a.empty()) return -1;
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// With a file listed the Convert mode's check boxes, labels, Output Format,
// Add File, Convert and the list's bands lie under the page.
TEST_F(GifMakerTest, ConvertModeControlsLeaveNoPixelAndTakeNoClickOnThePage) {
  PlaceholderInInstallFolder();
  const std::string clip = Clip("clip.mp4", 2);
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  int leftOver = -1, afterBand = -1;
  COLORREF heading = 0;
  CString box;
  d.Then([&] { List(dlg, {clip}); });
  EnterGifMode(1137);
  d.Then([&] {
    ASSERT_NE(Page(), nullptr);
    const std::vector<std::uint32_t> shown = PagePixels(Main(), Page());
    const std::vector<std::uint32_t> whole = PageDrawnAnew(d, Main(), Page());
    leftOver = Differing(shown, whole);
    // The list's header band repaints (its colour is set again in Convert
    // mode): the page and its "Settings" heading stay over it.
    ::RedrawWindow(::GetDlgItem(Main(), 1068), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
    d.RunUntilIdle();
    afterBand = Differing(PagePixels(Main(), Page()), whole);
    RECT r{};
    HWND settings = PageItem(1088);
    ::GetClientRect(settings, &r);
    for (int y = 0; y < r.bottom; ++y)
      for (int x = 0; x < r.right; ++x)
        if (d.ClientPixel(settings, x, y) == RGB(255, 255, 255)) heading = RGB(255, 255, 255);
    // Generate where the main window's Convert lies under it.
    RECT convert{}, generate{};
    ::GetWindowRect(::GetDlgItem(Main(), IDC_MAIN_CONVERT), &convert);
    ::GetWindowRect(PageItem(IDOK), &generate);
    ASSERT_LT(convert.left, generate.right);
    d.Click(POINT{(std::max(convert.left, generate.left) + generate.right) / 2, (generate.top + generate.bottom) / 2});
  });
  d.Then([&] {
    HWND msg = d.FindTopLevel(L"Generate GIF");
    ASSERT_NE(msg, nullptr);
    box = TextOf(d.FindById(msg, 1264));
    d.Click(d.FindById(msg, IDOK));
  });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_EQ(leftOver, 0);
  EXPECT_EQ(afterBand, 0);
  EXPECT_EQ(heading, RGB(255, 255, 255));
  EXPECT_EQ(box, CString(L"Select a file to create GIF."));
  EXPECT_FALSE(d.Stuck());
}

// Five pictures at one a second: the preview ends on the fifth. The next
// visit shows the placeholder; without one the picture is empty, never the
// last frame of the visit before.
TEST_F(GifMakerTest, PicturesPreviewEndsOnTheLastAndALaterVisitStartsAfresh) {
  const std::string install = PlaceholderInInstallFolder();
  const std::string folder = env.Path("pictures");
  fs::create_directories(folder);
  std::vector<std::string> chosen;
  const cv::Scalar colours[5] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 255, 255}, {0, 128, 255}};
  for (int i = 0; i < 5; ++i) {
    chosen.push_back(folder + "/p" + std::to_string(i) + ".png");
    cv::imwrite(chosen.back(), cv::Mat(90, 160, CV_8UC3, colours[i]));
  }
  Answer(chosen);
  auto orange = [](COLORREF c) {
    return std::abs(GetRValue(c) - 255) < 40 && std::abs(GetGValue(c) - 128) < 40 && GetBValue(c) < 40;
  };
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  COLORREF placeholder = 0, firstVisit = 0, laterVisit = 0, withoutPlaceholder = 0;
  bool endedOnLast = false;
  EnterGifMode(1137);
  d.Then([&] {
    ASSERT_NE(Page(), nullptr);
    firstVisit = PreviewCentre(d);
    d.Click(PageItem(1075));
    endedOnLast = orv::test::ServeUntil([&] { return theApp.m_bPreviewEnded.load() == 1 || orange(PreviewCentre(d)); }, 60000) &&
                  orange(PreviewCentre(d));
  });
  d.Then([&] { d.Click(d.FindById(Main(), 1023)); });
  EnterGifMode(1137);
  d.Then([&] {
    laterVisit = PreviewCentre(d);
    fs::remove(install + "/gifdummy.bmp");
    d.Click(d.FindById(Main(), 1023));
  });
  EnterGifMode(1136);
  d.Then([&] { withoutPlaceholder = PreviewCentre(d); });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  const cv::Mat dummy = cv::imread(ORV_DATA_STAGE "/gifdummy.bmp");
  ASSERT_FALSE(dummy.empty());
  const cv::Vec3b centre = dummy.at<cv::Vec3b>(dummy.rows / 2, dummy.cols / 2);
  placeholder = RGB(centre[2], centre[1], centre[0]);
  auto near = [](COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) < 24 && std::abs(GetGValue(a) - GetGValue(b)) < 24 &&
           std::abs(GetBValue(a) - GetBValue(b)) < 24;
  };
  EXPECT_TRUE(near(firstVisit, placeholder)) << std::hex << firstVisit;
  EXPECT_TRUE(endedOnLast);
  EXPECT_TRUE(near(laterVisit, placeholder)) << std::hex << laterVisit;
  EXPECT_EQ(withoutPlaceholder, RGB(0, 0, 0));
  EXPECT_FALSE(d.Stuck());
}

// A visit to the GIF maker and back: the Select All and Merge Selected labels
// are disabled meanwhile, and the rows come back as they were, ticks, format
// and target texts included.
TEST_F(GifMakerTest, BackInConvertModeTheRowsAreAsTheyWere) {
  PlaceholderInInstallFolder();
  const std::vector<std::string> clips = {Clip("one.mp4", 1), Clip("two é.mp4", 1)};
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  struct Row {
    CString name, format, target;
    UINT ticked;
    bool operator==(const Row&) const = default;
  };
  const auto rows = [this] {
    std::vector<Row> out;
    for (HWND r : Rows())
      out.push_back({TextOf(::GetDlgItem(r, IDC_ROW_NAME)), TextOf(::GetDlgItem(r, IDC_ROW_FORMAT)),
                     TextOf(::GetDlgItem(r, IDC_ROW_TARGET)), ::IsDlgButtonChecked(r, IDC_ROW_SELECT)});
    return out;
  };
  std::vector<Row> before, after;
  bool labelsOffInGif = false, labelsOnAfter = false;
  d.Then([&] {
    List(dlg, clips);
    d.RunUntilIdle();
    ASSERT_EQ(Rows().size(), 2u);
    d.Click(::GetDlgItem(Rows()[1], IDC_ROW_SELECT));
    before = rows();
  });
  EnterGifMode(1137);
  d.Then([&] {
    labelsOffInGif = !::IsWindowEnabled(::GetDlgItem(Main(), 1084)) && !::IsWindowEnabled(::GetDlgItem(Main(), 1086));
    d.Click(d.FindById(Main(), 1023));
    d.RunUntilIdle();
    after = rows();
    labelsOnAfter = ::IsWindowEnabled(::GetDlgItem(Main(), 1084)) && ::IsWindowEnabled(::GetDlgItem(Main(), 1086));
  });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(before[1].ticked, static_cast<UINT>(BST_UNCHECKED));
  EXPECT_TRUE(labelsOffInGif);
  EXPECT_TRUE(labelsOnAfter);
  EXPECT_TRUE(after == before);
  EXPECT_FALSE(d.Stuck());
}

}  // namespace
