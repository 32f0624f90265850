// The GIF maker's pictures road on a real X server, driven by xdotool as a
// user takes it: the chooser's Images radio, nine pictures and a broken one
// chosen in the real open dialog, the broken one named, the thumbnails two
// rows at a time with the skinned bar scrolling the third into view, a GIF
// at one picture a second, the frame rate 5 picked and a second GIF. The
// GIFs are decoded: their lengths and the pictures' colours in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <opencv2/imgcodecs.hpp>
#include <set>
#include <string>
#include <vector>

#include "app/BrannochApp.h"
#include "controls/CDropButton.h"
#include "controls/CDropList.h"
#include "controls/CSkinScrollBar.h"
#include "gif/GifGenerator.h"
#include "gif/GifOption.h"
#include "platform/comdlg/commdlg.h"
#include "platform/image/image.h"
#include "tests/app/app_test_env.h"
#include "tests/app/jobs_test_support.h"
#include "tests/support/odd_names.h"
#include "tests/support/x11_script.h"
#include "tests/support/x11_session.h"
#include "tools/testmedia/testmedia.h"
#include "ui/CBrannochDlg.h"

namespace {

namespace fs = std::filesystem;
using orv::test::OnPath;
using orv::test::PumpUntil;
using orv::test::ShownWindow;
using orv::test::TextOf;
using orv::test::X11Script;

// The pictures' colours (0xRRGGBB), far apart and near the GIF's own palette.
constexpr unsigned long kColours[9] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF,
                                       0x00FFFF, 0xFFFFFF, 0x808000, 0x000000};

bool Near(unsigned long a, unsigned long b, int tolerance) {
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
      return false;
  return true;
}

int TotalCentiseconds(const std::string& gif, jobs_test::GifInfo* info) {
  if (!jobs_test::ReadGif(gif, info)) return -1;
  return std::accumulate(info->delays.begin(), info->delays.end(), 0);
}

// The picture (by colour) each second of a GIF shows, -1 where none matches.
std::vector<int> PicturesBySecond(const std::string& gif, int seconds) {
  std::vector<int> found;
  for (int s = 0; s < seconds; ++s) {
    testmedia::DecodedFrame frame;
    int which = -1;
    if (testmedia::decode_video_frame(gif, s + 0.25, &frame, nullptr)) {
      const testmedia::Rgb p = frame.image.at(frame.image.width / 2, frame.image.height / 2);
      const unsigned long c = (static_cast<unsigned long>(p.r) << 16) | (p.g << 8) | p.b;
      for (int i = 0; i < 9; ++i)
        if (Near(c, kColours[i], 40)) which = i;
    }
    found.push_back(which);
  }
  return found;
}

class GifImagesX11 : public orv::test::X11Test {};

