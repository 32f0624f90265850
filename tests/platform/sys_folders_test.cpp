// Shell folders: the working folders are the program's own and created, the
// documents folder is the user's, the fonts folder holds links to free faces.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/sys/fileapi.h"
#include "platform/sys/process.h"
#include "platform/sys/strconv.h"
#include "platform/sys/sysfolders.h"
#include "tests/platform/sys_test_env.h"

namespace {

using orv::platform::to_utf8;
using orv::test::SysTest;

// Asks for the shell, temporary, module and current folders and compares them with paths below the
// test's own root, so the results depend on the environment that the base fixture sets up. Folder
// is the common way in, and since asking for a folder also creates it, many tests call it for that
// effect before they write files there. The later tests turn to the guard that decides whether a
// path belongs to the program, and to the clean-up of leftover working files. Both must treat a
// link as an entry of its own and leave alone what it points to.
class SysFolders : public SysTest {
 protected:
  std::string Folder(int csidl, HRESULT expect = S_OK) {
    wchar_t buf[MAX_PATH];
    // The buffer has no initial value, yet it is converted below even after an expected failure.
    // The call must therefore leave a terminated string in it every time.
    EXPECT_EQ(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buf), expect) << csidl;
    return to_utf8(buf);
  }
};

TEST_F(SysFolders, FolderTable) {
  struct Case {
    int csidl;
    std::string path;
  };
  const Case cases[] = {
      {CSIDL_COMMON_VIDEO, Path("data/orvandel/work/Videos")},
      {CSIDL_COMMON_PICTURES, Path("data/orvandel/work/Pictures")},
      {CSIDL_COMMON_MUSIC, Path("data/orvandel/work/Music")},
      {CSIDL_FONTS, Path("data/orvandel/fonts")},
      {CSIDL_PERSONAL, Path("home/Documents")},
      {CSIDL_APPDATA, Path("config")},
      {CSIDL_LOCAL_APPDATA, Path("data")},
      {CSIDL_PROFILE, Path("home")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csidl);
    // The query has to come before the IsDir check, since it is what creates the folder.
    EXPECT_EQ(Folder(c.csidl), c.path);
    EXPECT_TRUE(IsDir(c.path));  // created on demand
    // The create flag is combined into the same number, so it has to be masked off before the
    // folder is looked up.
    EXPECT_EQ(Folder(c.csidl | CSIDL_FLAG_CREATE), c.path);
  }
  EXPECT_EQ(CSIDL_COMMON_VIDEO, 0x37);
  EXPECT_EQ(CSIDL_PERSONAL, 5);
  // An unknown number gives an error and an empty string, not some default folder.
  EXPECT_EQ(Folder(0x7e, E_INVALIDARG), "");

  char narrow[MAX_PATH];
  EXPECT_TRUE(SHGetSpecialFolderPathA(nullptr, narrow, CSIDL_COMMON_MUSIC, FALSE));
  EXPECT_EQ(std::string(narrow), Path("data/orvandel/work/Music"));
}

TEST_F(SysFolders, DocumentsFollowTheUserDirsFile) {
  // The folder has to be made by hand here because no query has created it yet.
  ASSERT_EQ(::mkdir(Path("config").c_str(), 0700), 0);
  WriteText(Path("config/user-dirs.dirs"),
            "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOCUMENTS_DIR=\"$HOME/Papiers\"\n");
  // $HOME in the file stands for the test's home folder, so "$HOME/Papiers" becomes home/Papiers.
  EXPECT_EQ(Folder(CSIDL_PERSONAL), Path("home/Papiers"));
  EXPECT_EQ(Folder(CSIDL_DESKTOPDIRECTORY), Path("home/Desk"));
  ::setenv("XDG_DOCUMENTS_DIR", Path("elsewhere").c_str(), 1);
  // The environment variable wins over the file, and it takes effect at once although the folder
  // was already looked up before.
  EXPECT_EQ(Folder(CSIDL_PERSONAL), Path("elsewhere"));
}

