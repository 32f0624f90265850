// Overlay, subtitle and audio forms of CBrannochFrontEnd::BuildJobArgv.
#include "app/jobs_overlay_sub_audio.h"

#include <algorithm>
#include <utility>

#include "app/BrannochApp.h"
#include "app/frontend_codecs.h"
#include "app/frontend_escape.h"
#include "app/job_runner.h"
#include "app/jobs_common.h"
#include "platform/sys/fileapi.h"
#include "platform/sys/sysfolders.h"

using namespace orv::jobs;

namespace orv::jobs {

OverlayGeometry ComputeOverlayGeometry(int videoWidth, int videoHeight, double boxWidth, double boxHeight, int left,
                                       int top, int opacityPercent) {
  OverlayGeometry g;
  g.w = static_cast<int>(videoWidth / 401.0 * boxWidth);
  g.h = static_cast<int>(videoHeight / 228.0 * boxHeight);
  g.x = static_cast<int>(videoWidth / 401.0 * left);
  g.y = static_cast<int>(videoHeight / 228.0 * top);
  g.opacity.Format(L"%f", opacityPercent / 100.0);
  return g;
}

SourcePlacement PlaceOnSource(int videoWidth, int videoHeight, const AllEffectApplied& r, bool edited,
                              double boxWidth, double boxHeight, int left, int top, int opacityPercent) {
  SourcePlacement p;
  p.g = ComputeOverlayGeometry(videoWidth, videoHeight, boxWidth, boxHeight, left, top, opacityPercent);
  if (!edited) return p;
  // The box as parts of the shown picture.
  double fx = left / 401.0, fy = top / 228.0, fw = boxWidth / 401.0, fh = boxHeight / 228.0;
  // The conversion crops, flips, then turns: undone in the other order.
  const bool cw = (r.m_bRotateCw == 1 && r.m_nRotateCwAngle == 90) || (r.m_bRotateCcw == 1 && r.m_nRotateCcwAngle == 270);
  const bool acw = (r.m_bRotateCw == 1 && r.m_nRotateCwAngle == 270) || (r.m_bRotateCcw == 1 && r.m_nRotateCcwAngle == 90);
  const bool half = (r.m_bRotateCw == 1 && r.m_nRotateCwAngle == 180) || (r.m_bRotateCcw == 1 && r.m_nRotateCcwAngle == 180);
  if (cw) {
    const double x = fy, y = 1 - fx - fw;
    fx = x;
    fy = y;
    std::swap(fw, fh);
    p.turn = L"transpose=2,";
  } else if (acw) {
    const double x = 1 - fy - fh, y = fx;
    fx = x;
    fy = y;
    std::swap(fw, fh);
    p.turn = L"transpose=1,";
  } else if (half) {
    fx = 1 - fx - fw;
    fy = 1 - fy - fh;
    p.turn = L"hflip,vflip,";
  }
  if (r.m_bFlipH == 1) {
    fx = 1 - fx - fw;
    p.turn += L"hflip,";
  }
  if (r.m_bFlipV == 1) {
    fy = 1 - fy - fh;
    p.turn += L"vflip,";
  }
  // Inside the crop, as the conversion's crop takes it (preview units 260 x 140).
  double cl = 0, ct = 0, cwid = 1, chei = 1;
  const bool fullFrame = r.m_nCropLeft <= 1 && r.m_nCropTop <= 1 && r.m_nCropRight >= 259 && r.m_nCropBottom >= 139;
  if (r.m_bCrop == 1 && !fullFrame && r.m_nCropRight > r.m_nCropLeft && r.m_nCropBottom > r.m_nCropTop) {
    cl = std::max(0, r.m_nCropLeft) / 260.0;
    ct = std::max(0, r.m_nCropTop) / 140.0;
    cwid = (r.m_nCropRight - std::max(0, r.m_nCropLeft)) / 260.0;
    chei = (r.m_nCropBottom - std::max(0, r.m_nCropTop)) / 140.0;
  }
  p.g.x = static_cast<int>(videoWidth * (cl + fx * cwid));
  p.g.y = static_cast<int>(videoHeight * (ct + fy * chei));
  p.g.w = std::max(1, static_cast<int>(videoWidth * fw * cwid));
  p.g.h = std::max(1, static_cast<int>(videoHeight * fh * chei));
  return p;
}

int PlacementLeft(const CRect& placement) { return placement.top; }
int PlacementTop(const CRect& placement) { return placement.right; }

CString AudioVolumeText(int step) {
  step = std::clamp(step, 0, 10);
  // Strictly increasing, the middle step exactly 1 and the ends kept (0 and
  // 5): steps 5 and 6 both gave 1.0 before.
  if (step == 5) return L"1.0";
  CString text;
  text.Format(L"%f", step < 5 ? step / 5.0 : 1.0 + (step - 5) * 0.8);
  return text;
}

}  // namespace orv::jobs