TEST_F(GifImagesX11, NinePicturesAndABrokenOneMakeNineThenTwoSecondGifs) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  orv::test::ScratchEnv env;
  orv::test::RegisterTestProduct(env, "3.1.0.2", "Home");
  const std::string folder = env.Path("P"), out = env.Path("D");
  fs::create_directories(folder);
  fs::create_directories(out);
  std::string names;
  for (int i = 0; i < 9; ++i) {
    const unsigned long c = kColours[i];
    const std::string name = "p" + std::to_string(i) + ".png";
    cv::imwrite(folder + "/" + name, cv::Mat(90, 160, CV_8UC3, cv::Scalar(c & 0xFF, (c >> 8) & 0xFF, c >> 16)));
    names += "\"" + name + "\" ";
    if (i == 3) {
      std::ofstream(folder + "/broken.jpg") << "no picture here\n";
      names += "\"broken.jpg\" ";
    }
  }
  CBrannochApp& app = theApp;
  app.m_bBusy.store(0);
  if (!app.m_pGifOptionDlg) app.m_pGifOptionDlg = new GifOption(nullptr);

  CBrannochDlg dlg;
  ASSERT_TRUE(dlg.Create(CBrannochDlg::IDD));
  app.m_pMainWnd = &dlg;
  dlg.SetWindowPos(nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  dlg.ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return Viewable(dlg.GetSafeHwnd()); }));

  auto page = [&] { return app.m_pGifDlg ? app.m_pGifDlg->GetSafeHwnd() : nullptr; };
  auto item = [&](int id) { return ::GetDlgItem(page(), id); };
  auto fps = [&]() -> CDropButton* { return app.m_pGifDlg->DropButton(GifGenerator::IDC_FPS); };
  // The list in its skinned frame (which takes the list's id), and the frame's bar.
  auto frame = [&] { return item(GifGenerator::IDC_FRAME_ORDER); };
  auto list = [&] { return ::GetDlgItem(::GetDlgItem(frame(), 200), GifGenerator::IDC_FRAME_ORDER); };
  auto bar = [&] { return dynamic_cast<CSkinScrollBar*>(CWnd::FromHandlePermanent(::GetDlgItem(frame(), 101))); };
  // The picture whose thumbnail the screen shows at item i's place, -1 for none.
  auto pictureShownAt = [&](int i) {
    auto* l = static_cast<CListCtrl*>(CWnd::FromHandle(list()));
    CRect icon;
    if (!l->GetItemRect(i, &icon, LVIR_ICON)) return -1;
    CRect shownPart;
    ::GetClientRect(list(), &shownPart);
    POINT p{icon.left + 10, icon.top + 10};
    if (!shownPart.PtInRect(p)) return -1;
    ::ClientToScreen(list(), &p);
    RECT wr{};
    ::GetWindowRect(dlg.GetSafeHwnd(), &wr);
    auto shown = Grab(dlg.GetSafeHwnd());
    if (!shown) return -1;
    const unsigned long c = shown->Row(p.y - wr.top)[p.x - wr.left] & 0xFFFFFF;
    // (The selected thumbnail is drawn a little darker.)
    for (int k = 0; k < 9; ++k)
      if (Near(c, kColours[k], 60)) return k;
    return -1;
  };
  // What the screen shows of the bar's column of cells along the part of
  // the bar in view: a crisp bar has only its track and thumb colours, shows
  // the thumb's rounded ends (track at both ends of the column's middle) and
  // a thumb as long as the share of the thumbnails in view.
  struct BarLook {
    std::size_t colours = 0;
    int thumb = 0, length = 0;
    bool endsInTrack = false;
    double share = 0;
  };
  auto barLook = [&] {
    BarLook look;
    RECT br{}, fr{}, wr{};
    ::GetWindowRect(bar()->GetSafeHwnd(), &br);
    ::GetWindowRect(frame(), &fr);
    ::GetWindowRect(dlg.GetSafeHwnd(), &wr);
    const int top = std::max(br.top, fr.top), bottom = std::min(br.bottom, fr.bottom);
    auto shown = Grab(dlg.GetSafeHwnd());
    if (!shown || bottom <= top) return look;
    auto at = [&](int x, int y) { return shown->Row(y - wr.top)[br.left + x - wr.left] & 0xFFFFFF; };
    const int cell = bar()->CellSize(), middle = cell / 2;
    std::set<std::uint32_t> colours;
    for (int y = top; y < bottom; ++y) {
      for (int x = 0; x < cell; ++x) colours.insert(at(x, y));
      look.thumb += at(middle, y) != at(0, y) ? 1 : 0;
    }
    look.colours = colours.size();
    look.length = bottom - top;
    look.endsInTrack = at(middle, top) == at(0, top) && at(middle, bottom - 1) == at(0, bottom - 1);
    SCROLLINFO si{sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
    ::GetScrollInfo(list(), SB_VERT, &si);
    if (si.nMax >= si.nMin) look.share = static_cast<double>(si.nPage) / (si.nMax - si.nMin + 1);
    return look;
  };
  BarLook atTop, atBottom;
  auto shot = [&](const std::string& name) {
    if (auto pic = Grab(dlg.GetSafeHwnd())) {
      orv::image::SaveSurface(*pic, std::string(::testing::TempDir()) + name);
      std::printf("screenshot: %s%s\n", ::testing::TempDir().c_str(), name.c_str());
    }
  };

  CString prompt, fpsCaption, broken;
  std::vector<CString> ends;
  std::vector<int> firstRows, afterScroll;
  std::vector<int> firstSeconds;
  int firstLength = -1;
  jobs_test::GifInfo first;
  const std::string gif = out + "/aa_1.gif";

  X11Script s(server_->Display());
  s.Then([] { return true; }, [&] { return X11Script::ClickOn(dlg.GetDlgItem(1022)->GetSafeHwnd()); });
  s.Then([] { return ShownWindow(L"GIF Maker") != nullptr; },
         [] { return X11Script::ClickOn(::GetDlgItem(ShownWindow(L"GIF Maker"), 1137)); });
  s.Then([] { return ::IsDlgButtonChecked(ShownWindow(L"GIF Maker"), 1137) == BST_CHECKED; },
         [] { return X11Script::ClickOn(::GetDlgItem(ShownWindow(L"GIF Maker"), 1255)); });
  s.Then([&] { return page() && ::IsWindowVisible(page()) && !ShownWindow(L"GIF Maker"); },
         [&] {
           prompt = TextOf(item(1076)).c_str();
           fpsCaption = TextOf(fps()->GetSafeHwnd()).c_str();
           return X11Script::ClickOn(item(1075));
         });
  // The open dialog: the pictures' folder, then the ten names.
  auto name = [] { return ::GetDlgItem(ShownWindow(orv::platform::kOpenCaption), orv::platform::kIdFileName); };
  s.TypeInto([] { return ShownWindow(orv::platform::kOpenCaption) != nullptr; }, name, folder);
  s.Then([] { return true; }, [] { return X11Script::Args{"key", "Return"}; });
  // In the folder, the name field comes back empty.
  s.TypeInto([name] { return ShownWindow(orv::platform::kOpenCaption) && TextOf(name()).empty(); }, name, names);
  // (xdotool's type takes every argument after it as text: Return comes on its own.)
  s.Then([] { return true; }, [] { return X11Script::Args{"key", "Return"}; });
  // The unreadable picture is told in a box titled as the program titles an invalid file.
  s.Then([] { return ShownWindow(L"Invalid File") != nullptr; },
         [&] {
           broken = TextOf(::GetDlgItem(ShownWindow(L"Invalid File"), 1264)).c_str();
           return X11Script::ClickOn(::GetDlgItem(ShownWindow(L"Invalid File"), IDOK));
         });
  // Two rows of four in view; the bar's track below its thumb brings the third.
  s.Then([&] { return !ShownWindow(L"Invalid File") && list() && ShowsOwnRendering(dlg.GetSafeHwnd(), 5000); },
         [&] {
           for (int i = 0; i < 9; ++i) firstRows.push_back(pictureShownAt(i));
           atTop = barLook();
           shot("gif_images_x11_rows.png");
           RECT br{};
           ::GetWindowRect(bar()->GetSafeHwnd(), &br);
           const CRect after = bar()->GetPartRect(CSkinScrollBar::kTrackAfter);
           return X11Script::ClickAt(POINT{br.left + after.CenterPoint().x, br.top + after.CenterPoint().y});
         });
  s.Then([&] { return ::GetScrollPos(list(), SB_VERT) > 0 && ShowsOwnRendering(dlg.GetSafeHwnd(), 5000); },
         [&] {
           for (int i = 0; i < 9; ++i) afterScroll.push_back(pictureShownAt(i));
           atBottom = barLook();
           shot("gif_images_x11_scrolled.png");
           return X11Script::ClickOn(item(IDOK));
         });
  // Generate → the destination → its folder browser → Save → "Saving Gif" → the end message.
  auto generate = [&](bool pressed) {
    if (!pressed) s.Then([] { return true; }, [&] { return X11Script::ClickOn(item(IDOK)); });
    s.ChooseDestination(out);
    s.Then([] { return ShownWindow(L"Generate GIF") != nullptr; },
           [&] {
             ends.push_back(TextOf(::GetDlgItem(ShownWindow(L"Generate GIF"), 1264)).c_str());
             return X11Script::ClickOn(::GetDlgItem(ShownWindow(L"Generate GIF"), IDOK));
           });
  };
  generate(true);
  // The first GIF is read before the second takes its name; then fps 5.
  s.Then([&] { return !ShownWindow(L"Generate GIF") && app.m_bBusy.load() == 0; },
         [&] {
           firstLength = TotalCentiseconds(gif, &first);
           firstSeconds = PicturesBySecond(gif, 9);
           return X11Script::ClickOn(fps()->GetSafeHwnd());
         });
  s.Then([&] { return fps()->GetDropList() && ::IsWindowVisible(fps()->GetDropList()->m_hWnd); },
         [&] {
           CDropList* l = fps()->GetDropList();
           POINT p{20, 4 * l->ItemHeight() + l->ItemHeight() / 2};  // "5"
           ::ClientToScreen(l->m_hWnd, &p);
           return X11Script::ClickAt(p);
         });
  s.Then([&] { return TextOf(fps()->GetSafeHwnd()) == L"5" && app.m_bBusy.load() == 0; },
         [&] {
           shot("gif_images_x11_fps.png");
           return X11Script::Args{};
         });
  generate(false);
  bool stuckShot = false;
  const bool done = s.Run({}, [&] {
    // Stuck: what the screen shows, then every box ended.
    if (!stuckShot) {
      stuckShot = true;
      if (HWND open = ShownWindow(orv::platform::kOpenCaption)) {
        std::printf("open dialog: %ls\n", TextOf(::GetDlgItem(open, orv::platform::kIdFileName)).c_str());
        if (auto pic = Grab(open)) orv::image::SaveSurface(*pic, std::string(::testing::TempDir()) + "gif_images_x11_stuck_open.png");
      }
      shot("gif_images_x11_stuck.png");
    }
    for (const wchar_t* t : {L"Invalid File", L"Generate GIF", L"   Destination Path", L"Browse For Folder", L"Open"})
      if (HWND h = ShownWindow(t)) ::PostMessage(h, WM_COMMAND, IDCANCEL, 0);
  }, 150000);
  EXPECT_TRUE(done) << "stopped before action " << s.Next();
  EXPECT_TRUE(PumpUntil([&] { return app.m_bBusy.load() == 0; }, 60000));

  EXPECT_EQ(prompt, CString(L"Select image files"));
  EXPECT_EQ(fpsCaption, CString(L"1"));
  EXPECT_EQ(broken, CString::FromUtf8((folder + "/broken.jpg").c_str()) + L": invalid image. Can't create GIF.");
  // Pictures 0-7 in the two rows in view; after the track press the rows 1 and 2.
  EXPECT_EQ(firstRows, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, -1}));
  EXPECT_EQ(afterScroll, (std::vector<int>{-1, -1, -1, -1, 4, 5, 6, 7, 8}));
  // The bar at both ends of its travel: crisp, rounded thumb ends in view,
  // two rows of three shown (the thumb's cell leaves a pixel of track at each end).
  for (const BarLook& look : {atTop, atBottom}) {
    EXPECT_EQ(look.colours, 2u);
    EXPECT_TRUE(look.endsInTrack);
    EXPECT_NEAR(look.share, 2.0 / 3.0, 0.05);
    EXPECT_NEAR(look.thumb, look.share * look.length - 2, 3) << look.length;
  }
  // The second GIF of the same pictures takes the next free name and keeps the first.
  const CString head = L"GIF created successfully.\n";
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[0], head + CString::FromUtf8(gif.c_str()));
  ASSERT_EQ(ends[1].Left(head.GetLength()), head);
  const std::string secondGif = ends[1].Mid(head.GetLength()).ToUtf8();
  EXPECT_NE(secondGif, gif);
  EXPECT_EQ(fs::path(secondGif).parent_path(), fs::path(out));
  jobs_test::GifInfo kept;
  EXPECT_NEAR(TotalCentiseconds(gif, &kept), 900, 20);
  // No rate picked: one picture a second, in the order chosen.
  EXPECT_NEAR(firstLength, 900, 20);
  EXPECT_EQ(first.width, 640);
  EXPECT_EQ(first.loop, 0);
  EXPECT_EQ(firstSeconds, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  // 5 a second: nine pictures and the last one's repeats, two seconds.
  jobs_test::GifInfo second;
  EXPECT_NEAR(TotalCentiseconds(secondGif, &second), 200, 20);
  // A quarter second in: the second picture (0.2 to 0.4 s).
  EXPECT_EQ(PicturesBySecond(secondGif, 1), std::vector<int>{1});
  // The pictures' folder holds only the pictures.
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(folder)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 10u);

  if (app.m_pGifDlg && app.m_pGifDlg->GetSafeHwnd()) app.m_pGifDlg->DestroyWindow();
  delete app.m_pGifDlg;
  app.m_pGifDlg = nullptr;
  delete app.m_pGifOptionDlg;
  app.m_pGifOptionDlg = nullptr;
  app.m_bGifMode = 0;
  app.m_pMainWnd = nullptr;
  dlg.DestroyWindow();
}

