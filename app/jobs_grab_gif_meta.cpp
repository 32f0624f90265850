// Single-frame grab, GIF and metadata forms of CBrannochFrontEnd::BuildJobArgv.
#include "app/jobs_grab_gif_meta.h"

#include <cwchar>

#include "app/BrannochApp.h"
#include "app/frontend_codecs.h"
#include "app/jobs_common.h"
#include "platform/sys/fileapi.h"

extern "C" {
#include <libavformat/avformat.h>
}

using namespace orv::jobs;

namespace {

// The leading digits of a text, as the windows' integer values are read.
int LeadingInt(const CString& text) { return static_cast<int>(std::wcstol(text.GetString(), nullptr, 10)); }

}  // namespace

EngineArgList orv::jobs::FrameGrabArgv(const CString& source, const CString& folder, int index, int second) {
  // Without a frame folder the frame would land in the root or the current
  // folder.
  if (folder.IsEmpty()) return {};
  CString scale;
  scale.Format(L"scale=%d:%d", 64, 36);
  scale += L":flags=lanczos";
  return {L"1.exe",
          L"-ss",
          IntText(second),
          L"-i",
          source,
          L"-vframes",
          L"1",
          L"-vf",
          scale,
          L"-an",
          L"-preset",
          L"ultrafast",
          // One picture under its name as it is: without it the image
          // muxer reads '%' in the name (the strip folder is named after
          // the user's file) as a frame number pattern.
          L"-update",
          L"1",
          L"-y",
          JoinPath(folder, IntText(index) + L".jpeg")};
}

EngineArgList CBrannochFrontEnd::BuildFrameGrabArgv(FileOutputSet job) {
  CBrannochApp& app = App();
  return FrameGrabArgv(job.m_strSourcePath, app.m_strGifFps, app.m_nGrabIndex, app.m_nGrabTime);
}

EngineArgList CBrannochFrontEnd::BuildGifArgv(FileOutputSet job) {
  CBrannochApp& app = App();
  CString input;
  int width = 0;
  if (app.m_bGifFromVideo == 0) {
    app.m_nImageWidth = LeadingInt(app.m_strGifWidth);
    app.m_nImageHeight = LeadingInt(app.m_strGifHeight);
    input = app.m_strGifImagesInput;
    width = app.m_nImageWidth;
  } else {
    const CString folder = CopyFolder();
    if (folder.IsEmpty()) return {};
    app.m_strGifVideoCopy = JoinPath(folder, L"Gif." + ExtensionOf(app.m_strPreviewFile));
    // A copy left by an earlier run must not stand in for this source: the
    // copy is made anew, and a failed copy leaves no file to be used.
    if (!CopyFileW(app.m_strPreviewFile, app.m_strGifVideoCopy, FALSE)) DeleteFileW(app.m_strGifVideoCopy);
    input = app.m_strGifVideoCopy;
    width = LeadingInt(app.m_strGifWidth);
  }
  // The width enters the filter graph as a number, never as the field's text.
  // Ordered dithering: the scaler keeps its error diffusion's carry from one
  // frame to the next, which drew a line of the frame before along the top.
  return {L"1.exe",
          L"-v",
          L"warning",
          L"-ss",
          app.m_strGifStart,
          L"-t",
          app.m_strGifLength,
          L"-i",
          input,
          L"-vf",
          L"scale=" + IntText(width) + L":-1:sws_dither=bayer",
          L"-loop",
          app.m_strGifLoop,
          L"-y",
          job.m_strOutputPath};
}

EngineArgList CBrannochFrontEnd::BuildMetadataArgv(FileOutputSet job) {
  CBrannochApp& app = App();
  EngineArgList list{L"1.exe", L"-i", app.m_strMetaFile, L"-f", L"mp4"};
  struct Tag {
    const CString& text;
    const wchar_t* key;
    bool keepEmpty;
  };
  const Tag tags[] = {
      {app.m_strMetaTitle, L"title=", false},      {app.m_strMetaGenre, L"genre=", false},
      {app.m_strMetaActor, L"Artist=", false},     {app.m_strMetaYear, L"date=", false},
      {app.m_strMetaComments, L"comment=", false}, {app.m_strMetaCopyright, L"copyright=", true},
  };
  // Each tag is one argument: the user's text can never become an option.
  for (const Tag& tag : tags) {
    if (tag.text == L"Default" || (tag.text.IsEmpty() && !tag.keepEmpty)) continue;
    list.push_back(L"-metadata");
    list.push_back(tag.key + tag.text);
  }
  for (const wchar_t* tail : {L"-preset", L"ultrafast"}) list.push_back(tail);
  // The tagged copy is encoded anew with the MP4 muxer's own encoder.
  const AVOutputFormat* mp4 = av_guess_format("mp4", nullptr, nullptr);
  if (mp4) orv::frontend::AppendDeliveryPixelFormat(list, avcodec_find_encoder(mp4->video_codec));
  list.push_back(L"-y");
  list.push_back(job.m_strOutputPath);
  return list;
}
