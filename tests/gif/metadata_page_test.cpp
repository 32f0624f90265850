// The metadata page as a user meets it in the main window: the file tree and
// its default fields, Add New File, picking files (also two of one name),
// typing tags, Save through the destination dialog to the end message, and
// the tagged MP4 copy read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/BrannochApp.h"
#include "app/job_runner.h"
#include "app/control_ids.h"
#include "gif/MetaDataAdd.h"
#include "platform/afxwin.h"
#include "platform/comdlg/commdlg.h"
#include "platform/testing/test_driver.h"
#include "tests/app/app_test_env.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/odd_names.h"
#include "tools/testmedia/testmedia.h"
#include "ui/CBrannochDlg.h"

namespace {

namespace fs = std::filesystem;
using orv::platform::test::Driver;
using orv::test::ServeUntil;
using orv::test::TextOf;

CString W(const std::string& s) { return CString::FromUtf8(s.c_str()); }

std::string Tag(const testmedia::Tags& tags, const char* key) {
  auto it = tags.find(key);
  return it == tags.end() ? std::string("<none>") : it->second;
}

class MetadataPageTest : public orv::test::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    CBrannochApp& app = theApp;
    app.m_arrSourceFiles.RemoveAll();
    app.m_arrDurations.RemoveAll();
    app.m_strOutputFormat.Empty();
    app.m_bMetadataMode = 0;
    app.m_bGifMode = 0;
    // As the application's start-up makes it: the object, without a window.
    if (!app.m_pMetadataDlg) app.m_pMetadataDlg = new MetaDataAdd(nullptr);
  }
  void TearDown() override {
    MainWindowFixture::TearDown();
    theApp.m_bMetadataMode = 0;
    theApp.m_bMetadataJob = 0;
  }


  HWND Main() const { return theApp.m_pMainWnd ? theApp.m_pMainWnd->m_hWnd : nullptr; }
  HWND Page() const { return theApp.m_pMetadataDlg ? theApp.m_pMetadataDlg->GetSafeHwnd() : nullptr; }
  HWND Field(int id) const { return ::GetDlgItem(Page(), id); }
  CTreeCtrl* Tree() const { return static_cast<CTreeCtrl*>(CWnd::FromHandle(Field(IDC_META_TREE))); }

  // The texts of the tree: the root, then its children in order.
  std::vector<std::string> TreeTexts() const {
    std::vector<std::string> texts;
    CTreeCtrl* tree = Tree();
    HTREEITEM root = tree->GetRootItem();
    if (!root) return texts;
    texts.push_back(tree->GetItemText(root).ToUtf8());
    for (HTREEITEM c = tree->GetChildItem(root); c; c = tree->GetNextSiblingItem(c))
      texts.push_back(tree->GetItemText(c).ToUtf8());
    return texts;
  }

  // Clicks the label of the tree's n-th item (0 the root).
  void ClickItem(int n) {
    CTreeCtrl* tree = Tree();
    HTREEITEM item = tree->GetRootItem();
    for (int i = 0; i < n && item; ++i) item = i == 0 ? tree->GetChildItem(item) : tree->GetNextSiblingItem(item);
    ASSERT_NE(item, nullptr);
    RECT rc{};
    ASSERT_TRUE(tree->GetItemRect(item, &rc, TRUE));
    d.Click(d.ScreenPoint(tree->m_hWnd, POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}));
  }

  // Clicks into a field, clears it with Backspace and types the text.
  void Retype(int id, const std::wstring& text) {
    HWND edit = Field(id);
    d.Click(edit);
    d.Key(VK_END);
    for (int n = TextOf(edit).GetLength(); n > 0; --n) d.Key(VK_BACK);
    d.Type(text);
  }

  void AnswerOpenWith(const std::string& path) {
    orv::platform::SetFileDialogHook([path](const OPENFILENAMEW&, bool) {
      orv::platform::FileDialogAnswer a;
      a.ok = true;
      a.paths = {W(path).Str()};
      return a;
    });
  }

  // Save → the destination dialog → Browse (the folder hook) → Save, then
  // the end message: its text, read when it shows, and OK.
  void SaveAndReadEndMessage(CString* message, int* busyDuringMessage, bool* sawProgress) {
    d.Then([this] { d.Click(Field(IDC_META_SAVE)); });
    d.Then([this] { d.Click(d.Find(1261)); });
    d.Then([this] { d.Click(d.Find(IDOK)); });
    d.Then([=, this] {
      HWND progress = d.FindTopLevel(L"Saving metadata");
      *sawProgress = progress && IsWindowVisible(progress) && theApp.m_bBusy.load() == 1;
      // The box's own loop runs the next step.
      EXPECT_TRUE(ServeUntil([this] { return endRead || d.FindTopLevel(L"Save"); }));
    });
    d.Then([=, this] {
      HWND box = d.FindTopLevel(L"Save");
      endRead = true;
      ASSERT_NE(box, nullptr);
      *message = TextOf(d.FindById(box, 1264));
      *busyDuringMessage = theApp.m_bBusy.load();
      d.Click(d.FindById(box, IDOK));
    });
  }

  bool endRead = false;
};