namespace {

// The output of an edit job: a fresh <Videos working folder>/<stem><n>.ts,
// made the working file and listed for deletion. Each job's name is its
// own: another file's working file is never written over. "" when there is
// no folder.
CString EditOutput(const wchar_t* stem) { return NextWorkingName(stem, L"ts"); }

void AdoptOutput(const CString& output) {
  App().m_strPreviewFile = output;
  AddTempFile(output);
}

// Encoders the transport stream can carry, for every source: a webm source's
// VP9 video and Vorbis or Opus audio cannot be copied into it.
void AppendTsCodecs(EngineArgList& list) {
  for (const wchar_t* e : {L"-acodec", L"aac", L"-vcodec", L"libxvid"}) list.push_back(e);
}

// A style value of the subtitles: a comma would start another style field.
CString StyleValue(const CString& text) {
  CString value = text;
  value.Remove(L',');
  return value;
}

}  // namespace

EngineArgList CBrannochFrontEnd::BuildOverlayArgv(FileOutputSet job) {
  CBrannochApp& app = App();
  const bool gif = app.m_nOverlayKind != 0;
  const CString output = EditOutput(gif ? L"go" : L"over");
  if (output.IsEmpty()) return {};
  const int W = app.m_nVideoWidth;
  const int H = app.m_nVideoHeight;
  // Placed on the preview as the file's crop and turn show it.
  const SourcePlacement placed = PlaceOnSource(W, H, app.m_stCurrentEffects, app.m_bCropApplied == 1,
                                               app.m_dPlacementWidth, app.m_dPlacementHeight,
                                               PlacementLeft(app.m_rcPlacement), PlacementTop(app.m_rcPlacement),
                                               app.m_nOverlayOpacity);
  const OverlayGeometry& g = placed.g;
  EngineArgList list{L"1.exe", L"-i", job.m_strSourcePath};
  CString graph;
  if (gif) {
    for (const wchar_t* e : {L"-ignore_loop", L"0"}) list.push_back(e);
    graph.Format(L"[1:v]format=yuva444p,lut=a=val*%s,%sscale=%d:%d,setsar=1,[0:v]overlay=%d:%d:shortest=1", g.opacity,
                 placed.turn, g.w, g.h, g.x, g.y);
  } else {
    // A source without sound gets no audio branch: "[0:a]" would name nothing.
    const CString audio = job.m_nAudioStream == -1 ? CString() : CString(L"[0:a]asetpts=PTS-STARTPTS; ");
    graph.Format(
        L"[0:v]setpts=PTS-STARTPTS,scale=%dx%d[top];%s[1:v]setpts=PTS-STARTPTS,%sscale=%dx%d,"
        L"format=yuva420p,lut=a=val*%s[bottom]; [top][bottom]overlay=x=(%d):y=(%d):eof_action=pass",
        W, H, audio, placed.turn, g.w, g.h, g.opacity, g.x, g.y);
  }
  // The editor reads the list by its places: the delivery format ends the graph.
  graph += orv::frontend::DeliveryFormatFilter(L"libxvid");
  list.push_back(L"-i");
  list.push_back(app.m_strSecondInput);
  list.push_back(L"-filter_complex");
  list.push_back(graph);
  AppendTsCodecs(list);
  list.push_back(L"-b:v");
  list.push_back(KbpsText(app.m_llVideoBitrate));
  for (const wchar_t* e : {L"-qscale:v", L"1"}) list.push_back(e);
  if (!gif)
    for (const wchar_t* e : {L"-ac", L"2"}) list.push_back(e);
  list.push_back(L"-y");
  list.push_back(output);
  AdoptOutput(output);
  return list;
}