TEST_F(SysFolders, FontsFolderLinksTheFaceNamesToInstalledFaces) {
  if (orv::platform::FreeFaceFor("Arial.ttf").empty()) GTEST_SKIP() << "fonts-liberation2/fonts-dejavu-core missing";
  const std::string fonts = Folder(CSIDL_FONTS);
  // Arial.ttf and arial.ttf are separate names where the file system minds case, so both spellings
  // need an entry.
  for (const char* face : {"Arial.ttf", "arial.ttf", "Times New Roman.ttf", "Verdana.ttf", "Segoe UI.ttf"}) {
    SCOPED_TRACE(face);
    const std::string p = fonts + "/" + face;
    EXPECT_TRUE(IsLink(p));
    // The limit tells a font from a link's own length, which is just that of its target path.
    EXPECT_GT(orv::platform::FileLength(p), 10000);  // resolves to a real face file
  }
  // A stale link is repaired, a file the user put there is kept.
  ASSERT_EQ(::unlink((fonts + "/Arial.ttf").c_str()), 0);
  ASSERT_EQ(::symlink("/nonexistent.ttf", (fonts + "/Arial.ttf").c_str()), 0);
  // The link goes first so that the text below lands in a regular file of that name.
  ASSERT_EQ(::unlink((fonts + "/Verdana.ttf").c_str()), 0);
  WriteText(fonts + "/Verdana.ttf", "mine");
  // Called for its side effect: each query goes over the links again, and this one has to mend
  // Arial.ttf and leave Verdana.ttf alone.
  Folder(CSIDL_FONTS);
  EXPECT_GT(orv::platform::FileLength(fonts + "/Arial.ttf"), 10000);
  EXPECT_EQ(ReadText(fonts + "/Verdana.ttf"), "mine");
}

TEST_F(SysFolders, TempPathIsPrivateAndEndsWithASeparator) {
  wchar_t buf[MAX_PATH];
  const DWORD n = GetTempPathW(MAX_PATH, buf);
  ASSERT_GT(n, 0u);
  const std::string tmp = to_utf8(buf);
  EXPECT_EQ(tmp, Path("cache/orvandel/tmp/"));
  struct stat st;
  ASSERT_EQ(::stat(tmp.c_str(), &st), 0);
  // Only the owner may have access; the exact comparison also rejects any group or other bit.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // On success the result leaves out the final null, but for a short buffer it counts it, hence n
  // + 1.
  EXPECT_EQ(GetTempPathW(3, buf), n + 1);  // short buffer: the size needed
}

