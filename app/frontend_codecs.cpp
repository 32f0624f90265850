/*
 * Turns a job's codec, container, sample rate and size choices into ones the FFmpeg encoders and
 * muxers accept, and holds the caption tables of the output-format dialog. EncoderForJob resolves
 * a codec field to an encoder, falling back on the default of the container that MuxerForJob
 * finds. FitJobToEncoders builds on both and rewrites the job record in place, in an order that
 * matters: rate and size, then container, then codecs, then the container's own rate limits. The
 * settings functions share state through the application object: StoredModeOf reads back what the
 * two Store functions write. The catalogue functions hand out views of constant tables.
 */
#include "app/frontend_codecs.h"

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "app/BrannochApp.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace orv::frontend {

const AVCodec* EncoderNamed(const CString& name) {
  // Held in a named string so that the pointer from c_str() stays valid for both lookups.
  const std::string utf8 = name.ToUtf8();
  // The exact encoder name goes first: "libx264" gives that very encoder, not whichever one is the
  // default for its codec.
  if (const AVCodec* c = avcodec_find_encoder_by_name(utf8.c_str())) return c;
  // A codec name ("h264") stands for its default encoder, as the engine reads it.
  if (const AVCodecDescriptor* d = avcodec_descriptor_get_by_name(utf8.c_str())) return avcodec_find_encoder(d->id);
  return nullptr;
}

namespace {

bool IsAuto(const CString& s) { return s == L"Auto"; }

// A log2 value of 1 means chroma halved in that direction, so both must be 1 for 4:2:0. NV12
// passes as well as the planar form; a 10-bit format fails on the depth, and 4:2:2 fails on the
// chroma height.
bool Is8Bit420(AVPixelFormat format) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
  return d && d->nb_components == 3 && d->log2_chroma_w == 1 && d->log2_chroma_h == 1 && d->comp[0].depth == 8 &&
         !(d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_ALPHA | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL));
}

// An explicit format field wins over the output path, whose extension decides only for "Auto" or
// an empty field. Null when no muxer matches.
const AVOutputFormat* MuxerForJob(const FileOutputSet& job) {
  if (!IsAuto(job.m_strFormat) && !job.m_strFormat.IsEmpty())
    return av_guess_format(job.m_strFormat.ToUtf8().c_str(), nullptr, nullptr);
  return av_guess_format(nullptr, job.m_strOutputPath.ToUtf8().c_str(), nullptr);
}

bool OneOfIds(AVCodecID id, std::initializer_list<AVCodecID> ids) {
  for (AVCodecID i : ids)
    if (i == id) return true;
  return false;
}

// 0 only when the muxer is known not to carry the codec. The SWF and MPEG-PS
// muxers name no codec lists but refuse any other codec when they start.
bool Refuses(const AVOutputFormat* muxer, const AVCodec* codec) {
  // An unknown muxer or a null encoder counts as accepted. A stream copy, for which EncoderForJob
  // returns null, therefore never triggers a change of container or codec.
  if (!muxer || !codec) return false;
  const std::string name = muxer->name;
  if (name == "swf") return !OneOfIds(codec->id, {AV_CODEC_ID_FLV1, AV_CODEC_ID_MJPEG, AV_CODEC_ID_MP3});
  if (name == "vob" || name == "mpeg" || name == "dvd")
    return !OneOfIds(codec->id, {AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MPEG4, AV_CODEC_ID_H264,
                                 AV_CODEC_ID_MP1, AV_CODEC_ID_MP2, AV_CODEC_ID_MP3, AV_CODEC_ID_AC3, AV_CODEC_ID_DTS,
                                 AV_CODEC_ID_PCM_DVD, AV_CODEC_ID_PCM_S16BE});
  // The query gives a negative value when the muxer has no information; only a plain 0 is taken as
  // a refusal.
  return avformat_query_codec(muxer, codec->id, FF_COMPLIANCE_NORMAL) == 0;
}

bool IsIsoFamily(const AVOutputFormat* muxer) {
  if (!muxer) return false;
  const std::string name = muxer->name;
  return name == "mp4" || name == "f4v" || name == "ipod" || name == "3gp" || name == "3g2" || name == "mov";
}

// Kept in ascending order: NearestH263Size takes the last entry that fits, and falls back on the
// first.
constexpr int kH263Sizes[][2] = {{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};

}  // namespace