TEST_F(MetadataPageTest, TagsAnAddedFileAsMp4WithTheTypedTags) {
  const std::string clip = Clip("clip.mp4", 2.0);
  const std::string clip2 = Clip("more/clip2.mov", 3.0);
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  std::vector<std::string> tree, treeAfterAdd;
  CString fields[8], firstPath, secondPath, afterRoot, typedYear, message;
  BOOL directorEnabled = TRUE;
  int busyDuringMessage = -1;
  bool sawProgress = false;
  d.Then([&] {
    List(dlg, {clip});
    d.Click(d.FindById(Main(), 1025));
  });
  d.Then([&] {
    ASSERT_NE(Page(), nullptr);
    ASSERT_TRUE(IsWindowVisible(Page()));
    tree = TreeTexts();
    for (int i = 0; i < 8; ++i) fields[i] = TextOf(Field(IDC_META_EPISODE + i));
    directorEnabled = IsWindowEnabled(Field(IDC_META_DIRECTOR));
    d.SaveScreen(std::string(::testing::TempDir()) + "metadata_page.png");
    AnswerOpenWith(clip2);
    d.Click(Field(IDC_META_ADD_FILE));
  });
  d.Then([&] {
    treeAfterAdd = TreeTexts();
    ClickItem(1);
    firstPath = TextOf(Field(IDC_META_FILE));
    ClickItem(2);
    secondPath = TextOf(Field(IDC_META_FILE));
    ClickItem(0);  // the root keeps the chosen file
    afterRoot = TextOf(Field(IDC_META_FILE));
    Retype(IDC_META_TITLE, L"My clip");
    Retype(IDC_META_YEAR, L"20a245");  // digits only, at most four
    typedYear = TextOf(Field(IDC_META_YEAR));
    Retype(IDC_META_COPYRIGHT, L"(c) 2024 Me");
  });
  SaveAndReadEndMessage(&message, &busyDuringMessage, &sawProgress);
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_FALSE(d.Stuck());

  EXPECT_EQ(tree, (std::vector<std::string>{" All Files", " clip.mp4"}));
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(fields[i], i == IDC_META_DIRECTOR - IDC_META_EPISODE ? CString() : CString(L"Default")) << i;
  EXPECT_FALSE(directorEnabled);  // the MP4 copy has no tag for it
  EXPECT_EQ(treeAfterAdd, (std::vector<std::string>{" All Files", " clip.mp4", " clip2.mov"}));
  EXPECT_EQ(firstPath, W(clip));
  EXPECT_EQ(secondPath, W(clip2));
  EXPECT_EQ(afterRoot, W(clip2));
  EXPECT_EQ(typedYear, CString(L"2024"));
  EXPECT_TRUE(sawProgress);
  EXPECT_EQ(message, CString(L"Metadata saved in clip2_1.mp4."));
  EXPECT_EQ(busyDuringMessage, 1);  // busy until the job's end is shown
  EXPECT_EQ(theApp.m_bBusy.load(), 0);

  const std::string output = out + "/clip2_1.mp4";
  const testmedia::MediaInfo info = testmedia::probe_media(output, testmedia::Count::Frames);
  ASSERT_TRUE(info.opened) << info.error;
  EXPECT_NE(info.format_name.find("mp4"), std::string::npos) << info.format_name;
  EXPECT_EQ(Tag(info.tags, "title"), "My clip");
  EXPECT_EQ(Tag(info.tags, "date"), "2024");
  EXPECT_EQ(Tag(info.tags, "copyright"), "(c) 2024 Me");
  for (const char* absent : {"genre", "artist", "comment", "episode_id"}) EXPECT_EQ(Tag(info.tags, absent), "<none>") << absent;
  EXPECT_NEAR(info.duration, 3.0, 0.2);
  const testmedia::StreamInfo* video = info.find(AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(video, nullptr);
  EXPECT_GT(video->frames, 60);
  EXPECT_EQ(video->decode_errors, 0);
  EXPECT_FALSE(fs::exists(out + "/clip2_1.mov"));
}

// The stop road twice in one program. A save whose job ends while its stop
// question is open: the question goes by itself and the save is told. The
// next save, Escape: the question holds the job; Yes stops it, no copy and
// no hidden part file is left, and the program goes on.
TEST_F(MetadataPageTest, StoppingASaveTwiceEndsCleanlyEachTime) {
  const std::string clip = Clip("stop/clip.mp4", 20.0);
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  CString endText, question;
  bool escaped = false, questionLeft = true, progressLeft = true, held = false, stopped = false;
  bool progressAfterStop = true, boxAfterStop = true;
  const auto save = [this] {
    d.Then([this] { d.Click(Field(IDC_META_SAVE)); });
    d.Then([this] { d.Click(d.Find(1261)); });
    d.Then([this] { d.Click(d.Find(IDOK)); });
  };
  d.Then([&] {
    List(dlg, {clip});
    d.Click(d.FindById(Main(), 1025));
  });
  save();
  d.Then([&] { escaped = orv::test::EscapeAsTheJobEnds(d, Page(), WM_JOB_FINISHED, L"Saving metadata"); });
  // Inside the question's loop the job's end is served: its box comes.
  d.Then([&] {
    HWND box = d.FindTopLevel(L"Save");
    ASSERT_NE(box, nullptr);
    endText = TextOf(d.FindById(box, 1264));
    questionLeft = d.FindTopLevel(L"Stop") != nullptr;
    progressLeft = d.FindTopLevel(L"Saving metadata") != nullptr;
    d.Click(d.FindById(box, IDOK));
  });
  save();
  d.Then([&] { ASSERT_TRUE(orv::test::EscapeOn(d, L"Saving metadata")); });
  d.Then([&] {
    HWND box = d.FindTopLevel(L"Stop");
    ASSERT_NE(box, nullptr);
    question = TextOf(d.FindById(box, 1264));
    // The job waits while the question is open.
    held = ServeUntil([] {
             const TranscodeJob* job = orv::jobs::RunningJob();
             return !job || job->mode.load() == TRANSCODE_MODE_PAUSE;
           }) &&
           orv::jobs::RunningJob() != nullptr && d.FindTopLevel(L"Stop") == box;
    d.Click(d.FindById(box, IDCANCEL));  // Yes
  });
  d.Then([&] {
    stopped = ServeUntil([] { return theApp.m_bBusy.load() == 0; });
    progressAfterStop = d.FindTopLevel(L"Saving metadata") != nullptr;
    boxAfterStop = d.FindTopLevel(L"Save") != nullptr || d.FindTopLevel(L"Stop") != nullptr;
  });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_FALSE(d.Stuck());

  EXPECT_TRUE(escaped);
  EXPECT_EQ(endText, CString(L"Metadata saved in clip_1.mp4."));
  EXPECT_FALSE(questionLeft);
  EXPECT_FALSE(progressLeft);
  EXPECT_EQ(question, CString(L"Do you want to stop the process?"));
  EXPECT_TRUE(held);
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(progressAfterStop);
  EXPECT_FALSE(boxAfterStop);
  EXPECT_EQ(theApp.m_bAbortRequested.load(), 0);
  // Only the first save's copy, whole; nothing of the stopped one.
  std::vector<std::string> made;
  for (const auto& e : fs::directory_iterator(out)) made.push_back(e.path().filename().string());
  EXPECT_EQ(made, std::vector<std::string>{"clip_1.mp4"});
  EXPECT_TRUE(orv::test::HiddenFilesIn(out).empty());
  const testmedia::MediaInfo info = testmedia::probe_media(out + "/clip_1.mp4", testmedia::Count::None);
  ASSERT_TRUE(info.opened) << info.error;
  EXPECT_NEAR(info.duration, 20.0, 0.3);
}

// The tag fields show their texts centred, as the GIF maker's fields do:
// the ink of "Default" (and of the file's path) has as much room on its
// left as on its right.
TEST_F(MetadataPageTest, TheFieldsShowTheirTextsCentred) {
  const std::string clip = Clip("c/clip.mp4", 1.0);
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  struct Margins {
    int id, left = -1, right = -1;
  };
  std::vector<Margins> seen;
  d.Then([&] {
    List(dlg, {clip});
    d.Click(d.FindById(Main(), 1025));
  });
  d.Then([&] {
    for (int id : {IDC_META_FILE, IDC_META_EPISODE, IDC_META_YEAR, IDC_META_TITLE, IDC_META_COMMENTS}) {
      HWND edit = Field(id);
      if (::GetFocus() == edit) continue;  // its caret is ink too
      RECT rc{};
      ::GetClientRect(edit, &rc);
      const COLORREF ground = d.ClientPixel(edit, 1, rc.bottom / 2);
      auto ink = [&](int x) {
        for (int y = 0; y < rc.bottom; ++y) {
          const COLORREF c = d.ClientPixel(edit, x, y);
          if (std::abs(GetRValue(c) - GetRValue(ground)) + std::abs(GetGValue(c) - GetGValue(ground)) +
                  std::abs(GetBValue(c) - GetBValue(ground)) > 120)
            return true;
        }
        return false;
      };
      Margins m{id};
      for (int x = 0; x < rc.right && m.left < 0; ++x)
        if (ink(x)) m.left = x;
      for (int x = rc.right - 1; x >= 0 && m.right < 0; --x)
        if (ink(x)) m.right = rc.right - 1 - x;
      seen.push_back(m);
    }
  });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  ASSERT_GE(seen.size(), 4u);
  for (const Margins& m : seen) {
    EXPECT_GT(m.left, 10) << m.id;
    EXPECT_LE(std::abs(m.left - m.right), 3) << m.id << ": " << m.left << " left, " << m.right << " right";
  }
}

TEST_F(MetadataPageTest, SameNamedFilesTagTheOnePicked) {
  const std::string first = Clip("a/clip.mp4", 1.0);
  const std::string second = Clip("b/clip.mp4", 3.0);
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  std::vector<std::string> tree;
  CString shown, message, secondMessage, pickedFirst;
  int busy = -1;
  bool sawProgress = false;
  d.Then([&] {
    List(dlg, {first, second});
    d.Click(d.FindById(Main(), 1025));
  });
  d.Then([&] {
    tree = TreeTexts();
    ClickItem(2);
    shown = TextOf(Field(IDC_META_FILE));
    Retype(IDC_META_EPISODE, L"5");
  });
  SaveAndReadEndMessage(&message, &busy, &sawProgress);
  // The other file of the same name into the same folder: its copy takes
  // the next free name and the first copy keeps its tags.
  d.Then([&] {
    pickedFirst = theApp.m_strMetaFile;
    endRead = false;
    ClickItem(1);
    Retype(IDC_META_EPISODE, L"7");
  });
  SaveAndReadEndMessage(&secondMessage, &busy, &sawProgress);
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;

  EXPECT_EQ(tree, (std::vector<std::string>{" All Files", " clip.mp4", " clip.mp4"}));
  EXPECT_EQ(shown, W(second));
  EXPECT_EQ(pickedFirst, W(second));
  EXPECT_EQ(message, CString(L"Metadata saved in clip_1.mp4."));
  const testmedia::MediaInfo info = testmedia::probe_media(out + "/clip_1.mp4");
  ASSERT_TRUE(info.opened);
  EXPECT_NEAR(info.duration, 3.0, 0.2);  // the second file's length, not the first's
  EXPECT_EQ(Tag(info.tags, "episode_id"), "<none>");  // the Episode has no tag

  const CString head = L"Metadata saved in ";
  ASSERT_EQ(secondMessage.Left(head.GetLength()), head);
  const CString name = secondMessage.Mid(head.GetLength(), secondMessage.GetLength() - head.GetLength() - 1);
  EXPECT_NE(name, CString(L"clip_1.mp4"));
  EXPECT_EQ(name.Left(6), CString(L"clip_1"));
  const testmedia::MediaInfo other = testmedia::probe_media(out + "/" + name.ToUtf8());
  ASSERT_TRUE(other.opened) << name.ToUtf8();
  EXPECT_NEAR(other.duration, 1.0, 0.2);
  EXPECT_EQ(Tag(other.tags, "episode_id"), "<none>");
  // Two copies and no temporary file beside them.
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(out)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 2u);
}

