// Job settings: from a source file and the output settings to a job record.
#include "app/frontend.h"

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "app/BrannochApp.h"
#include "app/control_ids.h"
#include "app/frontend_codecs.h"
#include "app/product_info.h"
#include "platform/user/dialog.h"
#include "platform/sys/fileapi.h"
#include "platform/sys/paths.h"
#include "platform/sys/strconv.h"
#include "platform/sys/sysfolders.h"
#include "platform/user/window.h"

namespace {

// Works out, for one source at a time, where its output goes and which container, codecs, size and
// rates it gets, then keeps the job record in a list. SetSourceFile comes first: it probes the
// source, names the output and notes whether the source is already listed. PrepareJobSettings then
// fills m_stCurrentJob, and ListCurrentJob stores it. Output format, Target text and trim state
// pass between these steps through the application object, so what one step writes there the next
// one reads. DeleteFolderTree stands apart: it removes a folder with its contents.
constexpr const wchar_t* kAuto = L"Auto";

// Settings use both an empty text and "Auto" for "not chosen"; code that compares with kAuto alone
// takes an empty text for a choice.
bool AutoOrEmpty(const CString& s) { return s.IsEmpty() || s == kAuto; }

bool OneOf(const CString& s, std::initializer_list<const wchar_t*> texts) {
  for (const wchar_t* t : texts)
    if (s == t) return true;
  return false;
}

// The text after the last separator; empty when the path has none.
CString NameAfterLastSeparator(const CString& path) {
  const int slash = path.ReverseFind(L'/');
  return slash < 0 ? CString() : path.Mid(slash + 1);
}

CString ExtensionOf(const CString& path) { return CString(orv::platform::extension_of(path.Str())); }

// Leading decimal digits after optional blanks (and a sign), as _wtoi reads them.
int LeadingInt(std::wstring_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
  // At most one sign is taken, and digits must follow it directly: "-5" gives -5, "- 5" gives 0.
  bool negative = false;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  long long value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + (text[i] - L'0');
    // Held at INT_MAX after each digit, so the next multiplication by 10 cannot overflow value
    // however long the digit run is.
    if (value > INT_MAX) value = INT_MAX;
  }
  return static_cast<int>(negative ? -value : value);
}