void StoreChoiceForAllFiles(CBrannochApp& app) {
  // Emptying the list first keeps it to a single entry, so index 0, which StoredModeOf reads, is
  // the latest choice.
  app.m_arrGlobalSettings.RemoveAll();
  app.m_arrGlobalSettings.Add(app.m_stOutputSettings);
  app.m_arrFileSettings.RemoveAll();
}

void StoreChoiceForFile(CBrannochApp& app, const CString& key) {
  // The key must be in the record before it is copied into the list: StoredModeOf and the search
  // below match on m_strFileName.
  app.m_stOutputSettings.m_strFileName = key;
  app.m_stOutputSettings.m_strFileName2 = key;
  // The loop ends at the first match, so the index is not used again after RemoveAt has shifted
  // the entries. Replacing before adding leaves one entry per key.
  for (INT_PTR i = 0; i < app.m_arrFileSettings.GetSize(); ++i) {
    if (app.m_arrFileSettings[i].m_strFileName == key) {
      app.m_arrFileSettings.RemoveAt(i);
      break;
    }
  }
  app.m_arrFileSettings.Add(app.m_stOutputSettings);
}

// The global entry supplies the starting mode and tab. In per-file mode the entry whose name
// equals m_strSettingsFileKey decides; with no match, the last entry's mode is returned with tab
// 1. For stored modes 1 and 3 and a key that matches neither, the result is mode 3, tab 1. An
// empty per-file list leaves the global values standing.
int StoredModeOf(CBrannochApp& app, int* tab) {
  int mode = 0;
  *tab = 0;
  if (app.m_arrGlobalSettings.GetSize() > 0) {
    mode = app.m_arrGlobalSettings[0].m_nMode;
    *tab = app.m_arrGlobalSettings[0].m_nPresetTab;
  }
  if (app.m_bFileSettingsMode == 1) {
    for (INT_PTR i = 0; i < app.m_arrFileSettings.GetSize(); ++i) {
      const AdvancedSet& entry = app.m_arrFileSettings[i];
      // Overwrites the edited record even for an entry that does not match, so after the loop it
      // holds the matching entry or else the last one.
      app.m_stOutputSettings = entry;
      if (entry.m_strFileName == app.m_strSettingsFileKey) {
        *tab = entry.m_nPresetTab;
        return entry.m_nMode;
      }
      mode = entry.m_nMode;
      *tab = 1;
    }
  } else if (app.m_arrGlobalSettings.GetSize() == 0) {
    // Reached only outside per-file mode with no global entry stored.
    mode = 2;
    *tab = 1;
  }
  return mode;
}

// The result for "Auto" depends on the job's container, so it can change once m_strFormat or the
// output path does. FitJobToEncoders therefore fetches its encoders before it touches the
// container.
const AVCodec* EncoderForJob(const FileOutputSet& job, AVMediaType type) {
  const CString& codec = type == AVMEDIA_TYPE_VIDEO ? job.m_strVideoCodec : job.m_strAudioCodec;
  if (codec == L"copy") return nullptr;
  // An empty codec field is treated like "Auto" and goes on to the container's default.
  if (!IsAuto(codec) && !codec.IsEmpty()) return EncoderNamed(codec);
  const AVOutputFormat* muxer = MuxerForJob(job);
  if (!muxer) return nullptr;
  const AVCodecID id = type == AVMEDIA_TYPE_VIDEO ? muxer->video_codec : muxer->audio_codec;
  // A container without a default for this kind of stream gives null, as does a codec for which
  // the library holds no encoder.
  return id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_encoder(id);
}

CString DeliveryPixelFormat(const AVCodec* encoder) {
  if (!encoder || encoder->type != AVMEDIA_TYPE_VIDEO) return CString();
  if (!OneOfIds(encoder->id,
                {AV_CODEC_ID_H264, AV_CODEC_ID_HEVC, AV_CODEC_ID_MPEG4, AV_CODEC_ID_H263, AV_CODEC_ID_H263P,
                 AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_VP8, AV_CODEC_ID_VP9}))
    return CString();
  // An encoder that names no formats takes the planar one.
  const AVPixelFormat* formats = encoder->pix_fmts;
  // A null list means the encoder does not declare its formats; it does not mean that it takes
  // none.
  if (!formats) return L"yuv420p";
  for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f)
    if (*f == AV_PIX_FMT_YUV420P) return L"yuv420p";
  // The second pass runs only when yuv420p is nowhere in the list, so an encoder's own order
  // cannot put another form ahead of it. An encoder offering nv12 but not yuv420p gets "nv12".
  for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f)
    if (Is8Bit420(*f)) return CString::FromUtf8(av_get_pix_fmt_name(*f));
  // No 8-bit 4:2:0 form is on offer: the empty result makes the callers add nothing, and the
  // encoder keeps its own choice.
  return CString();
}