// Nothing to tag, or a file that is gone by Save: a clear message, no job,
// no output. Only the ask for a file wears the information badge.
TEST_F(MetadataPageTest, SaveRefusesWhatCannotBeTagged) {
  const orv::test::ScopedGdiplus gdiplus;
  const std::string clip = Clip("gone/clip.mp4", 1.0);
  const std::string junk = env.Path("junk.mp4");
  std::ofstream(junk) << "this is no media file\n";
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  CString emptyList, refusedAdd, goneAtSave;
  orv::test::Badge badges[3] = {};
  std::vector<std::string> tree;
  const auto readBox = [this](const wchar_t* title, CString* text, orv::test::Badge* badge) {
    d.Then([=, this] {
      HWND box = d.FindTopLevel(title);
      ASSERT_NE(box, nullptr) << CString(title).ToUtf8();
      *text = TextOf(d.FindById(box, 1264));
      *badge = orv::test::BoxBadge(box);
      d.Click(d.FindById(box, IDOK));
    });
  };
  d.Then([&] { d.Click(d.FindById(Main(), 1025)); });
  d.Then([&] { d.Click(Field(IDC_META_SAVE)); });
  readBox(L"Information", &emptyList, &badges[0]);
  d.Then([&] {
    AnswerOpenWith(junk);
    d.Click(Field(IDC_META_ADD_FILE));
  });
  readBox(L"Invalid File", &refusedAdd, &badges[1]);
  d.Then([&] {
    tree = TreeTexts();
    AnswerOpenWith(clip);
    d.Click(Field(IDC_META_ADD_FILE));
  });
  d.Then([&] {
    fs::remove(clip);
    d.Click(Field(IDC_META_SAVE));
  });
  // Told at once, before the destination is asked for.
  readBox(L"Save", &goneAtSave, &badges[2]);
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_FALSE(d.Stuck());

  EXPECT_EQ(emptyList, CString(L"Select a file"));
  EXPECT_EQ(refusedAdd, CString(L"junk.mp4 is an invalid file."));
  EXPECT_EQ(tree, std::vector<std::string>{" All Files"});
  EXPECT_EQ(goneAtSave, CString(L"Saving metadata failed. clip.mp4 was not found. It may have been moved or deleted."));
  EXPECT_EQ(badges[0], orv::test::Badge::Information);
  EXPECT_EQ(badges[1], orv::test::Badge::Failure);
  EXPECT_EQ(badges[2], orv::test::Badge::Failure);
  EXPECT_TRUE(fs::is_empty(out));
  EXPECT_EQ(theApp.m_bBusy.load(), 0);
}