// The size in bytes, joined from its two 32-bit halves; 0 when the attributes cannot be read,
// which looks the same as an empty file.
std::uint64_t FileLength(const CString& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return 0;
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The 18 device names the fixed 320 x 240 size is for.
bool IsSmallScreenDevice(const CString& device) {
  return OneOf(device, {L"iPhone 5", L"iPhone 5S", L"iPhone 6", L"iPhone 7", L"iPhone 8", L"iPhone 10", L"Xperia X10",
                        L"Xperia X8", L"Vivaz", L"Sony Walkman", L"Galaxy S", L"Galaxy S2", L"Galaxy S3", L"Galaxy S4",
                        L"Galaxy S5", L"Galaxy S6", L"Galaxy S8", L"Galaxy Nexus"});
}

// Each extension gets the container it names: an .MKV holding MP4, or Vorbis
// in MP4 named .OGG, is refused by many players.
CString ContainerForExtension(const CString& outExt, const CString& outputFormat, bool* changed) {
  *changed = true;
  if (OneOf(outExt, {L"3gp", L"3GP"})) return L"3gp";
  if (OneOf(outExt, {L"3g2", L"3G2"})) return L"3g2";
  if (OneOf(outExt, {L"ogv", L"ogm", L"ogg", L"OGV", L"OGM", L"OGG"})) return L"ogg";
  // There is no "xvid" or "divx" muxer: such files are AVI files.
  if (OneOf(outExt, {L"xvid", L"XVID", L"divx", L"DIVX"})) return L"avi";
  if (OneOf(outExt, {L"ASF", L"asf", L"WMV", L"wmv"})) return L"asf";
  if (OneOf(outExt, {L"mp4", L"MP4", L"M4V", L"m4v"})) return L"mp4";
  if (OneOf(outExt, {L"MKV", L"mkv"})) return L"matroska";
  if (OneOf(outExt, {L"MOV", L"mov"})) return L"mov";
  if (OneOf(outExt, {L"AVI", L"avi"})) return L"avi";
  if (OneOf(outExt, {L"FLV", L"flv"})) return L"flv";
  if (OneOf(outExt, {L"F4V", L"f4v"})) return L"f4v";
  if (OneOf(outExt, {L"SWF", L"swf"})) return L"swf";
  if (OneOf(outExt, {L"VOB", L"vob"})) return L"vob";
  if (OneOf(outExt, {L"dv", L"DV"})) return L"mpeg";
  // Reached only when the extension decided nothing; from here the chosen output format names the
  // container.
  if (OneOf(outputFormat, {L"M4A", L"M4B", L"M4R"})) return L"ipod";
  if (OneOf(outputFormat, {L"OGG", L"ogg"})) return L"ogg";
  *changed = false;
  // With *changed false the empty result means "no opinion", and the caller keeps the format it
  // already has.
  return CString();
}

// An audio codec caption of the catalogue as the encoder it names.
CString AudioEncoderOfCaption(const CString& a) {
  // The catalogue's "pcm" names no encoder: plain 16-bit PCM.
  if (OneOf(a, {L"pcm", L"PCM"})) return L"pcm_s16le";
  if (OneOf(a, {L"MP3", L"mp3"})) return L"libmp3lame";
  return a;
}

// The saved default d wins when it names a codec. Otherwise the output format f decides, and the
// file's own setting a counts only for WMA, WAV and formats not listed here. With d "Auto", f
// "WMA" and a empty the result is wmav1; with f "FLAC" it is flac whatever a says. When nothing
// decides, d comes back unchanged, still "Auto" or empty.
CString AudioCodecFor(const CString& d, const CString& f, const CString& a) {
  if (!AutoOrEmpty(d)) return d;
  if (f == L"MKA") return L"aac";
  if (f == L"FLAC") return L"flac";
  if (f == L"MP3") return L"libmp3lame";
  if (OneOf(f, {L"M4A", L"M4B", L"M4R", L"AAC", L"aac"})) return L"aac";
  if (OneOf(f, {L"WMA", L"wma"})) return AutoOrEmpty(a) ? CString(L"wmav1") : a;
  // A WAV file is PCM to every editor and player; "Auto" too.
  if (OneOf(f, {L"WAV", L"wav"})) return AutoOrEmpty(a) ? CString(L"pcm_s16le") : AudioEncoderOfCaption(a);
  if (OneOf(f, {L"AC3", L"ac3"})) return L"ac3";
  if (OneOf(f, {L"AIFF", L"aiff"})) return L"pcm_s24be";
  if (OneOf(f, {L"OGG", L"ogg", L"webm", L"WEBM"})) return L"libvorbis";
  if (AutoOrEmpty(a)) return d;
  return AudioEncoderOfCaption(a);
}

CString VideoCodecFor(const CString& v, const CString& f, const CString& outExt, const CString& srcExt, int tab) {
  // Only the exact text "Auto" leaves the choice to the extensions below; an empty v passes
  // through the caption table and comes back empty, except for WebM.
  if (v != kAuto) {
    static const struct {
      const wchar_t* caption;
      const wchar_t* encoder;
    } kMap[] = {{L"MPEG-2", L"mpeg2video"}, {L"MPEG-4", L"mpeg4"}, {L"H264", L"h264"}, {L"H263", L"h263"},
                {L"xvid", L"libxvid"},      {L"FLV", L"h264"},     {L"WMV1", L"wmv1"}, {L"WMV2", L"wmv2"},
                {L"VP8", L"libvpx-vp9"},    {L"HEVC", L"libx265"}, {L"divx", L"wmv1"}, {L"MJPEG", L"wmv1"}};
    // A caption in the table is settled here, so the WebM rule after it only sees texts that the
    // table does not list, such as an encoder's own name.
    for (const auto& m : kMap)
      if (v == m.caption) return m.encoder;
    if (OneOf(f, {L"webm", L"WEBM"})) return L"libvpx-vp9";
    return v;
  }
  // For an extension outside this list the codec stays "Auto". An empty extension goes on to the
  // tests below.
  if (!outExt.IsEmpty() &&
      !OneOf(outExt, {L"mp4", L"MP4", L"MOV", L"mov", L"MKV", L"mkv", L"M4V", L"m4v", L"WMV", L"wmv", L"AVI"}))
    return kAuto;
  // Source and output of the same type, in whatever case, keep "Auto". For a .mov source and an
  // .mp4 output the last line picks libx264 on tab 1 and mpeg4 on any other.
  if (srcExt.CompareNoCase(outExt) == 0) return kAuto;
  return tab == 1 ? L"libx264" : L"mpeg4";
}

// A caption that yields no positive rate, as "Auto" is meant to, takes the fallback.
int AudioBitrateFor(const CString& caption, int fallback) {
  const int kbits = orv::catalogue::BitrateKbps(caption);
  return kbits > 0 ? kbits : fallback;
}

CString ControlText(HWND panel, int id) {
  HWND control = GetDlgItem(panel, id);
  if (!control) return CString();
  const int length = GetWindowTextLength(control);
  // One character more than the text, since GetWindowText also writes a terminating null; the
  // resize below drops it and whatever was not filled.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowText(control, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return CString(text);
}

}  // namespace