void AppendDeliveryPixelFormat(std::vector<CString>& list, const AVCodec* encoder) {
  const CString format = DeliveryPixelFormat(encoder);
  // The option and its value go in together or not at all; a lone "-pix_fmt" would swallow the
  // next argument as its value.
  if (format.IsEmpty()) return;
  list.emplace_back(L"-pix_fmt");
  list.push_back(format);
}

void AppendDeliveryPixelFormat(std::vector<CString>& list, const CString& encoderName) {
  AppendDeliveryPixelFormat(list, EncoderNamed(encoderName));
}

// The leading comma joins the text to a filter already in the graph, so it is meant to follow one,
// not to open a graph.
CString DeliveryFormatFilter(const CString& encoderName) {
  const CString format = DeliveryPixelFormat(EncoderNamed(encoderName));
  return format.IsEmpty() ? CString() : L",format=" + format;
}

bool IsH263Size(int width, int height) {
  for (const auto& s : kH263Sizes)
    if (s[0] == width && s[1] == height) return true;
  return false;
}

// Both sides must fit, and later entries overwrite earlier ones, so the largest fitting size wins.
// 720x576 gives 704x576; 640x360 gives 352x288, as 704 is too wide; 100x100 fits none and keeps
// the starting 128x96.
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

namespace {

// Containers that take only some sample rates, whatever the encoder takes:
// SWF and FLV carry MP3 and PCM at the Flash rates only (FLV's AAC and
// Speex say their own rate).
void FitSampleRateToMuxer(FileOutputSet& job, const AVOutputFormat* muxer) {
  // No audio stream or no rate chosen: nothing to fit.
  if (!muxer || job.m_nAudioStream == -1 || job.m_nSampleRate <= 0) return;
  static const int kFlash[] = {44100, 22050, 11025};
  const std::string name = muxer->name;
  if (name != "swf" && name != "flv") return;
  const AVCodec* audio = EncoderForJob(job, AVMEDIA_TYPE_AUDIO);
  // This exemption depends on the job's audio codec, so the function has to run after that codec
  // is settled.
  if (name == "flv" && audio && (audio->id == AV_CODEC_ID_AAC || audio->id == AV_CODEC_ID_SPEEX)) return;
  // The rates run downwards and the comparison is strict, so a tie stays with the higher one.
  // 48000 becomes 44100; 32000 becomes 22050 (9950 away against 12100); 33075, midway between the
  // two, becomes 44100.
  int best = kFlash[0];
  for (int r : kFlash) {
    if (r == job.m_nSampleRate) return;
    if (std::abs(r - job.m_nSampleRate) < std::abs(best - job.m_nSampleRate)) best = r;
  }
  job.m_nSampleRate = best;
}

}  // namespace

