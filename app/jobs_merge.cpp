// Merge Selected: the phase-1 parts, the phase-2 join and the queuing of the
// parts.
#include "app/jobs_merge.h"

#include <array>
#include <cwchar>
#include <cwctype>

#include "app/BrannochApp.h"
#include "app/control_ids.h"
#include "app/frontend_codecs.h"
#include "app/jobs_common.h"
#include "platform/sys/fileapi.h"
#include "platform/user/dialog.h"
#include "platform/sys/sysfolders.h"
#include "platform/native/window_controls.h"

using namespace orv::jobs;

namespace orv::jobs {

namespace {

// The builder's audio extensions without "AU" and "au".
constexpr std::array<const wchar_t*, 24> kMergeAudio = {
    L"MP3", L"mp3", L"AAC", L"aac", L"WMA", L"wma", L"WAV",  L"wav",  L"M4A", L"m4a", L"M4B",  L"m4b",
    L"M4R", L"m4r", L"MKA", L"mka", L"AC3", L"ac3", L"AIFF", L"aiff", L"OGG", L"ogg", L"FLAC", L"flac"};
// The rest of the join list.
constexpr std::array<const wchar_t*, 19> kJoinExtra = {L"AU",  L"au",   L"avi",  L"AVI",  L"divx", L"DIVX", L"ogm",
                                                       L"OGM", L"webm", L"MPEG", L"mpeg", L"mpg",  L"MPG",  L"DV",
                                                       L"dv",  L"OGV",  L"ogv",  L"VOB",  L"vob"};

// The comparison is case-sensitive, which is why the lists spell extensions in both cases; "Mp3"
// matches neither spelling.
template <std::size_t N>
bool In(const std::array<const wchar_t*, N>& list, const CString& text) {
  for (const wchar_t* s : list)
    if (text == s) return true;
  return false;
}

// A positive even number written in digits only (blanks around it allowed).
bool EvenNumber(CString text, int* value) {
  text.Trim(L' ');
  if (text.IsEmpty()) return false;
  for (int i = 0; i < text.GetLength(); ++i)
    if (!std::iswdigit(text[i])) return false;
  // At most five digits, so the conversion below cannot overflow an int.
  if (text.GetLength() > 5) return false;
  *value = static_cast<int>(std::wcstol(text.GetString(), nullptr, 10));
  // Zero and odd numbers are refused here, after value has been written; callers may use value
  // only when the result is true.
  return *value > 0 && *value % 2 == 0;
}

}  // namespace

bool IsMergeAudioExtension(const CString& extension) { return In(kMergeAudio, extension); }

bool IsJoinMp4Extension(const CString& extension) {
  // WebM can carry neither H.264 nor AAC, in whatever case it is spelled.
  return IsMergeAudioExtension(extension) || In(kJoinExtra, extension) || extension.CompareNoCase(L"webm") == 0;
}

// Width is the text before the first 'x', height the text after the last: "1280x720" gives
// "1280:720". If either is not a positive even number, the fallback size is used with each side
// rounded down to even, so 1919 by 1079 gives "1918:1078". A fallback side below 2 gives 640:360.
CString MergeScaleText(const CString& target, int fallbackWidth, int fallbackHeight) {
  const int first = target.Find(L'x');
  if (first >= 0) {
    const CString width = target.Left(first);
    const CString height = target.Mid(target.ReverseFind(L'x') + 1);
    int w = 0;
    int h = 0;
    // Kept as written when it is plain numbers: nothing else may reach the
    // filter graph, and the encoder needs even sizes.
    if (EvenNumber(width, &w) && EvenNumber(height, &h)) return width + L":" + height;
  }
  CString text;
  if (fallbackWidth >= 2 && fallbackHeight >= 2)
    text.Format(L"%d:%d", fallbackWidth & ~1, fallbackHeight & ~1);
  else
    text = L"640:360";
  return text;
}

}  // namespace orv::jobs

// Collects the ticked rows in panel order, which later becomes the order of the joined parts. The
// texts are copied out of the controls, so the result does not depend on the panels afterwards.
std::vector<MergeRow> CheckedMergeRows(CBrannochFrontEnd& dlg) {
  std::vector<MergeRow> rows;
  const int count = dlg.FrontEndRowCount();
  for (int row = 0; row < count; ++row) {
    HWND panel = dlg.FrontEndRowPanel(row);
    if (!panel || IsDlgButtonChecked(panel, IDC_ROW_SELECT) != BST_CHECKED) continue;
    auto text = [panel](int id) {
      WCHAR buffer[2048] = {};
      GetDlgItemText(panel, id, buffer, 2048);
      return CString(buffer);
    };
    rows.push_back({text(IDC_ROW_NAME), text(IDC_ROW_FORMAT), dlg.FrontEndRowTarget(panel)});
  }
  return rows;
}

