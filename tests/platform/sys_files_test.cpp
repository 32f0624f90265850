// File functions: find first/next that never follows links, copies and moves
// that never write through a link or over a kept file, attributes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "platform/sys/fileapi.h"
#include "platform/sys/strconv.h"
#include "tests/platform/sys_test_env.h"

namespace {

using orv::platform::from_utf8;
using orv::platform::to_utf8;
using orv::test::SysTest;

// Builds a small tree with links that lead out of it, then runs the Windows-style file calls on it
// and checks results, error codes and what is left on disk. Every test starts from the tree that
// SetUp makes. Find gathers a listing into a map, while DeleteTree walks and deletes as a caller
// would, trusting the reported attributes alone. The file outside the tree is the witness: if its
// text changes or it vanishes, some call went through a link. GetLastError has to be read straight
// after the call it belongs to, since a later call may replace the code.
class SysFiles : public SysTest {
 protected:
  // tree/                 the tree a clean-up would walk
  //   a.txt  B.TXT  .hidden  noext  sub/ (c.jpg)  out -> ../outside (a folder)  f.lnk -> ../outside/keep.txt
  // outside/keep.txt      must survive everything
  void SetUp() override {
    // The base set-up runs first because Path() is used from the next line on.
    SysTest::SetUp();
    tree_ = Path("tree");
    ASSERT_EQ(::mkdir(tree_.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(Path("outside").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((tree_ + "/sub").c_str(), 0755), 0);
    WriteText(Path("outside/keep.txt"), "keep");
    for (const char* f : {"a.txt", "B.TXT", ".hidden", "noext", "sub/c.jpg"}) WriteText(tree_ + "/" + f, "12345");
    // Link targets are resolved from the folder that holds the link, so "../outside" inside tree/
    // names the sibling folder outside/.
    ASSERT_EQ(::symlink("../outside", (tree_ + "/out").c_str()), 0);
    ASSERT_EQ(::symlink("../outside/keep.txt", (tree_ + "/f.lnk").c_str()), 0);
  }

  // name -> attributes of every entry the pattern finds
  std::map<std::string, DWORD> Find(const std::string& pattern) {
    // A map sorts by byte value and drops the order of discovery, so tests of the order have to
    // call the find functions themselves.
    std::map<std::string, DWORD> out;
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW(from_utf8(pattern).c_str(), &d);
    // An empty map means that nothing matched or that the search failed; the caller can't tell
    // which from the result.
    if (h == INVALID_HANDLE_VALUE) return out;
    do out[to_utf8(d.cFileName)] = d.dwFileAttributes;
    while (FindNextFileW(h, &d));
    // The loop ends on any FALSE from FindNextFileW, so this code is what tells a finished listing
    // from one broken off by an error.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
    return out;
  }

  // Deletes a tree the way the front end's clean-up does: descends only into
  // FILE_ATTRIBUTE_DIRECTORY entries.
  void DeleteTree(const std::wstring& folder) {
    WIN32_FIND_DATAW d;
    // The pattern has to match names without a dot too, such as noext and sub, or they would stay
    // behind and the folder could not be removed.
    HANDLE h = FindFirstFileW((folder + L"/*.*").c_str(), &d);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        std::wstring name = d.cFileName;
        // Going into "." would recurse without end, and ".." would climb out of the tree. In a
        // do-while loop, continue jumps to the condition, so the search still moves on.
        if (name == L"." || name == L"..") continue;
        std::wstring full = folder + L"/" + name;
        // This bit alone decides between descending and deleting. A link to a folder must come
        // without it, or the recursion would list and delete the files of the link's target.
        if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          DeleteTree(full);
        } else {
          DeleteFileW(full.c_str());
        }
      } while (FindNextFileW(h, &d));
      // The handle is closed before the folder is removed, so no search is open on a folder that
      // is about to go.
      FindClose(h);
    }
    // Works only if the loop emptied the folder. The result is not checked here; a caller sees a
    // failure because the folder still exists.
    RemoveDirectoryW(folder.c_str());
  }

  std::string tree_;
};