void FitJobToEncoders(FileOutputSet& job) {
  // A rate of 0 or less is no fixed choice and stays as it is; BuildPlainArgv writes no "-ar" for
  // 0.
  if (job.m_nAudioStream != -1 && job.m_nSampleRate > 0) {
    const AVCodec* audio = EncoderForJob(job, AVMEDIA_TYPE_AUDIO);
    // A null rate list means the encoder declares no limits, so the wanted rate stands.
    if (audio && audio->supported_samplerates) {
      int best = 0;
      bool exact = false;
      // The library ends this list with a 0 entry.
      for (const int* r = audio->supported_samplerates; *r; ++r) {
        if (*r == job.m_nSampleRate) exact = true;
        const int d = std::abs(*r - job.m_nSampleRate);
        const int bestD = std::abs(best - job.m_nSampleRate);
        // The first rate is taken unconditionally, since best starts at 0. With 48000 and 44100 on
        // offer and 46050 wanted, both are 1950 away and 48000 wins, whatever the list's order.
        if (best == 0 || d < bestD || (d == bestD && *r > best)) best = *r;
      }
      if (!exact && best > 0) job.m_nSampleRate = best;
    }
  }
  if (job.m_nVideoStream != -1) {
    // 4:2:0 encoders (libx264 among them) refuse odd sizes: one pixel less.
    if (job.m_nWidth > 2 && (job.m_nWidth & 1)) --job.m_nWidth;
    // The lower bound keeps a size of 1 from becoming 0, while 1081 becomes 1080.
    if (job.m_nHeight > 2 && (job.m_nHeight & 1)) --job.m_nHeight;
    const AVCodec* video = EncoderForJob(job, AVMEDIA_TYPE_VIDEO);
    // Only the codec H.263 itself is held to the fixed sizes; H.263+ has its own codec id and
    // keeps its size.
    if (video && video->id == AV_CODEC_ID_H263 && !IsH263Size(job.m_nWidth, job.m_nHeight))
      NearestH263Size(&job.m_nWidth, &job.m_nHeight);
  }

  const AVOutputFormat* muxer = MuxerForJob(job);
  // Both encoders are fetched while the job still names its first container. The steps below
  // compare these with other containers, even after m_strFormat has changed.
  const AVCodec* video = job.m_nVideoStream != -1 ? EncoderForJob(job, AVMEDIA_TYPE_VIDEO) : nullptr;
  const AVCodec* audio = job.m_nAudioStream != -1 ? EncoderForJob(job, AVMEDIA_TYPE_AUDIO) : nullptr;
  // One refused stream is enough to look for another container, but the replacement has to accept
  // both. If neither candidate does, the format stays and the codec replacement further down takes
  // over.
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
  // Any other container keeps its own kind: a codec it cannot carry gives
  // way to the container's own encoder for that stream.
  muxer = MuxerForJob(job);
  // Captures the muxer looked up just above, after a possible change of container. A null result
  // leaves the codec field as it was.
  const auto own = [muxer](AVMediaType type) -> const AVCodec* {
    if (!muxer) return nullptr;
    const AVCodecID id = type == AVMEDIA_TYPE_VIDEO ? muxer->video_codec : muxer->audio_codec;
    return id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_encoder(id);
  };
  // "Auto" is passed over because it already resolves to the container's own default.
  if (video && !IsAuto(job.m_strVideoCodec) && Refuses(muxer, video))
    if (const AVCodec* c = own(AVMEDIA_TYPE_VIDEO)) job.m_strVideoCodec = CString::FromUtf8(c->name);
  if (audio && !IsAuto(job.m_strAudioCodec) && Refuses(muxer, audio))
    if (const AVCodec* c = own(AVMEDIA_TYPE_AUDIO)) job.m_strAudioCodec = CString::FromUtf8(c->name);
  // Comes last because it reads the final container and, through EncoderForJob, the final audio
  // codec.
  FitSampleRateToMuxer(job, muxer);
}

void ListFormatsAndCodecs(CBrannochApp& app) {
  // Cleared first, so that a repeated call does not list every name twice.
  for (auto* list : {&app.m_arrInputFormats, &app.m_arrOutputFormats, &app.m_arrVideoCodecs, &app.m_arrAudioCodecs})
    list->RemoveAll();
  // The iterators keep their position in this pointer; it has to be null again before each new
  // walk.
  void* at = nullptr;
  while (const AVInputFormat* f = av_demuxer_iterate(&at)) app.m_arrInputFormats.Add(CString::FromUtf8(f->name));
  at = nullptr;
  while (const AVOutputFormat* f = av_muxer_iterate(&at)) app.m_arrOutputFormats.Add(CString::FromUtf8(f->name));
  at = nullptr;
  // This walk covers encoders and decoders alike; codecs of other types, such as subtitles, go
  // into neither list.
  while (const AVCodec* c = av_codec_iterate(&at)) {
    if (c->type == AVMEDIA_TYPE_VIDEO) app.m_arrVideoCodecs.Add(CString::FromUtf8(c->name));
    if (c->type == AVMEDIA_TYPE_AUDIO) app.m_arrAudioCodecs.Add(CString::FromUtf8(c->name));
  }
}

}  // namespace orv::frontend

