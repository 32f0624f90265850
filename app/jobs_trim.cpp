// Trim forms of CBrannochFrontEnd::BuildJobArgv: delete, merge of segments
// and single cut.
#include "app/jobs_trim.h"

#include <algorithm>
#include <utility>

#include "app/BrannochApp.h"
#include "app/frontend_codecs.h"
#include "app/jobs_common.h"
#include "platform/sys/sysfolders.h"

using namespace orv::jobs;

namespace orv::jobs {

// Gives the three kept pieces of a delete: the head from 0 to head, a middle piece, and the rest
// from middleEnd. For start 10, end 20, duration 60 the result is 10, 20, 21: seconds 10 to 20 go,
// and the middle and the tail join again at 21.
DeleteCutPoints ComputeDeleteCutPoints(int start, int end, int duration) {
  DeleteCutPoints cut;
  // The head lasts at least a second when the range starts at 0, so its trim is never written with
  // a duration of 0.
  cut.head = start == 0 ? 1 : start;
  if (end == duration) {
    // With end equal to duration nothing follows the range, so the middle and tail come from the
    // last seconds: start 10, end 60 of 60 gives middle 58 to 59 and a tail from 59. With start 0
    // the middle is 59 to 60.
    cut.middleStart = start == 0 ? end - 1 : end - 2;
    cut.middleEnd = start == 0 ? end : end - 1;
  } else {
    cut.middleStart = end;
    cut.middleEnd = end + 1;
  }
  // A stretch marked up to the end that starts in the last two seconds: the
  // kept piece would repeat seconds the head already holds.
  cut.middleStart = std::max(cut.middleStart, cut.head);
  // The middle may be empty but never runs backwards: start 59, end 60 of 60 gives 59, 59, 59. A
  // cleared range (0, 0) in a longer file gives 1, 1, 1, which keeps the whole file.
  cut.middleEnd = std::max(cut.middleEnd, cut.middleStart);
  return cut;
}

// Even entries of t are video and odd ones audio, so the loop picks a kind by index parity; a new
// entry must keep that alternation. The pieces are joined in two steps, head with middle and that
// with the tail, and end in the labels [outv] and [outa], which DeleteForm maps.
CString DeleteFilterGraph(const DeleteCutPoints& cut, bool video, bool audio) {
  const int L = cut.head;
  const int M = cut.middleStart;
  const int R = cut.middleEnd;
  // Pieces in the order they are written, video and audio in turn; a kind
  // the source lacks is left out.
  CString t[10];
  t[0].Format(L"[0:v]trim=duration=%d[av];", L);
  t[1].Format(L"[0:a]atrim=duration=%d[aa];", L);
  // Pieces cut from later in the file keep their old timestamps, so they are reset to start at 0
  // before concat joins them. The head starts there already.
  t[2].Format(L" [0:v]trim=start=%d:end=%d,setpts=PTS-STARTPTS[bv];", M, R);
  t[3].Format(L" [0:a]atrim=start=%d:end=%d,asetpts=PTS-STARTPTS[ba];", M, R);
  t[4] = L" [av][bv]concat[cv];";
  t[5] = L"[aa][ba]concat=v=0:a=1[ca];";
  // Without an end the trim runs to the end of the source, so the duration is not needed here.
  t[6].Format(L" [0:v]trim=start=%d,setpts=PTS-STARTPTS[dv];", R);
  t[7].Format(L" [0:a]atrim=start=%d,asetpts=PTS-STARTPTS[da];", R);
  t[8] = L" [cv][dv]concat[outv];";
  t[9] = L"[ca][da]concat=v=0:a=1[outa]";
  CString graph;
  for (int i = 0; i < 10; ++i)
    if (i % 2 == 0 ? video : audio) graph += t[i];
  // The graph parser takes a trailing ';' as the start of an empty filter.
  graph.TrimRight(L';');
  graph.TrimLeft(L' ');
  return graph;
}

// Tells MergeForm and SingleForm where to cut: for these extensions, in any letter case, the start
// is applied after decoding instead of by a seek before the input.
bool SeeksOnAnyPicture(const CString& path) {
  const CString ext = ExtensionOf(path);
  for (const wchar_t* e : {L"ts", L"m2ts", L"mts", L"mpg", L"mpeg", L"vob", L"m2p"})
    if (ext.CompareNoCase(e) == 0) return true;
  return false;
}

// Input i of the command is segment i, the same source opened once per segment. Without starts
// each input was already sought by its own "-ss", so its time counts from 0 and only the length is
// tested; with starts the filter makes the whole cut. The concat output has no label, so the
// engine takes it for the output file without a "-map".
CString SegmentMergeGraph(const std::vector<int>& lengths, bool video, bool audio, const std::vector<int>* starts) {
  CString graph;
  CString labels;
  const int n = static_cast<int>(lengths.size());
  for (int i = 0; i < n; ++i) {
    CString piece;
    const int start = starts && static_cast<std::size_t>(i) < starts->size() ? (*starts)[static_cast<std::size_t>(i)] : 0;
    if (video) {
      if (starts)
        piece.Format(L"[%d:v]trim=start=%d:duration=%d,setpts=PTS-STARTPTS[v%d]; ", i, start, lengths[i], i);
      else
        piece.Format(L"[%d:v]select='lt(t,%d)'[v%d]; ", i, lengths[i], i);
      graph += piece;
      piece.Format(L"[v%d]", i);
      // concat expects its inputs segment by segment, video before audio: two segments with both
      // kinds give [v0][a0][v1][a1].
      labels += piece;
    }
    if (audio) {
      if (starts)
        piece.Format(L"[%d:a]atrim=start=%d:duration=%d,asetpts=PTS-STARTPTS[a%d]; ", i, start, lengths[i], i);
      else
        piece.Format(L"[%d:a]aselect='lt(t,%d)'[a%d]; ", i, lengths[i], i);
      graph += piece;
      piece.Format(L"[a%d]", i);
      labels += piece;
    }
  }
  CString concat;
  concat.Format(L"concat=n=%d:v=%d:a=%d", n, video ? 1 : 0, audio ? 1 : 0);
  return graph + labels + concat;
}

}  // namespace orv::jobs

