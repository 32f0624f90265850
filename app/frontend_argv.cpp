// Engine argument lists: the builder of all queued jobs, the order of the job
// kinds, and the plain conversion form.
#include <string>

#include "app/BrannochApp.h"
#include "app/frontend.h"
#include "app/frontend_codecs.h"
#include "app/jobs_common.h"
#include "platform/sys/fileapi.h"
#include "platform/sys/paths.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

bool InAudioExtensionList(const CString& ext) {
  static const wchar_t* const kAudio[] = {L"MP3",  L"mp3",  L"AAC", L"aac", L"WMA",  L"wma",  L"WAV", L"wav", L"M4A",
                                          L"m4a",  L"M4B",  L"m4b", L"M4R", L"m4r",  L"MKA",  L"mka", L"AC3", L"ac3",
                                          L"AIFF", L"aiff", L"OGG", L"ogg", L"FLAC", L"flac", L"AU",  L"au"};
  for (const wchar_t* a : kAudio)
    if (ext == a) return true;
  return false;
}

CString Number(const wchar_t* format, int value) {
  CString text;
  text.Format(format, value);
  return text;
}

}  // namespace

int CBrannochFrontEnd::BuildAllCommandLines() {
  CBrannochApp& app = App();
  app.m_arrTrimOutputs.RemoveAll();
  // An output the user sees never replaces a file that exists (a listed
  // source among them) nor an earlier output of the same batch: it takes
  // the next number. A merge's parts are working files.
  const JobForm form = JobFormFromFlags();
  const bool userFile = form == JobForm::Plain || form == JobForm::Gif || form == JobForm::Metadata ||
                        (form == JobForm::Merge && app.m_bMergePerFile != 1);
  auto taken = [&app](const CString& path) {
    for (const EngineArgList& earlier : app.m_vecJobs)
      if (!earlier.empty() && earlier.back() == path) return true;
    return false;
  };
  m_vecBuiltFrom.clear();
  for (int i = 0; i < static_cast<int>(m_vecJobSettings.size()); ++i) {
    EngineArgList list = BuildJobArgv(i);
    if (list.size() < 2) continue;
    if (userFile) list.back() = orv::jobs::FreeOutputName(list.back(), taken);
    app.m_vecJobs.push_back(std::move(list));
    m_vecBuiltFrom.push_back(static_cast<std::size_t>(i));
  }
  return static_cast<int>(m_vecJobSettings.size());
}

JobForm JobFormFromFlags() {
  const CBrannochApp& app = App();
  if (app.m_bFrameGrabJob == 1) return JobForm::FrameGrab;
  if (app.m_bGifJob == 1) return JobForm::Gif;
  if (app.m_bMetadataJob == 1) return JobForm::Metadata;
  if (app.m_bOverlayJob == 1) return JobForm::Overlay;
  if (app.m_bSubtitleJob == 1) return JobForm::Subtitle;
  if (app.m_bTrimSaveJob == 1) return JobForm::Trim;
  if (app.m_bAudioApplyJob == 1) return JobForm::Audio;
  if (app.m_bMergeJob != 0) return JobForm::Merge;
  return JobForm::Plain;
}

EngineArgList CBrannochFrontEnd::BuildJobArgv(int index) {
  // The builder reads a copy: a new output name reaches the list only.
  const FileOutputSet job = m_vecJobSettings.at(static_cast<std::size_t>(index));
  switch (JobFormFromFlags()) {
    case JobForm::FrameGrab:
      return BuildFrameGrabArgv(job);
    case JobForm::Gif:
      return BuildGifArgv(job);
    case JobForm::Metadata:
      return BuildMetadataArgv(job);
    case JobForm::Overlay:
      return BuildOverlayArgv(job);
    case JobForm::Subtitle:
      return BuildSubtitleArgv(job);
    case JobForm::Trim:
      return BuildTrimArgv(job);
    case JobForm::Audio:
      return BuildAudioArgv(job);
    case JobForm::Merge:
      return BuildMergeArgv(job);
    case JobForm::Plain:
      break;
  }
  return BuildPlainArgv(job);
}

