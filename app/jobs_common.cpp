/*
 * Supplies the job builders with text, path and probing helpers, and settles under which name a
 * job's output ends up. Output is first written under a hidden name from TemporaryOutputName;
 * PublishOutput then moves it to the final name and, when that is taken, asks FreeOutputName,
 * which tries candidates built by RenumberedPath. The list of temporary files and the rename
 * counter live in the application object, while hidden names use a counter of their own. Expected
 * failures come back as an empty string or an unset flag, so callers must test for them.
 */
#include "app/jobs_common.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>

#include "app/BrannochApp.h"
#include "app/product_info.h"
#include "platform/sys/fileapi.h"
#include "platform/sys/paths.h"
#include "platform/sys/process.h"
#include "platform/sys/strconv.h"
#include "platform/sys/sysfolders.h"
#include "player/upright.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace orv::jobs {

CString IntText(int value) {
  CString text;
  text.Format(L"%d", value);
  return text;
}

// The cast keeps the low 32 bits and reads them as signed: 4294967297 gives "1k", and 2147483648
// gives a negative figure.
CString KbpsText(long long kbps) {
  CString text;
  text.Format(L"%dk", static_cast<int>(static_cast<std::uint32_t>(kbps)));
  return text;
}

CString ExtensionOf(const CString& path) { return CString(platform::extension_of(std::wstring_view(path.Str()))); }

CString FileNameOf(const CString& path) { return CString(platform::file_name_of(std::wstring_view(path.Str()))); }

CString JoinPath(const CString& folder, const CString& name) {
  return CString(platform::join_path(std::wstring_view(folder.Str()), std::wstring_view(name.Str())));
}

// The size test comes first because the subtraction would wrap around for a text shorter than the
// tail.
bool EndsWith(const CString& text, const wchar_t* tail) {
  const std::wstring_view t(tail);
  const std::wstring& s = text.Str();
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

CString InstallFolder() {
  CString folder;
  ReadProductString(L"Path", folder);
  return folder;
}

CString WorkingFolder(int csidl) {
  WCHAR path[MAX_PATH] = {};
  // Only S_OK counts; a different success code such as S_FALSE also gives "".
  if (SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) return CString();
  return CString(path);
}

// The install folder is read-only for users: copies are working files.
CString CopyFolder() { return WorkingFolder(CSIDL_COMMON_VIDEO); }

StreamKinds ProbeStreamKinds(const CString& path) {
  StreamKinds kinds;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.ToUtf8().c_str(), nullptr, nullptr) < 0) return kinds;
  // opened stays false when the streams cannot be read, even though the file itself opened.
  if (avformat_find_stream_info(fmt, nullptr) >= 0) {
    kinds.opened = true;
    kinds.streams = fmt->nb_streams;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
      const AVStream* st = fmt->streams[i];
      if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) kinds.audio = true;
      // The !kinds.video test makes the first real picture stream win; later ones leave size and
      // colours alone.
      if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
          !kinds.video) {
        kinds.video = true;
        kinds.width = st->codecpar->width;
        kinds.height = st->codecpar->height;
        kinds.primaries = st->codecpar->color_primaries;
        kinds.transfer = st->codecpar->color_trc;
        kinds.matrix = st->codecpar->color_space;
        kinds.range = st->codecpar->color_range;
        orv::player::upright_size(st, kinds.width, kinds.height);
      }
    }
  }
  avformat_close_input(&fmt);
  return kinds;
}

void AddTempFile(const CString& path) { App().m_arrTempFiles.Add(path); }

CString RenumberedPath(const CString& path, int counter) {
  const CString count = IntText(counter);
  // The dot is sought in the file name alone, so one in a folder name is not split: "/a.b/clip"
  // with 3 gives "/a.b/clip3.".
  if (FileNameOf(path).Find(L'.') < 0) return path + count + L".";
  const int dot = path.ReverseFind(L'.');
  return path.Left(dot) + count + L"." + path.Mid(dot + 1);
}

CString FreeOutputName(const CString& path, const std::function<bool(const CString&)>& taken) {
  auto used = [&taken](const CString& p) { return PathFileExistsW(p) || (taken && taken(p)); };
  // Each try renumbers the original path, not the last candidate, so counters do not pile up:
  // clip1.mp4, then clip2.mp4.
  CString output = path;
  while (used(output)) output = RenumberedPath(path, ++App().m_nOutputNameSuffix);
  return output;
}

CString TemporaryOutputName(const CString& final) {
  static std::atomic<int> counter{0};
  const CString name = FileNameOf(final);
  const CString folder = final.Left(final.GetLength() - name.GetLength());
  const int dot = name.ReverseFind(L'.');
  const CString stem = dot < 0 ? name : name.Left(dot);
  const CString ext = dot < 0 ? CString() : name.Mid(dot);
  for (;;) {
    // For "/v/clip.mp4" in process 1234 the first try is "/v/.clip.part1234-1.mp4"; the 15-byte
    // tail leaves 239 bytes for the stem, and the leading dot makes 255.
    CString tail;
    tail.Format(L".part%d-%d%s", static_cast<int>(GetCurrentProcessId()), ++counter, ext.GetString());
    // The name fits the file system's 255 bytes however long the final one is.
    const std::size_t room = 254 - std::min<std::size_t>(tail.ToUtf8().size(), 254);
    const CString path = folder + L"." + CString(orv::platform::cut_to_utf8_bytes(stem.Str(), room)) + tail;
    if (!PathFileExistsW(path)) return path;
  }
}

CString PublishOutput(const CString& temporary, const CString& final) {
  CString target = final;
  // The move fails rather than replace a file that came meanwhile.
  for (int tries = 0; tries < 1000; ++tries) {
    if (MoveFileExW(temporary, target, 0)) return target;
    if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS) break;
    target = FreeOutputName(final);
  }
  DeleteFileW(temporary);
  return CString();
}

}  // namespace orv::jobs