// Odd names on both GIF roads on the screen. The open dialog is taken as a
// person takes it: the plain parent typed, a folder beyond ASCII
// double-clicked, the clip's row clicked (or the pictures' rows by a click
// and Ctrl-clicks), Open; the destination typed with the characters that
// matter to filter graphs. The GIF is read back.
struct GifNamesCase {
  const char* test;
  bool pictures;
  std::vector<const char*> names;  // labels of the names picked
  friend void PrintTo(const GifNamesCase& c, std::ostream* os) { *os << c.test; }
};

class GifNamesX11 : public orv::test::X11Test, public ::testing::WithParamInterface<GifNamesCase> {
 protected:
  static HWND Open() { return ShownWindow(orv::platform::kOpenCaption); }
  static HWND OpenItem(int id) { return ::GetDlgItem(Open(), id); }
  static POINT RowPoint(HWND list, const std::wstring& text) {
    return orv::test::ListRowPoint(list, orv::test::ListRowOf(list, text));
  }
  static std::wstring Wide(const std::string& s) { return CString::FromUtf8(s.c_str()).GetString(); }
  void Save(HWND h, const std::string& name) {
    ShowsOwnRendering(h, 5000);
    if (auto pic = Grab(h)) {
      orv::image::SaveSurface(*pic, std::string(::testing::TempDir()) + name);
      std::printf("screenshot: %s%s\n", ::testing::TempDir().c_str(), name.c_str());
    }
  }
};