TEST_F(SysFiles, FindListsLinksAsLinksAndMatchesLikeWindows) {
  auto all = Find(tree_ + "/*");
  // Two dot entries, four files, one folder and two links make 9. The size is checked before the
  // lookups below because operator[] would add a missing name with the value 0.
  EXPECT_EQ(all.size(), 9u);  // . .. a.txt B.TXT .hidden noext sub out f.lnk
  // The attributes are compared as whole values, not masked, so an extra bit on any of these
  // entries fails the test as well.
  EXPECT_EQ(all["sub"], FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(all["out"], FILE_ATTRIBUTE_REPARSE_POINT);  // a link to a folder is not a folder
  EXPECT_EQ(all["f.lnk"], FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_EQ(all[".hidden"], FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(all["a.txt"], FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(all.count(".") && all.count(".."));

  struct Case {
    const char* pattern;
    std::vector<std::string> names;
  };
  // The expected names stand in the byte order of the map that Find returns: "." sorts before
  // capitals and capitals before small letters, hence B.TXT ahead of a.txt.
  const Case cases[] = {
      {"*.txt", {"B.TXT", "a.txt"}},  // case ignored
      {"*.*", {".", "..", ".hidden", "B.TXT", "a.txt", "f.lnk", "noext", "out", "sub"}},
      {"?.txt", {"B.TXT", "a.txt"}},
      {"noext.*", {"noext"}},
      {"a.txt", {"a.txt"}},  // no wildcard: that one entry
      {"sub", {"sub"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    std::vector<std::string> names;
    for (auto& [n, a] : Find(tree_ + "/" + c.pattern)) names.push_back(n);
    EXPECT_EQ(names, c.names);
  }

  // Entries come "." and ".." first, then by name with case ignored.
  WIN32_FIND_DATAA d;
  // Read without the map, so the order of the calls themselves shows: a.txt now comes before
  // B.TXT, the reverse of the table above.
  HANDLE h = FindFirstFileA((tree_ + "/*").c_str(), &d);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::vector<std::string> order{d.cFileName};
  while (FindNextFileA(h, &d)) order.push_back(d.cFileName);
  FindClose(h);
  EXPECT_EQ(order, (std::vector<std::string>{".", "..", ".hidden", "a.txt", "B.TXT", "f.lnk", "noext", "out", "sub"}));
}

TEST_F(SysFiles, FindReportsSizesAndFailures) {
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW(from_utf8(tree_ + "/a.txt").c_str(), &d);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The size is split into two 32-bit halves, so a 5-byte file gives 5 in the low half and 0 in
  // the high one.
  EXPECT_EQ(d.nFileSizeLow, 5u);
  EXPECT_EQ(d.nFileSizeHigh, 0u);
  // A FILETIME counts 100 ns steps from 1601 and its high half grows by one about every 429
  // seconds, so any present-day time makes it nonzero.
  EXPECT_NE(d.ftLastWriteTime.dwHighDateTime, 0u);
  FindClose(h);

  // The two failures differ: here the folder exists but nothing matches, while below the folder
  // itself is missing.
  EXPECT_EQ(FindFirstFileW(from_utf8(tree_ + "/*.none").c_str(), &d), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirstFileW(from_utf8(Path("missing/*.*")).c_str(), &d), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(FindNextFileW(h, &d));  // closed: stale
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(SysFiles, TreeWalkNeverLeavesTheTree) {
  DeleteTree(from_utf8(tree_));
  EXPECT_FALSE(IsDir(tree_));
  EXPECT_EQ(ReadText(Path("outside/keep.txt")), "keep");
  EXPECT_TRUE(IsDir(Path("outside")));
}

TEST_F(SysFiles, LinkPrimitivesActOnTheLink) {
  const std::wstring dirLink = from_utf8(tree_ + "/out");
  EXPECT_EQ(GetFileAttributesW(dirLink.c_str()), FILE_ATTRIBUTE_REPARSE_POINT);
  // Refused although the target is a folder, because the entry itself is a link. The link is still
  // there afterwards, which the DeleteFileW below depends on.
  EXPECT_FALSE(RemoveDirectoryW(dirLink.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  EXPECT_TRUE(DeleteFileW(dirLink.c_str()));  // the link goes, the folder stays
  EXPECT_TRUE(IsDir(Path("outside")));
  EXPECT_FALSE(DeleteFileW(from_utf8(tree_ + "/sub").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // Only the last part of this path is missing, which gives "file not found"; with a missing
  // parent, as in nothing/x, it becomes "path not found".
  EXPECT_EQ(GetFileAttributesW(from_utf8(Path("nothing")).c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesW(from_utf8(Path("nothing/x")).c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(SysFiles, CopyFailIfExistsKeepsTheTarget) {
  const std::wstring src = from_utf8(tree_ + "/a.txt");
  const std::wstring dst = from_utf8(Path("copy.txt"));
  ASSERT_TRUE(CopyFileW(src.c_str(), dst.c_str(), TRUE));
  EXPECT_EQ(ReadText(Path("copy.txt")), "12345");

  // The source gets a different text so that the check below can tell an untouched copy from one
  // that was written again.
  WriteText(tree_ + "/a.txt", "new content");
  EXPECT_FALSE(CopyFileW(src.c_str(), dst.c_str(), TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(ReadText(Path("copy.txt")), "12345");  // the existing copy stays and is used

  // A dangling link counts as existing too.
  ASSERT_EQ(::symlink("nowhere", Path("dangling").c_str()), 0);
  EXPECT_FALSE(CopyFileW(src.c_str(), from_utf8(Path("dangling")).c_str(), TRUE));
  // Copying through the dangling link would have created its target, so the absence of "nowhere"
  // shows that the link was not followed.
  EXPECT_FALSE(PathFileExistsW(from_utf8(Path("nowhere")).c_str()));

  EXPECT_TRUE(CopyFileW(src.c_str(), dst.c_str(), FALSE));
  EXPECT_EQ(ReadText(Path("copy.txt")), "new content");

  // The target exists and overwriting is allowed, so the error can only be about the missing
  // source.
  EXPECT_FALSE(CopyFileW(from_utf8(Path("absent")).c_str(), dst.c_str(), FALSE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(SysFiles, OverwritingCopyReplacesALinkInsteadOfWritingThroughIt) {
  const std::string target = tree_ + "/f.lnk";  // -> outside/keep.txt
  // Opening the target for writing in the plain way would follow the link and change keep.txt. The
  // link has to give way to a regular file with the copied text.
  ASSERT_TRUE(CopyFileA((tree_ + "/a.txt").c_str(), target.c_str(), FALSE));
  EXPECT_FALSE(IsLink(target));
  EXPECT_EQ(ReadText(target), "12345");
  EXPECT_EQ(ReadText(Path("outside/keep.txt")), "keep");
}

TEST_F(SysFiles, CopyOfAReadOnlyFileStaysDeletable) {
  ASSERT_EQ(::chmod((tree_ + "/a.txt").c_str(), 0444), 0);
  EXPECT_EQ(GetFileAttributesA((tree_ + "/a.txt").c_str()), FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(CopyFileA((tree_ + "/a.txt").c_str(), Path("ro-copy").c_str(), TRUE));
  struct stat st;
  // The source has mode 0444. The copy must not take that over as it is: its owner write bit has
  // to be set.
  ASSERT_EQ(::stat(Path("ro-copy").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IWUSR);
}

TEST_F(SysFiles, MoveWithoutReplaceRefusesAnExistingTarget) {
  const std::string a = tree_ + "/a.txt", b = tree_ + "/B.TXT";
  // SetUp gives both files the same text, so B.TXT gets its own; otherwise a wrongful move could
  // not be seen.
  WriteText(b, "b");
  EXPECT_FALSE(MoveFileA(a.c_str(), b.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(ReadText(b), "b");
  EXPECT_TRUE(MoveFileExA(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(ReadText(b), "12345");
  EXPECT_FALSE(PathFileExistsA(a.c_str()));
  // The target name became free through the replacing move, so the plain move succeeds this time.
  EXPECT_TRUE(MoveFileA(b.c_str(), a.c_str()));
}

TEST_F(SysFiles, DirectoriesAndErrors) {
  const std::wstring d = from_utf8(Path("newdir"));
  EXPECT_TRUE(CreateDirectoryW(d.c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryW(d.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Only one level is created per call, so a missing parent is an error and not something to fill
  // in.
  EXPECT_FALSE(CreateDirectoryW(from_utf8(Path("no/such")).c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(RemoveDirectoryW(from_utf8(tree_).c_str()));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_TRUE(RemoveDirectoryW(d.c_str()));
  EXPECT_EQ(orv::platform::FileLength(tree_ + "/a.txt"), 5);
  // -1 marks a missing file, which keeps it apart from an empty one with length 0.
  EXPECT_EQ(orv::platform::FileLength(tree_ + "/none"), -1);
}

TEST_F(SysFiles, NonUtf8NamesSurviveTheWideFunctions) {
  // The byte FF never occurs in valid UTF-8, so a strict conversion to wide characters would lose
  // it.
  const std::string raw = tree_ + "/bad\xFFname.txt";
  WriteText(raw, "x");
  bool seen = false;
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW(from_utf8(tree_ + "/bad*").c_str(), &d);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The name goes from the disk to a wide string and back to a path. Unless the odd byte comes
  // through both ways, the delete looks for another name and fails.
  std::wstring full = from_utf8(tree_) + L"/" + d.cFileName;
  seen = DeleteFileW(full.c_str());
  FindClose(h);
  EXPECT_TRUE(seen);
  EXPECT_FALSE(PathFileExistsA(raw.c_str()));
}

TEST_F(SysFiles, FileHandles) {
  const std::string p = Path("h.bin");
  HANDLE f = CreateFileA(p.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(f, "hello", 5, &n, nullptr));
  EXPECT_EQ(n, 5u);
  LARGE_INTEGER size{};
  EXPECT_TRUE(GetFileSizeEx(f, &size));
  EXPECT_EQ(size.QuadPart, 5);
  // The return value is the new position, counted from the start of the file.
  EXPECT_EQ(SetFilePointer(f, 1, nullptr, FILE_BEGIN), 1u);
  char buf[8] = {};
  EXPECT_TRUE(ReadFile(f, buf, sizeof buf, &n, nullptr));
  // Eight bytes are asked for, but only 4 are left after offset 1. A short read still succeeds,
  // and n gives the length.
  EXPECT_EQ(std::string(buf, n), "ello");
  EXPECT_TRUE(CloseFileHandle(f));
  // A second close of the same handle has to be refused, not carried out again.
  EXPECT_FALSE(CloseFileHandle(f));

  EXPECT_EQ(CreateFileA(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  f = CreateFileA(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  // The call succeeds and still sets this code, to say that it replaced an existing file. The code
  // alone is therefore no sign of failure.
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(GetFileSize(f, nullptr), 0u);  // truncated
  // The general close function has to accept file handles as well as CloseFileHandle does.
  EXPECT_TRUE(orv::platform::CloseSystemHandle(f));
  EXPECT_EQ(CreateFileA(Path("none").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