FileOutputSet DefaultJobSettings() {
  CString automatic;
  if (!automatic.LoadString(104)) automatic = kAuto;
  FileOutputSet job;
  job.m_strSpare = automatic;
  job.m_strFormat = automatic;
  job.m_strVideoCodec = automatic;
  job.m_strAudioCodec = automatic;
  job.m_nVideoBitrate = 800;
  job.m_dFrameRate = 25.0;
  job.m_nWidth = 640;
  job.m_nHeight = 360;
  job.m_nAudioBitrate = 64;
  job.m_nSampleRate = 44100;
  job.m_nChannels = 2;
  // -1 stands for "no stream picked"; SetDefaultJob copies both values into the probed stream
  // members.
  job.m_nVideoStream = -1;
  job.m_nAudioStream = -1;
  return job;
}

void WriteSavedJobDefaults(CBrannochApp& app) {
  FileOutputSet& d = app.m_stDefaultOutput;
  // The literal kAuto is written here, not the string resource DefaultJobSettings loads, because
  // PrepareJobSettings and the codec choosers compare these defaults with kAuto; another text
  // would be taken for a real codec or format.
  d.m_strSpare = kAuto;
  d.m_strFormat = kAuto;
  // An empty choice is stored as "Auto", since VideoCodecFor treats an empty text as a choice
  // already made.
  d.m_strVideoCodec =
      app.m_stOutputSettings.m_strVideoCodec.IsEmpty() ? CString(kAuto) : app.m_stOutputSettings.m_strVideoCodec;
  // Keeps the low 32 bits of the 64-bit value: 4294968096 would become 800.
  d.m_nVideoBitrate = static_cast<int>(static_cast<std::uint32_t>(app.m_llVideoBitrate & 0xFFFFFFFFLL));
  d.m_dFrameRate = 25.0;
  d.m_strAudioCodec = kAuto;
  d.m_nAudioBitrate = kSavedAudioBitrateKbps;
  d.m_nSampleRate = 44100;
  d.m_nChannels = 2;
  d.m_nVideoStream = -1;
  d.m_nAudioStream = -1;
}

// Run before SetSourceFile, not after it: this drops the replace state and the stream numbers a
// source has left.
void CBrannochFrontEnd::InitJobSettings() {
  SetDefaultJob(0, 0);
  m_bReplaceJob = 0;
  m_nCurrentJobIndex = -1;
  m_nProbedVideoStream = -1;
  m_nProbedAudioStream = -1;
}

void CBrannochFrontEnd::SetDefaultJob(int kind, int index) {
  (void)index;
  // Any other kind keeps the current job and only takes its stream numbers over as the probed
  // ones.
  if (kind == 0) m_stCurrentJob = DefaultJobSettings();
  m_nProbedVideoStream = m_stCurrentJob.m_nVideoStream;
  m_nProbedAudioStream = m_stCurrentJob.m_nAudioStream;
}