// Works in two passes: the first probes and checks every matched file, the second queues one job
// per file. A refusal therefore leaves nothing queued, only its text in m_strMergeRefusal and
// m_bMergeJob at 0. The part counter and the list of parts are not reset here.
void QueueMergeParts(CBrannochFrontEnd& dlg, const std::vector<MergeRow>& rows) {
  CBrannochApp& app = App();
  app.m_nMergeWidth = 0;
  app.m_nMergeHeight = 0;
  app.m_strMergeSource.Empty();
  app.m_strMergeScale.Empty();
  app.m_strMergeRefusal.Empty();
  app.m_bMergeSilentPart = 0;

  // row points into the caller's vector, which must stay unchanged while the matches are in use.
  struct Match {
    const MergeRow* row;
    CString source;
  };
  std::vector<Match> matches;
  for (const MergeRow& row : rows)
    for (int i = 0; i < static_cast<int>(app.m_arrSourceFiles.GetSize()); ++i) {
      const CString& source = app.m_arrSourceFiles.GetAt(i);
      if (FileNameOf(source) == row.name) matches.push_back({&row, source});
    }
  // With no match nothing is queued, and no refusal text is set either.
  if (matches.empty()) return;

  // The parts are joined by stream copy, so they must carry the same
  // streams: the first file decides the kind of merge, and a silent video
  // among videos with sound is given silence.
  const Match& head = matches.front();
  // An empty target on the first row also makes the merge sound only, whatever the file's
  // extension.
  const bool audioOnly = IsMergeAudioExtension(ExtensionOf(head.source)) || head.row->target.IsEmpty();
  std::vector<StreamKinds> kinds;
  for (const Match& m : matches) kinds.push_back(ProbeStreamKinds(m.source));
  bool withSound = false;
  for (std::size_t i = 0; i < matches.size(); ++i) {
    const StreamKinds& k = kinds[i];
    // Named with its cause: the user can mend this one file.
    const CString name = L"\"" + FileNameOf(matches[i].source) + L"\"";
    if (!k.opened) {
      // The attributes are asked only to tell a vanished file from one that is there but
      // unreadable.
      app.m_strMergeRefusal = GetFileAttributesW(matches[i].source) == INVALID_FILE_ATTRIBUTES
                                  ? L"Cannot merge: " + name + L" no longer exists."
                                  : L"Cannot merge: " + name + L" cannot be read as a video or audio file.";
      app.m_bMergeJob = 0;
      return;
    }
    if ((audioOnly && !k.audio) || (!audioOnly && !k.video)) {
      app.m_strMergeRefusal = L"Cannot merge: " + name +
                              (audioOnly ? L" has no sound to join to the other sound files."
                                         : L" has no pictures to join to the other videos.");
      app.m_bMergeJob = 0;
      return;
    }
    // One file with sound is enough to make silence necessary for the silent ones, so this is
    // known only after the whole loop.
    withSound = withSound || k.audio;
  }

  bool first = true;
  for (std::size_t i = 0; i < matches.size(); ++i) {
    const Match& m = matches[i];
    // With three videos of which the second is silent, only the second gets the flag. If all three
    // are silent none does, and the parts carry no sound at all.
    app.m_bMergeSilentPart = !audioOnly && withSound && !kinds[i].audio ? 1 : 0;
    if (app.m_bConverting == 1) app.m_arrResultFiles.Add(m.row->name);
    app.m_strOutputFormat = m.row->format;
    app.m_strTargetInfo = m.row->target;
    if (first) {
      first = false;
      app.m_bMergeAudioOnly = audioOnly ? 1 : 0;
      // Drops the ten letters of "Resolution" and the three characters after them, leaving the
      // size for MergeScaleText.
      if (app.m_strTargetInfo.Left(10) == L"Resolution") app.m_strTargetInfo = app.m_strTargetInfo.Mid(13);
      // Set once, from the first part, so that all parts are scaled to the same size; the join
      // copies streams and cannot rescale.
      app.m_strMergeScale = MergeScaleText(app.m_strTargetInfo, kinds.front().width, kinds.front().height);
    }
    // The counter and the fields below must be set before the command lines are built, because
    // BuildMergeArgv takes its input, scale and part number from the application object and not
    // from the job.
    ++app.m_nMergePart;
    app.m_bMergePerFile = 1;
    app.m_strMergeSource = m.source;
    dlg.m_strJobSource = m.source;
    dlg.PrepareJobSettings();
    dlg.AddJob(dlg.m_stCurrentJob);
    dlg.BuildAllCommandLines();
    // Emptied after each part, so the next one does not start with this part's settings still in
    // the list.
    dlg.m_vecJobSettings.clear();
  }
  app.m_bMergeSilentPart = 0;
}