namespace {

// The delete and single forms change only the application's range.
void NormaliseAppRange(CBrannochApp& app) {
  if (app.m_nTrimStart < 0) app.m_nTrimStart = 0;
  // An end of 0 or less means no range, so the start is dropped with it: 5 to 0 becomes 0 to 0.
  if (app.m_nTrimEnd <= 0) app.m_nTrimStart = app.m_nTrimEnd = 0;
}

// Cut outputs are intermediate files: they go to the program's own folder,
// never among the user's files in the destination folder.
CString CutOutput(const CBrannochApp& app, const wchar_t* stem, int n) {
  const CString folder = WorkingFolder(CSIDL_COMMON_VIDEO);
  if (folder.IsEmpty()) return CString();
  return JoinPath(folder, stem + IntText(n) + app.m_strOutputSuffix);
}

// The single field holds the latest cut while the array gathers them all. Both forms call this
// after their last early return, so a refused job records nothing.
void RecordCut(CBrannochApp& app, const CString& output) {
  app.m_strTrimIntermediate = output;
  app.m_arrTrimOutputs.Add(output);
}

// Unlike the other two forms, the result itself becomes the preview file and is listed as
// temporary; RecordCut is not used.
EngineArgList DeleteForm(CBrannochApp& app, const FileOutputSet& job, int n) {
  NormaliseAppRange(app);
  const bool video = job.m_nVideoStream != -1;
  const bool audio = job.m_nAudioStream != -1;
  const CString folder = WorkingFolder(CSIDL_COMMON_VIDEO);
  if (folder.IsEmpty() || (!video && !audio)) return {};
  const CString ext = ExtensionOf(job.m_strSourcePath);
  const CString output = JoinPath(folder, L"tr" + IntText(n) + L"." + ext);
  const DeleteCutPoints cut = ComputeDeleteCutPoints(app.m_nTrimStart, app.m_nTrimEnd, app.m_nDuration);

  EngineArgList list{L"1.exe", L"-i", job.m_strSourcePath, L"-filter_complex", DeleteFilterGraph(cut, video, audio)};
  if (video)
    for (const wchar_t* e : {L"-map", L"[outv]"}) list.push_back(e);
  if (audio)
    for (const wchar_t* e : {L"-map", L"[outa]"}) list.push_back(e);
  // The output keeps the source's container; WebM takes no H.264.
  const wchar_t* encoder = ext.CompareNoCase(L"webm") == 0 ? L"libvpx-vp9" : L"h264";
  for (const wchar_t* e : {L"-c:v", encoder, L"-qscale:v", L"1", L"-preset", L"ultrafast"}) list.push_back(e);
  if (video) orv::frontend::AppendDeliveryPixelFormat(list, encoder);
  list.push_back(L"-y");
  list.push_back(output);
  app.m_strPreviewFile = output;
  AddTempFile(output);
  return list;
}

// Joins up to six segments of one source; further ones are ignored. The early return comes before
// the application's segment and start fields are overwritten by the loop.
EngineArgList MergeForm(CBrannochApp& app, const FileOutputSet& job, int n) {
  const bool video = job.m_nVideoStream != -1;
  const bool audio = job.m_nAudioStream != -1;
  const int count = std::min<int>(static_cast<int>(app.m_arrTrimSegments.GetSize()), 6);
  const CString output = CutOutput(app, L"Mtrim", n);
  if (count < 1 || output.IsEmpty() || (!video && !audio)) return {};

  EngineArgList list{L"1.exe"};
  std::vector<int> lengths, starts;
  const bool decodedCut = SeeksOnAnyPicture(job.m_strSourcePath);
  int total = 0;
  for (int i = 0; i < count; ++i) {
    app.m_stTrimSegment = app.m_arrTrimSegments.GetAt(i);
    // Every segment is read alike: a negative start is 0, an end of 0 or
    // less is an empty segment, and a segment never has a negative length.
    int start = std::max(0, app.m_stTrimSegment.m_nStart);
    int end = app.m_stTrimSegment.m_nEnd;
    if (end <= 0) start = end = 0;
    app.m_nTrimStart = start;
    // An "-ss" ahead of "-i" applies to that input alone, so each segment needs its own pair.
    // Segments 5 to 10 and 20 to 23 give "-ss 5 -i src -ss 20 -i src", lengths 5 and 3, and a
    // total of 8 for "-t".
    if (!decodedCut)
      for (const CString& e : {CString(L"-ss"), IntText(start)}) list.push_back(e);
    for (const CString& e : {CString(L"-i"), job.m_strSourcePath}) list.push_back(e);
    starts.push_back(start);
    lengths.push_back(std::max(0, end - start));
    total += lengths.back();
  }
  list.push_back(L"-filter_complex");
  list.push_back(SegmentMergeGraph(lengths, video, audio, decodedCut ? &starts : nullptr));
  list.push_back(L"-t");
  list.push_back(IntText(total));
  for (const wchar_t* e : {L"-c:v", L"libxvid", L"-b:v"}) list.push_back(e);
  list.push_back(KbpsText(app.m_llVideoBitrate));
  for (const wchar_t* e : {L"-qscale:v", L"1"}) list.push_back(e);
  if (video) orv::frontend::AppendDeliveryPixelFormat(list, L"libxvid");
  list.push_back(L"-y");
  list.push_back(output);
  RecordCut(app, output);
  app.m_strTrimOutputExt = ExtensionOf(job.m_strSourcePath);
  app.m_strPreviewFile = job.m_strSourcePath;
  return list;
}

// The cut is taken from the job's own range, not the application's, though both are normalised.
// The job is a copy, so the caller's range stays as it was.
EngineArgList SingleForm(CBrannochApp& app, FileOutputSet job, int n) {
  NormaliseAppRange(app);
  const CString output = CutOutput(app, L"trim", n);
  if (output.IsEmpty()) return {};
  // The job's range is read the same way: no negative seek.
  if (job.m_nTrimStart < 0) job.m_nTrimStart = 0;
  if (job.m_nTrimEnd <= 0) job.m_nTrimStart = job.m_nTrimEnd = 0;
  EngineArgList list{L"1.exe",
                     L"-ss",
                     IntText(job.m_nTrimStart),
                     L"-i",
                     job.m_strSourcePath,
                     L"-t",
                     IntText(std::max(0, job.m_nTrimEnd - job.m_nTrimStart)),
                     L"-c:v",
                     L"libxvid",
                     L"-b:v"};
  if (SeeksOnAnyPicture(job.m_strSourcePath)) {
    // Seeked in the decoded stream: the option after the input.
    std::swap(list[1], list[3]);
    // The two swaps turn "-ss S -i src" into "-i src -ss S" without changing the length, so later
    // elements keep their index. "-t" is a length, not an end: 12 to 20 gives 8.
    std::swap(list[2], list[4]);
  }
  list.push_back(KbpsText(app.m_llVideoBitrate));
  for (const wchar_t* e : {L"-qscale:v", L"1"}) list.push_back(e);
  // Also without a picture: the output keeps its place in the list.
  orv::frontend::AppendDeliveryPixelFormat(list, L"libxvid");
  list.push_back(L"-y");
  list.push_back(output);
  RecordCut(app, output);
  app.m_strPreviewFile = job.m_strSourcePath;
  const CString& editorFile = app.m_stCurrentEffects.m_strSourcePath;
  app.m_strTrimOutputExt = ExtensionOf(editorFile.IsEmpty() ? job.m_strSourcePath : editorFile);
  return list;
}

}  // namespace