void CBrannochFrontEnd::SetSourceFile(CString source) {
  CBrannochApp& app = App();
  app.m_strOutputFolderSlash = app.m_strOutputFolder;
  if (app.m_strOutputFolderSlash.IsEmpty() || app.m_strOutputFolderSlash.Right(1) != L"/")
    app.m_strOutputFolderSlash += L"/";
  // Cleared before the probe, so a source that cannot be probed is not left pointing at the
  // previous source's list entry. On that early return m_strJobOutput keeps its earlier value.
  m_bReplaceJob = 0;
  m_nCurrentJobIndex = -1;
  if (ProbeBitrate(source) != TRUE) return;
  // Full paths are compared and the first match is taken; ListCurrentJob later overwrites that
  // entry instead of adding a second one.
  for (std::size_t i = 0; i < m_vecJobSettings.size(); ++i) {
    if (m_vecJobSettings[i].m_strSourcePath != source) continue;
    m_bReplaceJob = 1;
    m_nCurrentJobIndex = static_cast<int>(i);
    break;
  }

  // An edited source is a scratch file; its output is named after the file the user started from.
  // The extension still comes from the scratch file.
  CString namePath = source;
  if (m_bEditedSource == 1 && source == app.m_stEditedScratch.m_strEditedPath)
    namePath = app.m_stEditedScratch.m_strSourcePath;
  const CString name = NameAfterLastSeparator(namePath);
  // A name without "." keeps the whole name as its base.
  const int dot = name.Find(L'.');
  // Cut at the first dot, not the last: "trip.day1.mov" has the base "trip".
  const CString base = dot < 0 ? name : name.Left(dot);
  const CString sourceExt = ExtensionOf(source);

  CString suffix;
  if (app.m_bGifJob) {
    suffix = L"_1.gif";
  } else if (app.m_bMetadataJob == 1) {
    suffix = L"_1.mp4";  // the tagged copy is always written as MP4
  } else if (app.m_strOutputFormat.IsEmpty()) {
    // A trim save writes a .ts file; with m_bTrimDelete set the output gets no suffix and no
    // extension, just the base name.
    if (app.m_bTrimSaveJob == 1 && app.m_bTrimDelete == 0)
      suffix = L"_1.ts";
    else if (app.m_bTrimSaveJob == 1 && app.m_bTrimDelete == 1)
      suffix = CString();
    else
      suffix = CString(L"_1.") + sourceExt;
  } else {
    // This changes the application's output format, not a copy, so PrepareJobSettings picks its
    // codecs for "ts" as well.
    if (app.m_bTrimSaveJob == 1) app.m_strOutputFormat = L"ts";
    suffix = CString(L"_1.") + app.m_strOutputFormat;
  }
  if (!app.m_bGifJob) app.m_strOutputSuffix = suffix;
  // The output's name fits the file system's 255 bytes, with room for a
  // renumbering: a long source name is cut at a whole character.
  const std::size_t room = 255 - std::min<std::size_t>(suffix.ToUtf8().size() + 8, 255);
  m_strJobOutput = app.m_strOutputFolderSlash + CString(orv::platform::cut_to_utf8_bytes(base.Str(), room)) + suffix;
}