namespace orv::catalogue {

namespace {

// These tables have static storage and the accessors return spans over them, so a caller may keep
// a span without owning anything.
constexpr const wchar_t* kBrands[] = {L"Apple", L"Samsung", L"Sony"};
constexpr const wchar_t* kApple[] = {L"iPhone X", L"iPhone 8", L"iPhone 7", L"iPhone 6", L"iPhone 5S", L"iPhone 5"};
constexpr const wchar_t* kSamsung[] = {L"Galaxy S",  L"Galaxy S2", L"Galaxy S3", L"Galaxy S4",
                                       L"Galaxy S5", L"Galaxy S6", L"Galaxy S8", L"Galaxy Nexus"};
constexpr const wchar_t* kSony[] = {L"Xperia X10", L"Xperia X8", L"Vivaz", L"Sony Walkman"};
constexpr const wchar_t* kVideoFormats[] = {L"MOV", L"FLV", L"WMV", L"MP4", L"MKV",  L"M4V",
                                            L"AVI", L"F4V", L"SWF", L"ASF", L"VOB", L"webm"};
constexpr const wchar_t* kMobileFormats[] = {L"MOV", L"MP4"};
constexpr const wchar_t* kAudioFormats[] = {L"MP3", L"AAC", L"WMA", L"WAV",  L"M4A", L"M4B",
                                            L"M4R", L"MKA", L"AC3", L"AIFF", L"OGG", L"FLAC"};
constexpr const wchar_t* kResolutions[] = {L"Same as source", L"640x360",  L"1024x768",
                                           L"1280x720",       L"1360x768", L"1920x1080"};
constexpr const wchar_t* kQualities[] = {L"Same as source", L"HD", L"FULL HD", L"HD READY", L"SD"};
constexpr const wchar_t* kFrameRates[] = {L"Auto", L"23", L"25", L"29", L"30", L"35", L"50"};
constexpr const wchar_t* kBitrates[] = {L"Auto", L"96 Kbps", L"128 Kbps", L"256 Kbps", L"320 Kbps", L"512 Kbps"};
// Runs parallel to kBitrates, index by index: a caption added to one needs its number at the same
// place in the other.
constexpr int kBitrateKbps[] = {-1, 96, 128, 256, 320, 512};
constexpr const wchar_t* kSampleRates[] = {L"Auto", L"22050 Hz", L"32000 Hz", L"44100 Hz", L"48000 Hz"};
constexpr const wchar_t* kChannels[] = {L"Auto", L"1", L"2"};

// Codec items of the video formats.
constexpr const wchar_t* kVMp4[] = {L"Auto", L"MPEG-4", L"H264"};
constexpr const wchar_t* kVAvi[] = {L"Auto", L"xvid", L"H264", L"divx", L"MJPEG"};
constexpr const wchar_t* kVMov[] = {L"Auto", L"xvid", L"H264"};
constexpr const wchar_t* kVMkv[] = {L"Auto", L"xvid", L"H264", L"HEVC"};
constexpr const wchar_t* kVWmv[] = {L"Auto", L"WMV1", L"WMV2"};
constexpr const wchar_t* kVFlv[] = {L"Auto", L"H264", L"FLV"};
constexpr const wchar_t* kVH264[] = {L"Auto", L"H264"};
constexpr const wchar_t* kVSwf[] = {L"Auto", L"FLV"};
constexpr const wchar_t* kVAsf[] = {L"Auto", L"msmpeg4"};
constexpr const wchar_t* kVM4v[] = {L"Auto", L"H264", L"xvid"};
constexpr const wchar_t* kVVob[] = {L"Auto", L"MPEG-2"};
constexpr const wchar_t* kVWebm[] = {L"Auto", L"libvpx-vp9"};

constexpr const wchar_t* kAAacAc3[] = {L"Auto", L"aac", L"ac3"};
constexpr const wchar_t* kAMp3Pcm[] = {L"Auto", L"mp3", L"pcm"};
// The same choices as kAMp3Pcm in capitals, for an AVI format already stored when the dialog
// opens.
constexpr const wchar_t* kAMp3PcmOpening[] = {L"Auto", L"MP3", L"PCM"};
constexpr const wchar_t* kAAac[] = {L"Auto", L"aac"};
constexpr const wchar_t* kAMkv[] = {L"Auto", L"aac", L"ac3", L"mp3"};
constexpr const wchar_t* kAWma[] = {L"Auto", L"wmav1", L"wmav2"};
constexpr const wchar_t* kAMp3[] = {L"Auto", L"mp3"};
constexpr const wchar_t* kAAc3Aac[] = {L"Auto", L"ac3", L"aac"};
constexpr const wchar_t* kAVorbis[] = {L"Auto", L"libvorbis"};
constexpr const wchar_t* kAPcm[] = {L"Auto", L"pcm"};
constexpr const wchar_t* kAAc3[] = {L"Auto", L"ac3"};
constexpr const wchar_t* kAAiff[] = {L"Auto", L"pcm_s24be"};
constexpr const wchar_t* kAFlac[] = {L"Auto", L"flac"};

// Each row's pick caption is also one of its video items, so the two have to be changed together.
// The AVI row alone has a different audio list for opening. A null second field means that only
// the exact caption matches.
const VideoFormatCodecs kVideoCodecs[] = {
    {L"MP4", L"mp4", L"MPEG-4", kVMp4, kAAacAc3, kAAacAc3},
    {L"AVI", L"avi", L"xvid", kVAvi, kAMp3Pcm, kAMp3PcmOpening},
    {L"MOV", L"mov", L"H264", kVMov, kAAac, kAAac},
    {L"MKV", L"mkv", L"H264", kVMkv, kAMkv, kAMkv},
    {L"WMV", L"wmv", L"WMV1", kVWmv, kAWma, kAWma},
    {L"FLV", L"flv", L"FLV", kVFlv, kAMp3, kAMp3},
    {L"F4V", L"f4v", L"H264", kVH264, kAAac, kAAac},
    {L"SWF", L"swf", L"FLV", kVSwf, kAMp3, kAMp3},
    {L"ASF", L"asf", L"msmpeg4", kVAsf, kAWma, kAWma},
    {L"M4V", L"m4v", L"H264", kVM4v, kAAac, kAAac},
    {L"VOB", nullptr, L"MPEG-2", kVVob, kAAc3Aac, kAAc3Aac},
    {L"webm", nullptr, L"libvpx-vp9", kVWebm, kAVorbis, kAVorbis},
};

// Has a row for each entry of kAudioFormats; a format added there without one here would get an
// empty codec list.
const struct {
  const wchar_t* format;
  Items items;
} kAudioCodecs[] = {
    {L"MP3", kAMp3},  {L"AAC", kAAac}, {L"M4A", kAAac},  {L"M4B", kAAac},   {L"M4R", kAAac},   {L"MKA", kAAac},
    {L"WMA", kAWma},  {L"WAV", kAPcm}, {L"AC3", kAAc3},  {L"AIFF", kAAiff}, {L"OGG", kAVorbis}, {L"FLAC", kAFlac},
};

}  // namespace

Items Brands() { return kBrands; }
Items ModelsOf(const CString& brand) {
  if (brand == L"Apple") return kApple;
  if (brand == L"Samsung") return kSamsung;
  if (brand == L"Sony") return kSony;
  return {};
}
Items VideoFormats() { return kVideoFormats; }
Items MobileFormats() { return kMobileFormats; }
Items AudioFormats() { return kAudioFormats; }
Items Resolutions() { return kResolutions; }
Items Qualities() { return kQualities; }
Items FrameRates() { return kFrameRates; }
Items Bitrates() { return kBitrates; }
Items SampleRates() { return kSampleRates; }
Items Channels() { return kChannels; }

// The null test comes before the second comparison because the VOB and webm rows have no twin:
// "mp4" finds the MP4 row, while "vob" finds none. The pointer refers to a constant table and is
// not to be freed.
const VideoFormatCodecs* CodecsOfVideoFormat(const CString& format) {
  for (const VideoFormatCodecs& row : kVideoCodecs)
    if (format == row.format || (row.alsoMatched && format == row.alsoMatched)) return &row;
  return nullptr;
}

// Matches the listed spelling only: "MP3" finds its items, "mp3" gets an empty span although
// IsAudioFormat accepts it.
Items CodecsOfAudioFormat(const CString& format) {
  for (const auto& row : kAudioCodecs)
    if (format == row.format) return row.items;
  return {};
}

bool IsAudioFormat(const CString& format) {
  for (const wchar_t* f : kAudioFormats) {
    // MakeLower changes the string in place, hence the copy. Mixed case such as "Mp3" matches
    // neither form.
    CString lower(f);
    lower.MakeLower();
    if (format == f || format == lower) return true;
  }
  return false;
}

int BitrateKbps(const CString& caption) {
  // Starts past "Auto", which falls through to the same -1 as an unknown text. "256 Kbps" is found
  // at index 3 and gives 256.
  for (std::size_t i = 1; i < std::size(kBitrates); ++i)
    if (caption == kBitrates[i]) return kBitrateKbps[i];
  return -1;
}

}  // namespace orv::catalogue