EngineArgList CBrannochFrontEnd::BuildSubtitleArgv(FileOutputSet job) {
  CBrannochApp& app = App();
  const CString output = EditOutput(L"sub");
  // The install folder is not the user's to write: the copy is a working file.
  const CString folder = WorkingFolder(CSIDL_COMMON_VIDEO);
  if (output.IsEmpty() || folder.IsEmpty()) return {};
  app.m_strSubtitleCopy = JoinPath(folder, L"b.srt");
  // A failed copy must not leave an earlier b.srt to be burned in.
  if (!CopyFileW(app.m_strSecondInput, app.m_strSubtitleCopy, FALSE)) DeleteFileW(app.m_strSubtitleCopy);

  // The filter reads the copy by its full path; path and style are escaped
  // so that no character of them can end the option or the filter.
  const CString style = L"FontName=" + StyleValue(app.m_strSubtitleFont) + L",FontSize=" +
                        StyleValue(app.m_strSubtitleFontSize) + L",PrimaryColour=&H" +
                        StyleValue(app.m_strSubtitleColour) + L"&";
  const CString subtitles = L"subtitles=" + CString(orv::frontend::FilterValue(app.m_strSubtitleCopy.Str())) +
                            L":force_style=" + CString(orv::frontend::FilterValue(style.Str()));
  // With a crop or a turn applied the cues are burned into the picture the
  // conversion keeps, upright as it turns it: the frame's kept part is cut
  // out, turned, given the cues, turned back and laid over the frame again.
  // Burned into the whole frame, a crop cut them off.
  CString filter = subtitles;
  // The size of the file the job reads, as its probe found it.
  const int W = m_nProbedWidth > 0 ? m_nProbedWidth : app.m_nVideoWidth;
  const int H = m_nProbedHeight > 0 ? m_nProbedHeight : app.m_nVideoHeight;
  if (app.m_bCropApplied == 1 && W > 0 && H > 0) {
    const orv::frontend::KeptPicture kept = orv::frontend::KeptPictureOf(app.m_stCurrentEffects, W, H);
    if (!kept.Whole(W, H)) {
      filter.Format(L"split[whole][part];[part]crop=%d:%d:%d:%d%s,%s%s[cues];[whole][cues]overlay=%d:%d", kept.w, kept.h,
                    kept.x, kept.y, kept.turn.GetString(), subtitles.GetString(), kept.undo.GetString(), kept.x,
                    kept.y);
    }
  }
  filter += orv::frontend::DeliveryFormatFilter(L"libxvid");

  EngineArgList list{L"1.exe", L"-i", job.m_strSourcePath, L"-strict", L"2", L"-vf", filter};
  // One encoder pair for every source (a webm source included): the
  // transport stream cannot carry VP9 or a copied Vorbis track.
  for (const wchar_t* e : {L"-c:v", L"libxvid", L"-b:v"}) list.push_back(e);
  list.push_back(KbpsText(app.m_llVideoBitrate));
  for (const wchar_t* e : {L"-q:v", L"1", L"-q:a", L"1", L"-y"}) list.push_back(e);
  list.push_back(output);
  AdoptOutput(output);
  return list;
}

EngineArgList CBrannochFrontEnd::BuildAudioArgv(FileOutputSet job) {
  CBrannochApp& app = App();
  const CString output = EditOutput(L"au");
  if (output.IsEmpty()) return {};
  EngineArgList list{L"1.exe",   L"-i",  job.m_strSourcePath, L"-i", app.m_strAudioSecondInput, L"-c:v",
                     L"libxvid", L"-b:v"};
  list.push_back(KbpsText(app.m_llVideoBitrate));
  for (const wchar_t* e : {L"-qscale:v", L"1", L"-ac", L"2", L"-map"}) list.push_back(e);
  // A source without picture keeps the list's shape: its video map may
  // match nothing.
  list.push_back(job.m_nVideoStream == -1 ? L"0:v:0?" : L"0:v:0");
  for (const wchar_t* e : {L"-map", L"1:a:0", L"-filter:a"}) list.push_back(e);
  list.push_back(L"volume=" + AudioVolumeText(app.m_nAudioVolume));
  if (app.m_nAudioFileDuration > app.m_nDuration) list.push_back(L"-shortest");
  // Also without a picture: the list keeps its shape.
  orv::frontend::AppendDeliveryPixelFormat(list, L"libxvid");
  for (const wchar_t* e : {L"-strict", L"-2", L"-y"}) list.push_back(e);
  list.push_back(output);
  AdoptOutput(output);
  return list;
}