TEST_P(GifNamesX11, PickedInTheOpenDialogAndMadeIntoAGif) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  const GifNamesCase& c = GetParam();
  orv::test::ScratchEnv env;
  orv::test::RegisterTestProduct(env, "3.1.0.2", "Home");
  const std::string parent = env.Path("in"), folder = parent +
                                                      "/\xC3\x9C"
                                                      "berblick \xC3\xB1";
  const std::string out = env.Path("out [1],a;b='c' %d");
  fs::create_directories(folder);
  fs::create_directories(out);
  std::vector<std::string> files;
  for (const char* label : c.names) {
    std::string stem;
    for (const auto& n : orv::test::OddNames())
      if (std::string(n.label) == label) stem = n.stem;
    ASSERT_FALSE(stem.empty()) << label;
    const std::string plain = env.Path(c.pictures ? "plain.png" : "plain.mp4");
    if (c.pictures) {
      // 248 bytes and " 0.png": a name of 254.
      if (stem.size() > 248) stem.resize(248);
      const unsigned long colour = kColours[files.size()];
      ASSERT_TRUE(
          cv::imwrite(plain, cv::Mat(90, 160, CV_8UC3, cv::Scalar(colour & 0xFF, (colour >> 8) & 0xFF, colour >> 16))));
      files.push_back(folder + "/" + stem + " " + std::to_string(files.size()) + ".png");
    } else {
      testmedia::MediaSpec spec;
      spec.path = plain;
      spec.duration = 6.0;
      spec.width = 320;
      spec.height = 180;
      std::string error;
      ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;
      files.push_back(folder + "/" + stem + ".mp4");
    }
    // Written under a plain name: only the program meets the odd one.
    fs::rename(plain, files.back());
  }
  CBrannochApp& app = theApp;
  app.m_bBusy.store(0);
  if (!app.m_pGifOptionDlg) app.m_pGifOptionDlg = new GifOption(nullptr);
  CBrannochDlg dlg;
  ASSERT_TRUE(dlg.Create(CBrannochDlg::IDD));
  app.m_pMainWnd = &dlg;
  dlg.SetWindowPos(nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  dlg.ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return Viewable(dlg.GetSafeHwnd()); }));
  auto page = [&] { return app.m_pGifDlg ? app.m_pGifDlg->GetSafeHwnd() : nullptr; };
  auto item = [&](int id) { return ::GetDlgItem(page(), id); };
  const int radio = c.pictures ? 1137 : 1136;
  std::vector<std::wstring> filesShown;
  std::wstring chosenShown;
  CString end;

  X11Script s(server_->Display());
  s.Then([] { return true; }, [&] { return X11Script::ClickOn(dlg.GetDlgItem(1022)->GetSafeHwnd()); });
  s.Then([] { return ShownWindow(L"GIF Maker") != nullptr; },
         [radio] { return X11Script::ClickOn(::GetDlgItem(ShownWindow(L"GIF Maker"), radio)); });
  s.Then([radio] { return ::IsDlgButtonChecked(ShownWindow(L"GIF Maker"), radio) == BST_CHECKED; },
         [] { return X11Script::ClickOn(::GetDlgItem(ShownWindow(L"GIF Maker"), 1255)); });
  s.Then([&] { return page() && ::IsWindowVisible(page()) && !ShownWindow(L"GIF Maker"); },
         [&] { return X11Script::ClickOn(item(1075)); });
  s.TypeInto([this] { return Open() && Viewable(Open()); }, [] { return OpenItem(orv::platform::kIdPath); }, parent);
  s.Then([] { return true; }, [] { return X11Script::Args{"key", "Return"}; });
  s.Then(
      [&] {
        return TextOf(OpenItem(orv::platform::kIdPath)) == Wide(parent) &&
               orv::test::ListRowOf(OpenItem(orv::platform::kIdFolders), Wide(fs::path(folder).filename().native())) >=
                   0;
      },
      [&] {
        const POINT p = RowPoint(OpenItem(orv::platform::kIdFolders), Wide(fs::path(folder).filename().native()));
        return X11Script::Args{
            "mousemove", "--sync", std::to_string(p.x), std::to_string(p.y), "click", "--repeat", "2", "--delay",
            "60",        "1"};
      });
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::wstring name = Wide(fs::path(files[i]).filename().native());
    s.Then(
        [&, i, name] {
          HWND list = OpenItem(orv::platform::kIdFiles);
          // (A clip's dialog picks one: its list has no count of picks.)
          return TextOf(OpenItem(orv::platform::kIdPath)) == Wide(folder) && orv::test::ListRowOf(list, name) >= 0 &&
                 (i == 0 || ::SendMessage(list, LB_GETSELCOUNT, 0, 0) == static_cast<LRESULT>(i));
        },
        [&, i, name] {
          X11Script::Args a = X11Script::ClickAt(RowPoint(OpenItem(orv::platform::kIdFiles), name));
          if (i == 0) return a;
          return X11Script::Args{"mousemove", "--sync", a[2], a[3], "keydown", "ctrl", "click", "1", "keyup", "ctrl"};
        });
  }
  s.Then(
      [&] {
        const LRESULT picks = c.pictures ? ::SendMessage(OpenItem(orv::platform::kIdFiles), LB_GETSELCOUNT, 0, 0) : 1;
        return picks == static_cast<LRESULT>(files.size()) && !TextOf(OpenItem(orv::platform::kIdFileName)).empty();
      },
      [&] {
        for (const std::string& f : files) filesShown.push_back(Wide(fs::path(f).filename().native()));
        Save(Open(), std::string("gif_names_open_") + c.test + ".png");
        return X11Script::ClickOn(OpenItem(IDOK));
      });
  s.Then(
      [&] {
        return !Open() && page() && !TextOf(item(1076)).empty() && TextOf(item(1076)) != L"Select a video file" &&
               TextOf(item(1076)) != L"Select image files";
      },
      [&] {
        chosenShown = TextOf(item(1076));
        Save(dlg.GetSafeHwnd(), std::string("gif_names_page_") + c.test + ".png");
        return X11Script::ClickOn(item(IDOK));
      });
  s.ChooseDestination(out);
  s.Then([] { return ShownWindow(L"Generate GIF") != nullptr; },
         [&] {
           end = TextOf(::GetDlgItem(ShownWindow(L"Generate GIF"), 1264)).c_str();
           return X11Script::ClickOn(::GetDlgItem(ShownWindow(L"Generate GIF"), IDOK));
         });
  const bool done = s.Run(
      {},
      [&] {
        for (const wchar_t* t :
             {L"Information", L"Generate GIF", L"   Destination Path", L"Browse For Folder", L"Open"})
          if (HWND h = ShownWindow(t)) ::PostMessage(h, WM_COMMAND, IDCANCEL, 0);
      },
      180000);
  EXPECT_TRUE(done) << "stopped before action " << s.Next();
  EXPECT_TRUE(PumpUntil([&] { return app.m_bBusy.load() == 0 && !ShownWindow(L"Generate GIF"); }, 60000));

  // One GIF, named after the clip (or "aa" for pictures), read back.
  std::vector<std::string> made;
  for (const auto& e : fs::directory_iterator(fs::path(out))) made.push_back(e.path().filename().native());
  ASSERT_EQ(made.size(), 1u);
  const std::string gif = out + "/" + made[0];
  if (c.pictures) {
    EXPECT_EQ(made[0], "aa_1.gif");
  } else {
    EXPECT_EQ(made[0], fs::path(files[0]).stem().native() + "_1.gif");
    EXPECT_NE(chosenShown.find(Wide(fs::path(files[0]).filename().native())), std::wstring::npos);
  }
  EXPECT_EQ(end, CString(L"GIF created successfully.\n") + CString::FromUtf8(gif.c_str()));
  jobs_test::GifInfo info;
  const int length = TotalCentiseconds(gif, &info);
  EXPECT_NEAR(length, c.pictures ? 100 * static_cast<int>(files.size()) : 400, 20);
  if (c.pictures) {
    std::vector<int> seen = PicturesBySecond(gif, static_cast<int>(files.size()));
    std::sort(seen.begin(), seen.end());
    std::vector<int> want(files.size());
    std::iota(want.begin(), want.end(), 0);
    EXPECT_EQ(seen, want);
  }
  // The folder holds only what the user put there.
  std::size_t inFolder = 0;
  for (const auto& e : fs::directory_iterator(folder)) inFolder += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(inFolder, files.size());

  if (app.m_pGifDlg && app.m_pGifDlg->GetSafeHwnd()) app.m_pGifDlg->DestroyWindow();
  delete app.m_pGifDlg;
  app.m_pGifDlg = nullptr;
  delete app.m_pGifOptionDlg;
  app.m_pGifOptionDlg = nullptr;
  app.m_bGifMode = 0;
  app.m_pMainWnd = nullptr;
  dlg.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(Roads, GifNamesX11,
                         ::testing::Values(GifNamesCase{"Clip", false, {"japanese"}},
                                           GifNamesCase{"Pictures", true, {"invalid", "long", "quotes"}}),
                         [](const auto& info) { return std::string(info.param.test); });

}  // namespace