TEST_F(SysFolders, ModuleAndCurrentFolder) {
  char exe[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(exe[0], '/');
  EXPECT_EQ(orv::platform::FileLength(exe) > 0, true);
  char small[5];
  // A path that is too long is cut to fit: with 5 places, 4 characters and the null are stored,
  // and the buffer size is returned.
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, 5), 5u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::string(small), std::string(exe, 4));

  orv::platform::SetModuleFilePathOverride("/opt/x/orvandel");
  wchar_t w[MAX_PATH];
  // "/opt/x/orvandel" has 15 characters, without the final null.
  EXPECT_EQ(GetModuleFileNameW(nullptr, w, MAX_PATH), 15u);
  EXPECT_EQ(std::wstring(w), L"/opt/x/orvandel");
  orv::platform::SetModuleFilePathOverride("");

  char cwd[4096];
  // The current folder belongs to the whole process, so it is saved here and put back at the end
  // for the tests that follow.
  ASSERT_GT(GetCurrentDirectoryA(sizeof cwd, cwd), 0u);
  EXPECT_TRUE(SetCurrentDirectoryW(orv::platform::from_utf8(Path("home")).c_str()));
  wchar_t now[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, now);
  EXPECT_EQ(to_utf8(now), Path("home"));
  EXPECT_FALSE(SetCurrentDirectoryA(Path("none").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  ASSERT_TRUE(SetCurrentDirectoryA(cwd));
}

TEST_F(SysFolders, ProgramFoldersCheck) {
  const std::string videos = Folder(CSIDL_COMMON_VIDEO);
  const std::string docs = Folder(CSIDL_PERSONAL);
  // Asking for the temporary folder makes sure it is known before the table uses a path in it.
  ASSERT_FALSE(orv::platform::TempFolder().empty());
  ASSERT_EQ(::symlink(docs.c_str(), (videos + "/docs").c_str()), 0);
  struct Case {
    std::string path;
    bool inside;
  };
  // Apart from the folders and the link, these paths name nothing on disk, so the answer comes
  // from where a path leads and not from whether a file is there. In the case with "..", three
  // steps up from Videos end in data, which gives data/home/x, outside the working folders.
  const Case cases[] = {
      {videos + "/1.ts", true},
      {videos, true},                      // the working folder itself (its parent is ours)
      {videos + "/docs", true},            // the link itself may go...
      {videos + "/docs/report.odt", false},  // ...but nothing behind it
      {videos + "/../../../home/x", false},
      {docs + "/clip.mp4", false},
      {Path("cache/orvandel/tmp/orvandel.exe"), true},
      {"relative/1.ts", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(orv::platform::IsInsideProgramFolders(c.path), c.inside);
  }
  // The second argument names further folders to accept, so a path in the documents folder,
  // refused above, passes for this call.
  EXPECT_TRUE(orv::platform::IsInsideProgramFolders(docs + "/x", {docs}));
}

// What a run that died left in the working folders goes at the next start;
// nothing behind a link, and nothing of the user's, goes with it.
TEST_F(SysFolders, StaleWorkingFilesAreRemovedAndNothingElse) {
  const std::string videos = Folder(CSIDL_COMMON_VIDEO), pictures = Folder(CSIDL_COMMON_PICTURES),
                    music = Folder(CSIDL_COMMON_MUSIC), docs = Folder(CSIDL_PERSONAL);
  ASSERT_EQ(::mkdir((docs + "/keep").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((pictures + "/Clip \xC3\xB1.mp4").c_str(), 0700), 0);
  WriteText(docs + "/clip.mp4", "mine");
  WriteText(docs + "/keep/inside.txt", "mine too");
  WriteText(videos + "/1.ts", "x");
  // The space after \x9C is needed: b and e are hex digits and would otherwise be read as part of
  // the escape.
  WriteText(videos + "/\xC3\x9C ber\xFF.ts", "x");  // a name that is not valid UTF-8
  WriteText(pictures + "/Clip \xC3\xB1.mp4/3.jpg", "x");  // a film strip folder
  WriteText(pictures + "/0.png.part.png", "x");
  WriteText(music + "/a.wav", "x");
  ASSERT_EQ(::symlink((docs + "/keep").c_str(), (videos + "/docs").c_str()), 0);
  ASSERT_EQ(::symlink((docs + "/clip.mp4").c_str(), (pictures + "/clip.mp4").c_str()), 0);
  // Three entries in Videos, three in Pictures and one in Music make 7. The film strip folder and
  // the picture in it add only one between them, and each link counts as one.
  EXPECT_EQ(orv::platform::RemoveStaleWorkingFiles(), 7);
  for (const std::string& folder : {videos, pictures, music}) {
    EXPECT_TRUE(IsDir(folder)) << folder;
    // rmdir succeeds only on an empty folder, so it proves that nothing was left. It also removes
    // the folder, which sets up the last check.
    EXPECT_EQ(::rmdir(folder.c_str()), 0) << folder << " is not empty";
  }
  EXPECT_EQ(ReadText(docs + "/clip.mp4"), "mine");
  EXPECT_EQ(ReadText(docs + "/keep/inside.txt"), "mine too");
  // Missing working folders are no error.
  EXPECT_EQ(orv::platform::RemoveStaleWorkingFiles(), 0);
}

TEST_F(SysFolders, CreateDirectoryEx) {
  // Unlike CreateDirectoryW, this creates every missing level of the path in one call.
  EXPECT_EQ(SHCreateDirectoryExA(nullptr, Path("a/b/c").c_str(), nullptr), static_cast<int>(ERROR_SUCCESS));
  EXPECT_TRUE(IsDir(Path("a/b/c")));
  EXPECT_EQ(SHCreateDirectoryExA(nullptr, Path("a/b").c_str(), nullptr), static_cast<int>(ERROR_ALREADY_EXISTS));
  WriteText(Path("file"), "");
  // The error tells what is in the way: a file gives "file exists", while a folder, as above,
  // gives "already exists".
  EXPECT_EQ(SHCreateDirectoryExA(nullptr, Path("file").c_str(), nullptr), static_cast<int>(ERROR_FILE_EXISTS));
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, L"relative/dir", nullptr), static_cast<int>(ERROR_BAD_PATHNAME));
}

}  // namespace