namespace {

// The listed file an editor's working file stands in for; the file itself otherwise.
CString ListedSourceOf(const CString& input) {
  CBrannochApp& app = App();
  for (INT_PTR i = 0; i < app.m_arrEditedFiles.GetSize(); ++i)
    if (app.m_arrEditedFiles[i].m_strEditedPath == input) return app.m_arrEditedFiles[i].m_strSourcePath;
  return input;
}

// An image watermark's pre-pass stands in for the file at run time.
bool HasPicturePrepass(const CString& source) {
  CBrannochApp& app = App();
  for (INT_PTR i = 0; i < app.m_arrWatermarkFiles.GetSize(); ++i)
    if (app.m_arrWatermarkFiles[i].m_strSourcePath == source && !app.m_arrWatermarkFiles[i].m_strImagePath.IsEmpty())
      return true;
  return false;
}

// The editor's working files (subtitles, sound, overlays, a picture mark)
// cannot carry a colour description: the output is given the listed file's,
// which none of those passes changes. A colour mixer has written BT.601.
void AppendSourceColours(EngineArgList& list, const CString& input, bool mixed) {
  const CString source = ListedSourceOf(input);
  if (source == input && !HasPicturePrepass(source)) return;  // the engine keeps the pictures' own
  const orv::jobs::StreamKinds kinds = orv::jobs::ProbeStreamKinds(source);
  if (!kinds.video) return;
  auto add = [&list](const wchar_t* option, const char* name) {
    if (!name) return;
    list.emplace_back(option);
    list.push_back(CString::FromUtf8(name));
  };
  if (kinds.primaries != AVCOL_PRI_UNSPECIFIED)
    add(L"-color_primaries", av_color_primaries_name(static_cast<AVColorPrimaries>(kinds.primaries)));
  if (kinds.transfer != AVCOL_TRC_UNSPECIFIED)
    add(L"-color_trc", av_color_transfer_name(static_cast<AVColorTransferCharacteristic>(kinds.transfer)));
  if (!mixed && kinds.matrix != AVCOL_SPC_UNSPECIFIED)
    add(L"-colorspace", av_color_space_name(static_cast<AVColorSpace>(kinds.matrix)));
  // The working files hold limited range: a full-range source was narrowed.
  if (kinds.range == AVCOL_RANGE_MPEG) add(L"-color_range", av_color_range_name(AVCOL_RANGE_MPEG));
}

}  // namespace

EngineArgList CBrannochFrontEnd::BuildPlainArgv(FileOutputSet job) {
  const CString outExt(orv::platform::extension_of(job.m_strOutputPath.Str()));
  const bool audioOutput = InAudioExtensionList(outExt);
  const int video = audioOutput ? -1 : job.m_nVideoStream;
  const int audio = job.m_nAudioStream;
  const bool hasVideo = video != -1;
  const bool videoCopy = job.m_strVideoCodec == L"copy";

  EngineArgList list;
  list.emplace_back(L"1.exe");
  list.emplace_back(L"-i");
  list.push_back(job.m_strSourcePath);
  // Stream copy takes no filter: the engine refuses the two together.
  if (!(hasVideo && videoCopy)) {
    list.emplace_back(L"-vf");
    list.push_back(BuildEditFilterChain(job));
    // A colour mixer takes the picture through RGB; the way back writes
    // BT.601, which a player would read as BT.709 in an HD picture: say so.
    const bool mixed = list.back().Find(L"colorchannelmixer") >= 0;
    if (mixed) {
      list.emplace_back(L"-colorspace");
      list.emplace_back(L"smpte170m");
    }
    if (hasVideo) AppendSourceColours(list, job.m_strSourcePath, mixed);
  }
  if (job.m_strFormat != L"Auto") {
    list.emplace_back(L"-f");
    list.push_back(job.m_strFormat);
  } else if (!hasVideo && !audioOutput) {
    list.emplace_back(L"-f");
    list.emplace_back(L"mp4");
  }

  if (!hasVideo && audio == -1) return {};
  if (!hasVideo) {
    list.emplace_back(L"-vn");
  } else {
    const AVCodec* encoder = orv::frontend::EncoderForJob(job, AVMEDIA_TYPE_VIDEO);
    if (job.m_strVideoCodec != L"Auto") {
      list.emplace_back(L"-vcodec");
      list.push_back(job.m_strVideoCodec);
    } else if (job.m_strOutputPath.Right(4) == L"webm") {
      list.emplace_back(L"-vcodec");
      list.emplace_back(L"libvpx-vp9");
      encoder = orv::frontend::EncoderNamed(L"libvpx-vp9");
    }
    if (!videoCopy && job.m_nVideoBitrate != 0) {
      list.emplace_back(L"-b:v");
      list.push_back(Number(L"%dk", job.m_nVideoBitrate));
    }
    if (!videoCopy && job.m_dFrameRate != 0) {
      CString rate;
      rate.Format(L"%.3f", job.m_dFrameRate);
      list.emplace_back(L"-r");
      list.push_back(rate);
    }
    if (!videoCopy) orv::frontend::AppendDeliveryPixelFormat(list, encoder);
  }

  if (audio != -1) {
    const bool audioCopy = job.m_strAudioCodec == L"copy";
    if (job.m_strAudioCodec != L"Auto") {
      list.emplace_back(L"-acodec");
      list.push_back(job.m_strAudioCodec);
    }
    if (!audioCopy && job.m_nAudioBitrate != 0) {
      list.emplace_back(L"-b:a");
      list.push_back(Number(L"%dk", job.m_nAudioBitrate));
    }
    if (!audioCopy && job.m_nSampleRate != 0) {
      list.emplace_back(L"-ar");
      list.push_back(Number(L"%d", job.m_nSampleRate));
    }
    if (!audioCopy && job.m_nChannels != 0) {
      list.emplace_back(L"-ac");
      list.push_back(Number(L"%d", job.m_nChannels));
    }
  } else if (audioOutput) {
    return {};
  } else {
    list.emplace_back(L"-an");
  }

  for (const wchar_t* tail : {L"-cpu-used", L"-5", L"-deadline", L"realtime", L"-y"}) list.emplace_back(tail);
  list.push_back(job.m_strOutputPath);
  return list;
}
