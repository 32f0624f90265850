#include "app/frontend_codecs.h"

#include <cstdlib>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace orv::frontend {

namespace {

bool IsAuto(const CString& s) { return s == L"Auto"; }

const AVCodec* EncoderByName(const CString& name) {
  const std::string utf8 = name.ToUtf8();
  if (const AVCodec* c = avcodec_find_encoder_by_name(utf8.c_str())) return c;
  // A codec name ("h264") stands for its default encoder, as the engine reads it.
  if (const AVCodecDescriptor* d = avcodec_descriptor_get_by_name(utf8.c_str())) return avcodec_find_encoder(d->id);
  return nullptr;
}

const AVOutputFormat* MuxerForJob(const FileOutputSet& job) {
  if (!IsAuto(job.m_strFormat) && !job.m_strFormat.IsEmpty())
    return av_guess_format(job.m_strFormat.ToUtf8().c_str(), nullptr, nullptr);
  return av_guess_format(nullptr, job.m_strOutputPath.ToUtf8().c_str(), nullptr);
}

// 0 only when the muxer is known not to carry the codec.
bool Refuses(const AVOutputFormat* muxer, const AVCodec* codec) {
  return muxer && codec && avformat_query_codec(muxer, codec->id, FF_COMPLIANCE_NORMAL) == 0;
}

bool IsIsoFamily(const AVOutputFormat* muxer) {
  if (!muxer) return false;
  const std::string name = muxer->name;
  return name == "mp4" || name == "f4v" || name == "ipod" || name == "3gp" || name == "3g2" || name == "mov";
}

constexpr int kH263Sizes[][2] = {{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};

}  // namespace

const AVCodec* EncoderForJob(const FileOutputSet& job, AVMediaType type) {
  const CString& codec = type == AVMEDIA_TYPE_VIDEO ? job.m_strVideoCodec : job.m_strAudioCodec;
  if (codec == L"copy") return nullptr;
  if (!IsAuto(codec) && !codec.IsEmpty()) return EncoderByName(codec);
  const AVOutputFormat* muxer = MuxerForJob(job);
  if (!muxer) return nullptr;
  const AVCodecID id = type == AVMEDIA_TYPE_VIDEO ? muxer->video_codec : muxer->audio_codec;
  return id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_encoder(id);
}

bool IsH263Size(int width, int height) {
  for (const auto& s : kH263Sizes)
    if (s[0] == width && s[1] == height) return true;
  return false;
}

void NearestH263Size(int* width, int* height) {
  int w = kH263Sizes[0][0];
  int h = kH263Sizes[0][1];
  for (const auto& s : kH263Sizes) {
    if (s[0] <= *width && s[1] <= *height) {
      w = s[0];
      h = s[1];
    }
  }
  *width = w;
  *height = h;
}

void FitJobToEncoders(FileOutputSet& job) {
  if (job.m_nAudioStream != -1 && job.m_nSampleRate > 0) {
    const AVCodec* audio = EncoderForJob(job, AVMEDIA_TYPE_AUDIO);
    if (audio && audio->supported_samplerates) {
      int best = 0;
      bool exact = false;
      for (const int* r = audio->supported_samplerates; *r; ++r) {
        if (*r == job.m_nSampleRate) exact = true;
        const int d = std::abs(*r - job.m_nSampleRate);
        const int bestD = std::abs(best - job.m_nSampleRate);
        if (best == 0 || d < bestD || (d == bestD && *r > best)) best = *r;
      }
      if (!exact && best > 0) job.m_nSampleRate = best;
    }
  }
  if (job.m_nVideoStream != -1) {
    // 4:2:0 encoders (libx264 among them) refuse odd sizes: one pixel less.
    if (job.m_nWidth > 2 && (job.m_nWidth & 1)) --job.m_nWidth;
    if (job.m_nHeight > 2 && (job.m_nHeight & 1)) --job.m_nHeight;
    const AVCodec* video = EncoderForJob(job, AVMEDIA_TYPE_VIDEO);
    if (video && video->id == AV_CODEC_ID_H263 && !IsH263Size(job.m_nWidth, job.m_nHeight))
      NearestH263Size(&job.m_nWidth, &job.m_nHeight);
  }

  const AVOutputFormat* muxer = MuxerForJob(job);
  const AVCodec* video = job.m_nVideoStream != -1 ? EncoderForJob(job, AVMEDIA_TYPE_VIDEO) : nullptr;
  const AVCodec* audio = job.m_nAudioStream != -1 ? EncoderForJob(job, AVMEDIA_TYPE_AUDIO) : nullptr;
  if (IsIsoFamily(muxer) && (Refuses(muxer, video) || Refuses(muxer, audio))) {
    for (const char* other : {"3gp", "mov"}) {
      const AVOutputFormat* candidate = av_guess_format(other, nullptr, nullptr);
      if (candidate && !Refuses(candidate, video) && !Refuses(candidate, audio)) {
        job.m_strFormat = CString::FromUtf8(other);
        // The other container has other defaults: keep the encoders chosen for the first.
        if (video && IsAuto(job.m_strVideoCodec)) job.m_strVideoCodec = CString::FromUtf8(video->name);
        if (audio && IsAuto(job.m_strAudioCodec)) job.m_strAudioCodec = CString::FromUtf8(audio->name);
        break;
      }
    }
  }
}

}  // namespace orv::frontend