// Expects m_strJobSource and m_strJobOutput to be set and the source probed, as the probed size
// and streams are used below. Later steps read fields filled by earlier ones, so their order
// matters.
void CBrannochFrontEnd::PrepareJobSettings() {
  CBrannochApp& app = App();
  FileOutputSet& job = m_stCurrentJob;
  const FileOutputSet& defaults = app.m_stDefaultOutput;

  job.m_strSourcePath = m_strJobSource;

  const AdvancedSet* settings = nullptr;
  for (int i = 0; i < static_cast<int>(app.m_arrFileSettings.GetSize()); ++i) {
    // Overwritten for each entry passed, so without a match it holds the last one; perFile tells
    // whether a match was found.
    app.m_stFileSettingsMatch = app.m_arrFileSettings[i];
    // The full path: a file of the same name in another folder is another file.
    if (app.m_arrFileSettings[i].m_strFileName == m_strJobSource) {
      settings = &app.m_stFileSettingsMatch;
      break;
    }
  }
  const bool perFile = settings != nullptr;
  const AdvancedSet& s = perFile ? *settings : app.m_stOutputSettings;

  job.m_strOutputPath = m_strJobOutput;
  const CString outExt = ExtensionOf(job.m_strOutputPath);
  const CString srcExt = ExtensionOf(job.m_strSourcePath);
  job.m_nTrimStart = app.m_nTrimStart;
  job.m_nTrimEnd = app.m_nTrimEnd;
  job.m_nFileSize = FileLength(job.m_strSourcePath);

  job.m_strSpare = defaults.m_strSpare;
  job.m_strFormat = defaults.m_strFormat;
  // The container is derived only while the default leaves it open; a format named there stays,
  // whatever the output's extension.
  if (defaults.m_strFormat == kAuto || (!perFile && defaults.m_strFormat.IsEmpty())) {
    bool changed = false;
    const CString container = ContainerForExtension(outExt, app.m_strOutputFormat, &changed);
    if (changed) job.m_strFormat = container;
  }

  job.m_strAudioCodec = AudioCodecFor(defaults.m_strAudioCodec, app.m_strOutputFormat, s.m_strAudioCodec);
  job.m_strVideoCodec =
      VideoCodecFor(defaults.m_strVideoCodec, app.m_strOutputFormat, outExt, srcExt, app.m_nOutputTab);

  // Only the leading whole number of the setting counts: "30 fps" gives 30.
  job.m_dFrameRate = AutoOrEmpty(s.m_strFrameRate) ? app.m_nSourceFrameRate : LeadingInt(s.m_strFrameRate.Str());

  CString target = app.m_strTargetInfo;
  // A model pick stores the model's name as the resolution: that is no size either.
  if (s.m_strResolution.IsEmpty() || s.m_strResolution == s.m_strDevice) {
    if (IsSmallScreenDevice(s.m_strDevice)) target = L"320x240";
    app.m_strTargetInfo = target;
  }
  // "Resolution : " is 13 characters, so "Resolution : 640x360" becomes "640x360". The shortened
  // text is stored back for later readers of m_strTargetInfo.
  if (target.Left(10) == L"Resolution") target = target.Mid(13);
  app.m_strTargetInfo = target;
  orv::frontend::SizeOfTarget(target, &job.m_nWidth, &job.m_nHeight);
  // A Target text that names no size (a device name, an empty text) keeps the
  // source's size rather than asking the scaler for none.
  if (job.m_nWidth <= 0 || job.m_nHeight <= 0) {
    job.m_nWidth = m_nProbedWidth;
    job.m_nHeight = m_nProbedHeight;
  }

  // Needs the final width, so it follows the size steps: from 3840 pixels up, a codec still "Auto"
  // becomes libxvid.
  if (job.m_nWidth > 3839 && job.m_strVideoCodec == kAuto) job.m_strVideoCodec = L"libxvid";
  job.m_nVideoBitrate = static_cast<int>(static_cast<std::uint32_t>(app.m_llVideoBitrate & 0xFFFFFFFFLL));
  job.m_nAudioBitrate = AudioBitrateFor(s.m_strBitrate, defaults.m_nAudioBitrate);
  // The file's setting first, then the source's own rate, and 44100 when that rate is unknown (0).
  if (!AutoOrEmpty(s.m_strSampleRate))
    job.m_nSampleRate = LeadingInt(s.m_strSampleRate.Str());
  else
    job.m_nSampleRate = app.m_nSourceSampleRate != 0 ? app.m_nSourceSampleRate : 44100;
  job.m_nChannels = s.m_strChannel == L"1" ? 1 : defaults.m_nChannels;
  job.m_nVideoStream = m_nProbedVideoStream;
  job.m_nAudioStream = m_nProbedAudioStream;

  // Last, so that it is given a record with every choice above already made.
  orv::frontend::FitJobToEncoders(job);
}

void CBrannochFrontEnd::AddJob(FileOutputSet job) { m_vecJobSettings.push_back(job); }

void CBrannochFrontEnd::ReplaceJob(FileOutputSet job, int index) {
  // An index of -1, as left when the source is not listed, also ends up here.
  if (index < 0 || index >= static_cast<int>(m_vecJobSettings.size())) {
    AddJob(std::move(job));
    return;
  }
  m_vecJobSettings[static_cast<std::size_t>(index)] = std::move(job);
}