EngineArgList CBrannochFrontEnd::BuildTrimArgv(FileOutputSet job) {
  CBrannochApp& app = App();
  // Counted before a form is chosen, so a job that returns an empty list still uses up its number
  // and no later cut takes the same name.
  const int n = ++app.m_nTrimOutputCounter;
  // Delete wins when both flags are set.
  if (app.m_bTrimDelete == 1) return DeleteForm(app, job, n);
  if (app.m_bTrimMergeSegments == 1) return MergeForm(app, job, n);
  return SingleForm(app, job, n);
}

// Builds the pass that applies the effects to input and writes output with the job's format and
// codec settings. The job is a copy; its output path and video stream are changed before
// BuildEffectPassFilterChain receives it.
EngineArgList CBrannochFrontEnd::BuildTrimEffectArgv(FileOutputSet job, const CString& input, const CString& output) {
  CBrannochApp& app = App();
  job.m_strOutputPath = output;
  const CString ext = ExtensionOf(output);
  const bool wma = EndsWith(output, L"wma") || EndsWith(output, L"WMA");
  // Clearing the stream index makes every later test treat the job as audio only. A source without
  // sound then has nothing to write and yields an empty list.
  if (wma) job.m_nVideoStream = -1;
  const bool video = job.m_nVideoStream != -1;
  const bool videoCopy = job.m_strVideoCodec == L"copy";
  if (!video && job.m_nAudioStream == -1) return {};

  EngineArgList list{L"1.exe", L"-i", input};
  // Stream copy takes no filter: the engine refuses the two together.
  if (!(video && videoCopy)) {
    list.push_back(L"-vf");
    list.push_back(BuildEffectPassFilterChain(job));
  }
  auto isSet = [](const CString& v) { return !v.IsEmpty() && v != L"Auto"; };
  if (isSet(job.m_strSpare)) {
    list.push_back(L"-f");
    list.push_back(job.m_strSpare);
  } else if (ext == L"divx") {
    // A codec name is no container: the conversion writes .divx as MPEG.
    list.push_back(L"-f");
    list.push_back(L"mpeg");
  } else {
    // The comparison is case-sensitive, so only these spellings match; other extensions get no
    // "-f" here.
    for (const wchar_t* e : {L"3g2", L"3gp", L"ogm", L"f4v", L"vob", L"VOB", L"WEBM", L"webm"}) {
      if (ext != e) continue;
      list.push_back(L"-f");
      list.push_back(L"mp4");
      break;
    }
  }
  // This can add a second "-f" after the one above; the engine uses the last one given for an
  // output.
  if (isSet(job.m_strFormat)) {
    list.push_back(L"-f");
    list.push_back(job.m_strFormat);
  }

  if (!video) {
    list.push_back(L"-vn");
  } else {
    list.push_back(L"-vcodec");
    if (job.m_strVideoCodec != L"Auto" && !job.m_strVideoCodec.IsEmpty())
      list.push_back(job.m_strVideoCodec);
    else
      list.push_back(EndsWith(output, L"webm") || EndsWith(output, L"WEBM") ? L"libvpx-vp9" : L"mpeg4");
    // Must be read before anything else is pushed, while the codec name is still the last element.
    // It is a copy because later pushes may move the list's storage.
    const CString encoder = list.back();
    // Zero leaves the bitrate to the encoder; otherwise the value is in kilobits, 1500 giving
    // "1500k". A copied stream is not encoded, so bitrate, frame rate and pixel format are
    // skipped.
    if (!videoCopy && job.m_nVideoBitrate != 0) {
      list.push_back(L"-b:v");
      list.push_back(IntText(job.m_nVideoBitrate) + L"k");
    }
    if (!videoCopy && job.m_dFrameRate != 0) {
      CString rate;
      rate.Format(L"%.3f", job.m_dFrameRate);
      list.push_back(L"-r");
      list.push_back(rate);
    }
    if (!videoCopy) orv::frontend::AppendDeliveryPixelFormat(list, encoder);
  }

  if (job.m_nAudioStream == -1) {
    list.push_back(L"-an");
  } else {
    if (job.m_strAudioCodec != L"Auto" && !job.m_strAudioCodec.IsEmpty()) {
      list.push_back(L"-acodec");
      list.push_back(job.m_strAudioCodec);
    } else if (app.m_strSourceVideoCodecId == L"AV_CODEC_ID_MJPEG") {
      list.push_back(L"-acodec");
      list.push_back(L"ac3");
    }
    // Bitrate, sample rate and channel count need an encoder, so a copied track gets none of them.
    // A value of 0 leaves that setting out.
    if (job.m_strAudioCodec != L"copy") {
      if (job.m_nAudioBitrate != 0) {
        list.push_back(L"-b:a");
        list.push_back(IntText(job.m_nAudioBitrate) + L"k");
      }
      if (job.m_nSampleRate != 0) {
        list.push_back(L"-ar");
        list.push_back(IntText(job.m_nSampleRate));
      }
      if (job.m_nChannels != 0) {
        list.push_back(L"-ac");
        list.push_back(IntText(job.m_nChannels));
      }
    }
  }
  for (const wchar_t* e : {L"-cpu-used", L"-5", L"-deadline", L"realtime", L"-y"}) list.push_back(e);
  // Options apply to the file named after them, so the output has to stay last.
  list.push_back(output);
  return list;
}