// Three Saves that do not give a whole copy. A download cut off at 40 %
// (accepted when chosen: its header says 12 seconds) is copied as far as it
// goes, and the message says where it ends. A faststart MP4 cut right after
// its "mdat" tag fails in the engine: the box names what is wrong with the
// file. A whole copy that cannot take its name (the folder made immutable
// while the engine writes, held there by the stop question) is a failure
// saying so. Failures carry the error badge and leave no copy.
TEST_F(MetadataPageTest, ACutOffSourceOrANameThatCannotBeGivenIsToldWithItsCause) {
  const orv::test::ScopedGdiplus gdiplus;
  std::string error;
  testmedia::MediaSpec cutSpec;
  cutSpec.path = env.Path("cut.mkv");
  cutSpec.duration = 12.0;
  ASSERT_TRUE(testmedia::make_media(cutSpec, &error)) << error;
  fs::resize_file(cutSpec.path, fs::file_size(cutSpec.path) * 2 / 5);
  testmedia::MediaSpec emptySpec;
  emptySpec.path = env.Path("empty.mp4");
  emptySpec.duration = 8.0;
  emptySpec.format_options = {{"movflags", "+faststart"}};
  ASSERT_TRUE(testmedia::make_media(emptySpec, &error)) << error;
  {
    std::ifstream in(emptySpec.path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t mdat = bytes.find("mdat");
    ASSERT_NE(mdat, std::string::npos);
    fs::resize_file(emptySpec.path, mdat + 4);
  }
  const std::string whole = Clip("whole.mp4", 8.0);
  bool locked = false;
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  struct Seen {
    CString text;
    orv::test::Badge badge = orv::test::Badge::None;
    std::vector<std::string> files;
    bool read = false;
  } cut, empty, unnamed;
  auto files = [this] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
    return names;
  };
  auto readEnd = [this, files](Seen* seen) {
    // A job that ends at once shows its box before this step runs: the
    // box's own loop then runs this step, which must hand back to it.
    d.Then([=, this] { EXPECT_TRUE(ServeUntil([=, this] { return seen->read || d.FindTopLevel(L"Save"); })); });
    d.Then([=, this] {
      seen->read = true;
      HWND box = d.FindTopLevel(L"Save");
      ASSERT_NE(box, nullptr);
      seen->text = TextOf(d.FindById(box, 1264));
      seen->badge = orv::test::BoxBadge(box);
      d.Click(d.FindById(box, IDOK));
    });
    d.Then([=] {
      EXPECT_TRUE(ServeUntil([] { return theApp.m_bBusy.load() == 0; }));
      seen->files = files();
    });
  };
  auto save = [this](const std::string& file) {
    d.Then([=, this] {
      AnswerOpenWith(file);
      d.Click(Field(IDC_META_ADD_FILE));
    });
    d.Then([this] { d.Click(Field(IDC_META_SAVE)); });
    d.Then([this] { d.Click(d.Find(1261)); });
    d.Then([this] { d.Click(d.Find(IDOK)); });
  };
  d.Then([&] { d.Click(d.FindById(Main(), 1025)); });
  save(cutSpec.path);
  readEnd(&cut);
  d.Then([&] { fs::remove(out + "/cut_1.mp4"); });
  save(emptySpec.path);
  readEnd(&empty);
  save(whole);
  orv::test::LockFolderUnderTheJob(d, L"Saving metadata", out, &locked);
  readEnd(&unnamed);
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  orv::test::UnlockFolder(out);
  EXPECT_FALSE(d.Stuck());

  const std::string head = "Metadata saved in cut_1.mp4.\nThe source ends at 0:04.";
  EXPECT_EQ(cut.text.Left(static_cast<int>(head.size())).ToUtf8(), head);
  EXPECT_NE(cut.text.Find(L" of 0:12."), -1) << cut.text.ToUtf8();
  EXPECT_EQ(cut.files, std::vector<std::string>{"cut_1.mp4"});
  EXPECT_EQ(empty.text.ToUtf8(),
            "Saving metadata failed.\nempty.mp4 is damaged or cut short: its pictures end at 0:00 of 0:08.");
  EXPECT_EQ(empty.badge, orv::test::Badge::Failure);
  EXPECT_TRUE(empty.files.empty());
  if (!locked) GTEST_SKIP() << "chattr +i does not hold here";
  EXPECT_EQ(unnamed.text.ToUtf8(), "Saving metadata failed.\nThe finished file could not be given its name in " + out + ".");
  EXPECT_EQ(unnamed.badge, orv::test::Badge::Failure);
  for (const std::string& name : unnamed.files) EXPECT_NE(name, "whole_1.mp4");
}

}  // namespace