// The index dates from SetSourceFile, so entries must not be removed or reordered between the two
// calls, or another file's job would be overwritten.
void CBrannochFrontEnd::ListCurrentJob() {
  if (m_bReplaceJob == 1)
    ReplaceJob(m_stCurrentJob, m_nCurrentJobIndex);
  else
    AddJob(m_stCurrentJob);
}

// Empties the application's queue of argument lists; the job records in m_vecJobSettings stay.
void CBrannochFrontEnd::ClearCommandLines() { App().m_vecJobs.clear(); }

// Width is read before the first "x" and height after the last, so "640 x 360" gives 640 and 360.
// "Galaxy S" has an "x" but no digits beside it and gives 0 and 0. Both outputs are written even
// when the result is false.
bool orv::frontend::SizeOfTarget(CString target, int* w, int* h) {
  if (target.Left(10) == L"Resolution") target = target.Mid(13);
  const int firstX = target.Find(L'x');
  const int lastX = target.ReverseFind(L'x');
  *w = firstX < 0 ? 0 : LeadingInt(target.Left(firstX).Str());
  *h = lastX < 0 ? 0 : LeadingInt(target.Mid(lastX + 1).Str());
  return *w > 0 && *h > 0;
}

CString CBrannochFrontEnd::FrontEndRowTarget(HWND panel) { return ControlText(panel, IDC_ROW_TARGET); }

int CBrannochFrontEnd::FrontEndRowCount() { return static_cast<int>(App().m_arrSourceFiles.GetSize()); }

// Finds the first checked row whose name is that of a listed source and returns 1, or 0 when there
// is none. It sets the output format that SetSourceFile reads and the Target text that
// PrepareJobSettings reads, so it belongs before both.
int CBrannochFrontEnd::MatchRowForCurrentFile(int unused) {
  (void)unused;
  CBrannochApp& app = App();
  const int rows = FrontEndRowCount();
  for (int row = 0; row < rows; ++row) {
    HWND panel = FrontEndRowPanel(row);
    if (!panel || IsDlgButtonChecked(panel, IDC_ROW_SELECT) != BST_CHECKED) continue;
    const CString rowName = ControlText(panel, IDC_ROW_NAME);
    for (int i = 0; i < static_cast<int>(app.m_arrSourceFiles.GetSize()); ++i) {
      // Assigned before the comparison, so after a return of 0 it may hold a source that did not
      // match.
      m_strMatchedSource = app.m_arrSourceFiles[i];
      if (NameAfterLastSeparator(m_strMatchedSource) == rowName) {
        app.m_strOutputFormat = ControlText(panel, IDC_ROW_FORMAT);
        app.m_strTargetInfo = FrontEndRowTarget(panel);
        return 1;
      }
    }
  }
  return 0;
}

void DeleteFolderTree(CString folder) {
  CString install;
  ReadProductString(L"Path", install);
  std::vector<std::string> roots;
  if (!install.IsEmpty()) roots.push_back(install.ToUtf8());
  // Tested again for each sub-folder, since the recursion below enters through this same check.
  if (folder.IsEmpty() || !orv::platform::IsInsideProgramFolders(folder.ToUtf8(), roots)) return;
  // A link named as the folder is removed itself: its target is never entered.
  const DWORD attributes = GetFileAttributesW(folder);
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    DeleteFileW(folder);
    return;
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return;

  WIN32_FIND_DATAW data{};
  const CString pattern = folder + L"/*.*";
  HANDLE find = FindFirstFileW(pattern, &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const CString entry = data.cFileName;
      if (entry == L"." || entry == L"..") continue;
      const CString path = folder + L"/" + entry;
      // A link is never a directory here: it is removed itself, its target is untouched.
      if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        DeleteFolderTree(path);
      } else {
        DeleteFileW(path);
      }
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  // Comes after the contents because RemoveDirectoryW removes only an empty folder; an entry that
  // could not be deleted leaves this folder, and those above it, in place.
  RemoveDirectoryW(folder);
}