void PrepareMergeJobs(CBrannochFrontEnd& dlg) { QueueMergeParts(dlg, CheckedMergeRows(dlg)); }

// Builds either one part (m_bMergePerFile is 1) or the final join of the recorded parts. An empty
// list means there is no working folder or nothing to join.
EngineArgList CBrannochFrontEnd::BuildMergeArgv(FileOutputSet job) {
  CBrannochApp& app = App();
  if (app.m_bMergePerFile == 1) {
    const CString folder = WorkingFolder(CSIDL_COMMON_VIDEO);
    if (folder.IsEmpty()) return {};
    const CString part = JoinPath(folder, IntText(app.m_nMergePart) + L".ts");
    const bool audioOnly = app.m_bMergeAudioOnly == 1;
    EngineArgList list{L"1.exe", L"-i", app.m_strMergeSource};
    // The generated silence has no end of its own, so -shortest stops the part with its video. The
    // explicit maps take the first video stream and the silence, and the rate and channels match
    // those set for the other parts.
    if (app.m_bMergeSilentPart == 1)
      for (const wchar_t* e : {L"-filter_complex", L"anullsrc=r=48000:cl=stereo[silence]", L"-map", L"0:v:0",
                               L"-map", L"[silence]", L"-shortest"})
        list.push_back(e);
    for (const wchar_t* e : {L"-c:v", L"libx264"}) list.push_back(e);
    if (!audioOnly) {
      list.push_back(L"-vf");
      list.push_back(L"scale=" + app.m_strMergeScale);
      // One pixel format for all parts, so that the join copies one stream
      // description: the one every player takes.
      orv::frontend::AppendDeliveryPixelFormat(list, L"libx264");
    }
    // Frame rate, sample rate and channels are fixed so that the parts fit together, and MPEG-TS
    // is used because such files can be joined end to end.
    for (const wchar_t* e :
         {L"-r", L"25", L"-c:a", L"aac", L"-ar", L"48000", L"-ac", L"2", L"-b:a", L"8000k", L"-f", L"mpegts"})
      list.push_back(e);
    // Keeps cover art in a sound file from becoming a video stream of the part.
    if (audioOnly) list.push_back(L"-vn");
    list.push_back(L"-y");
    list.push_back(part);
    // Building a part's list also records it for the join, so a second call for the same part
    // would join it twice. Part 1 is written as 1.ts and recorded under number 0.
    app.m_arrMergeParts.Add(part);
    AddTempFile(part);
    app.m_arrMergePartNumbers.Add(app.m_nMergePart - 1);
    return list;
  }

  // Phase 2: nothing to join without parts.
  const int parts = static_cast<int>(app.m_arrMergeParts.GetSize());
  if (parts == 0) return {};
  // Two parts give "concat:<folder>/1.ts|<folder>/2.ts", read by the engine as one continuous
  // input.
  CString concat = L"concat:";
  for (int i = 0; i < parts; ++i) {
    if (i > 0) concat += L"|";
    concat += app.m_arrMergeParts.GetAt(i);
  }
  EngineArgList list{L"1.exe", L"-i", concat};
  // Forces the MP4 container for these extensions, so an output named .avi still holds MP4 data.
  if (IsJoinMp4Extension(ExtensionOf(job.m_strOutputPath)))
    for (const wchar_t* e : {L"-f", L"mp4"}) list.push_back(e);
  // Nothing is encoded again. The bitstream filter turns the ADTS headers AAC has in MPEG-TS into
  // the stream configuration MP4 needs.
  for (const wchar_t* e : {L"-c", L"copy", L"-bsf:a", L"aac_adtstoasc", L"-y"}) list.push_back(e);
  list.push_back(job.m_strOutputPath);
  return list;
}

// The leading :: is needed: inside the class the plain name finds this member, which takes no
// argument.
void CBrannochFrontEnd::PrepareMergeJobs() { ::PrepareMergeJobs(*this); }