namespace {

// A file under each of the names users have (bytes that are no UTF-8 and a
// 255-byte name too) is tagged, with a title whose "=", ":", quotes and "%"
// stay text: the copy is read back.
class MetadataPageIn : public MetadataPageTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(MetadataPageIn, TagsFilesUnderOddNames) {
  const orv::test::ScopedLocale locale(GetParam(), env.root());
  if (!locale.ok()) GTEST_SKIP() << GetParam() << " cannot be made here";
  int n = 0;
  for (const orv::test::OddName& name : orv::test::OddNames()) {
    const std::string label = name.label;
    const std::string clip = orv::test::MakeClip(env.Path("m" + std::to_string(n++) + "/" + name.stem + ".mp4"), 2.0);
    // Each file in a fresh window, as a new start of the program.
    endRead = false;
    theApp.m_bMetadataMode = theApp.m_bMetadataJob = 0;
    theApp.m_arrSourceFiles.RemoveAll();
    theApp.m_arrDurations.RemoveAll();
    CString message;
    int busy = -1;
    bool progress = false;
    CBrannochDlg dlg;
    theApp.m_pMainWnd = &dlg;
    d.Then([&] {
      List(dlg, {clip});
      d.Click(d.FindById(Main(), 1025));
    });
    d.Then([&] { Retype(IDC_META_TITLE, L"\u00DCber it's \"a=b:c\" 100% %d"); });
    SaveAndReadEndMessage(&message, &busy, &progress);
    CloseWithYes();
    dlg.DoModal();
    theApp.m_pMainWnd = nullptr;
    EXPECT_FALSE(d.Stuck()) << label;

    // The copy is the one file made; a name of 255 bytes is cut at a whole
    // character to leave room for "_1.mp4".
    std::vector<std::string> made;
    for (const auto& e : fs::directory_iterator(fs::path(out))) made.push_back(e.path().filename().native());
    ASSERT_EQ(made.size(), 1u) << label;
    const std::string madeName = made[0];
    EXPECT_EQ(message, W("Metadata saved in " + madeName + ".")) << label;
    EXPECT_LE(madeName.size(), 255u) << label;
    if (label == "long") {
      ASSERT_GT(madeName.size(), 6u);
      EXPECT_EQ(madeName.substr(madeName.size() - 6), "_1.mp4");
      const std::string kept = madeName.substr(0, madeName.size() - 6);
      EXPECT_EQ(name.stem.rfind(kept, 0), 0u) << kept;
      EXPECT_EQ(kept.size() % 2, 0u) << "cut inside a character";
    } else {
      EXPECT_EQ(madeName, name.stem + "_1.mp4") << label;
    }
    const std::string output = out + "/" + madeName;
    const testmedia::MediaInfo info = testmedia::probe_media(output, testmedia::Count::Frames);
    ASSERT_TRUE(info.opened) << label << ": " << info.error;
    EXPECT_EQ(Tag(info.tags, "title"), "\xC3\x9C" "ber it's \"a=b:c\" 100% %d") << label;
    EXPECT_NEAR(info.duration, 2.0, 0.2) << label;
    fs::remove(output);
  }
}
ORV_IN_ROAD_LOCALES(MetadataPageIn);

}  // namespace
