/*
 * Opens media files with the FFmpeg libraries and turns stream, duration and bit rate data into
 * the texts and numbers the windows show. Each probe follows one path: open the input, read the
 * stream information, pick the last video and audio stream, open a decoder on each to prove it can
 * be read, then derive the values. ProbeSession owns what a probe opens and frees it on every
 * early return. CheckFile and EstimateOutputSizeOf return plain results, while the other probes
 * write straight into the application object, so fields set before a failure keep their new
 * values.
 */
#include "app/probe.h"

#include <climits>
#include <string>
#include <vector>

#include "app/BrannochApp.h"
#include "app/frontend.h"
#include "app/frontend_codecs.h"
#include "app/kept_openings.h"
#include "platform/sys/paths.h"
#include "player/upright.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace orv::probe {

// The division is between integers, so 30000/1001 gives 29 and 1/2 gives 0. Because the result is
// whole, callers can compare it exactly with values such as 120 or 90000.
float FrameRateOf(AVRational rate) {
  if (rate.num <= 0 || rate.den <= 0) return 0.0f;
  return static_cast<float>(rate.num / rate.den);
}

// Fractions are dropped: 1999999 gives 1, and anything under a second gives 0. Callers differ on
// 0: the row probe and CheckFile do not accept it, the size estimate does.
int DurationSeconds(int64_t duration) {
  if (duration == AV_NOPTS_VALUE || duration < 0) return -1;
  const int64_t seconds = duration / 1000000;
  return seconds > INT_MAX ? INT_MAX : static_cast<int>(seconds);
}

// 3725 gives 01:02:05. Hours are not wrapped at 24, and from 100 on they take more than two
// digits.
CString TimeText(int seconds) {
  CString text;
  text.Format(L"%02d:%02d:%02d", seconds / 3600, seconds % 3600 / 60, seconds % 60);
  return text;
}

CString ResolutionText(int width, int height) {
  CString text;
  text.Format(L"%d x %d", width, height);
  return text;
}

long long BitrateDivided(int64_t bitsPerSecond, double divisor) {
  return static_cast<long long>(static_cast<double>(bitsPerSecond) / divisor);
}

CString SizeEstimateText(int64_t bitsPerSecond, int seconds) {
  // The bit rate becomes a double before it is multiplied, so a long file cannot overflow an
  // integer. 8000000 bit/s for 60 seconds is 60000000 bytes, shown as 57.22 MB.
  const double bytes = static_cast<double>(bitsPerSecond) * seconds * 0.125;
  const float megabytes = static_cast<float>(bytes / 1024 / 1024);
  CString text;
  if (megabytes < 1024.0f)
    text.Format(L"%.2f MB", static_cast<double>(megabytes));
  else
    text.Format(L"%.2f GB", static_cast<double>(megabytes / 1024.0f));
  return text;
}

// A named quality wins over the resolution: a source of 1000 gives 2000 for HD, 3000 for FULL HD
// and 1500 for HD READY. The size table is used only when the quality is empty or "Same as
// source", and it ignores the source value. A caption that matches nothing returns the source
// unchanged.
long long TargetVideoBitrate(long long source, const CString& quality, const CString& resolution) {
  if (quality == L"HD") return source * 2;
  if (quality == L"FULL HD") return source * 3;
  if (quality == L"HD READY") return source + source / 2;
  if (quality == L"Same as source" || quality.IsEmpty()) {
    static const struct {
      const wchar_t* text;
      long long kbits;
    } kSizes[] = {{L"640x360", 1200},  {L"854x480", 1500},  {L"1024x768", 1800},
                  {L"1280x720", 3000}, {L"1360x768", 3600}, {L"1920x1080", 6000}};
    for (const auto& s : kSizes)
      if (resolution == s.text) return s.kbits;
  }
  return source;
}

}  // namespace orv::probe

namespace {

using orv::probe::DurationSeconds;
using orv::probe::FrameRateOf;

bool IsLosslessAudioFormat(const CString& format) {
  for (const wchar_t* f : {L"WAV", L"FLAC", L"AIFF"})
    if (format.CompareNoCase(f) == 0) return true;
  return false;
}

// The objects of one probe: the opened input and the decoders opened on it,
// all released when the probe returns.
class ProbeSession {
 public:
  ProbeSession() = default;
  ProbeSession(const ProbeSession&) = delete;
  ProbeSession& operator=(const ProbeSession&) = delete;
  // Decoders are freed before the input. A borrowed input is left open for its owner.
  ~ProbeSession() {
    for (AVCodecContext*& c : decoders_) avcodec_free_context(&c);
    if (fmt_ && !borrowed_) avformat_close_input(&fmt_);
  }

  // Probes an input someone else opened and will close.
  void Borrow(AVFormatContext* fmt) {
    fmt_ = fmt;
    borrowed_ = true;
  }

  // When opening fails the library leaves fmt_ null, so the destructor has nothing to close.
  // ReadStreamInfo and the stream accessors read through fmt_ and need a successful Open or a
  // Borrow first.
  bool Open(const CString& path) {
    const std::string utf8 = path.ToUtf8();
    return avformat_open_input(&fmt_, utf8.c_str(), nullptr, nullptr) >= 0;
  }
  // The library decodes a few pictures to learn what it needs of a stream
  // (its pixel format, its delay); their pixels are thrown away, so the
  // loop filter is left out: the same answers for a tenth less.
  bool ReadStreamInfo() {
    // The library expects one dictionary for each stream, in stream order. An input with no
    // streams yet passes null instead of an empty array.
    std::vector<AVDictionary*> options(fmt_->nb_streams, nullptr);
    for (AVDictionary*& o : options) av_dict_set(&o, "skip_loop_filter", "all", 0);
    const bool read = avformat_find_stream_info(fmt_, options.empty() ? nullptr : options.data()) >= 0;
    // The call may replace the dictionaries with the options it did not use; either way they are
    // ours to free, also after a failure.
    for (AVDictionary*& o : options) av_dict_free(&o);
    return read;
  }

  // The opening, handed over; the session no longer closes it.
  AVFormatContext* Release() {
    // A borrowed input is not ours to give, so the result is null and it stays in place. Otherwise
    // fmt_ is cleared, the caller must close the input, and fmt() and the stream accessors can no
    // longer be used.
    AVFormatContext* fmt = borrowed_ ? nullptr : fmt_;
    if (fmt) fmt_ = nullptr;
    return fmt;
  }

  AVFormatContext* fmt() const { return fmt_; }
  int StreamCount() const { return static_cast<int>(fmt_->nb_streams); }
  AVStream* Stream(int i) const { return fmt_->streams[i]; }
  AVMediaType TypeOf(int i) const { return Stream(i)->codecpar->codec_type; }

  enum class Decoder { Opened, NotFound, OpenFailed };

  // A decoder context of its own, filled from the stream's parameters.
  Decoder OpenDecoder(int stream, AVCodecContext** out = nullptr) {
    const AVCodecParameters* par = Stream(stream)->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) return Decoder::NotFound;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) return Decoder::OpenFailed;
    // Stored before the remaining steps, so a context whose opening fails is freed by the
    // destructor too.
    decoders_.push_back(ctx);
    if (avcodec_parameters_to_context(ctx, par) < 0) return Decoder::OpenFailed;
    // Opened to be read, never to decode: frame threads would only be set up
    // and ended again.
    ctx->thread_count = 1;
    if (avcodec_open2(ctx, codec, nullptr) < 0) return Decoder::OpenFailed;
    // Set only on success. The context still belongs to the session and dies with it, so callers
    // must not free or keep it.
    if (out) *out = ctx;
    return Decoder::Opened;
  }

  // Last stream of a type, -1 when there is none.
  int LastOf(AVMediaType type, AVMediaType alsoType = AVMEDIA_TYPE_UNKNOWN) const {
    // The scan runs to the end, so a later stream wins: with audio at 1 and 2 the answer is 2.
    // With a second type given, either one counts, so a subtitle at 3 would then be the answer.
    int found = -1;
    for (int i = 0; i < StreamCount(); ++i)
      if (TypeOf(i) == type || (alsoType != AVMEDIA_TYPE_UNKNOWN && TypeOf(i) == alsoType)) found = i;
    return found;
  }

  float FrameRate(int stream) const { return FrameRateOf(Stream(stream)->r_frame_rate); }

  // The size the engine's filters and output see: the decoder's, stood
  // upright as the engine turns a phone's quarter-turned picture.
  static void UprightSize(const AVStream* st, const AVCodecContext* ctx, int& width, int& height) {
    width = ctx->width;
    height = ctx->height;
    orv::player::upright_size(st, width, height);
  }
  CString UprightResolutionText(int stream, const AVCodecContext* ctx) const {
    int width = 0, height = 0;
    UprightSize(Stream(stream), ctx, width, height);
    return orv::probe::ResolutionText(width, height);
  }

 private:
  AVFormatContext* fmt_ = nullptr;
  bool borrowed_ = false;
  std::vector<AVCodecContext*> decoders_;
};

CString FileNameOf(const CString& path) { return CString(orv::platform::file_name_of(path.Str())); }

// The shared body of ProbeRowInfo and the loader's probe; `loader` selects the
// loader's differences (audio or subtitle streams, /1024, the GIF refusal).
// `opened`: the file already opened with its streams read.
void ProbeRowTexts(const CString& path, bool loader, int& video, int& audio, int* noVideo,
                   AVFormatContext* opened = nullptr) {
  CBrannochApp& app = App();
  app.m_strInfoName = FileNameOf(path);
  ProbeSession media;
  if (opened) {
    media.Borrow(opened);
  } else if (!media.Open(path)) {
    // A file that cannot be opened ends here without message or flag; only the name has been set.
    return;
  } else if (!media.ReadStreamInfo()) {
    app.m_strMessage = L"Couldn't find stream information.";
    app.m_bInvalidFile = 1;
    return;
  }
  const std::string utf8 = path.ToUtf8();
  av_dump_format(media.fmt(), 0, utf8.c_str(), 0);

  video = media.LastOf(AVMEDIA_TYPE_VIDEO);
  audio = loader ? media.LastOf(AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_SUBTITLE) : media.LastOf(AVMEDIA_TYPE_AUDIO);
  // Set before the checks below, so the caller learns of the missing video even when the probe
  // then gives up.
  if (noVideo && video == -1) *noVideo = 1;
  if (video == -1 && audio == -1) {
    app.m_bProbeFailed = 1;
    return;
  }
  if (loader && app.m_bGifFromVideo == 1 && video == -1) {
    app.m_strMessage = L"Gif Creater not Support Audio File.";
    app.m_bInvalidFile = 1;
    return;
  }
  if (video != -1) {
    AVCodecContext* ctx = nullptr;
    if (media.OpenDecoder(video, &ctx) != ProbeSession::Decoder::Opened) return;
    app.m_strInfoResolution = CString(L"Resolution : ") + media.UprightResolutionText(video, ctx);
    // At 500 or more the stream is reported as no video, though its resolution text is already set
    // and the sound is still probed.
    if (media.FrameRate(video) >= 500.0f) video = -1;
  }
  // For the loader this index may be a subtitle stream, so a subtitle without a usable decoder
  // ends the probe as well.
  if (audio != -1 && media.OpenDecoder(audio) != ProbeSession::Decoder::Opened) return;

  const int64_t bitrate = media.fmt()->bit_rate;
  // Stored before the duration is checked, so it changes even for a file refused just below.
  app.m_llVideoBitrate = orv::probe::BitrateDivided(bitrate, loader ? 1024.0 : 1000.0);
  const int seconds = DurationSeconds(media.fmt()->duration);
  if (seconds <= 0) {
    app.m_strMessage = L"Couldn't find stream information.";
    app.m_bInvalidFile = 1;
    return;
  }
  app.m_nDuration = seconds;
  app.m_strInfoTime = CString(L"Time : ") + orv::probe::TimeText(seconds);
  // Without sound m_strInfoSize keeps whatever it held before.
  if (audio != -1) app.m_strInfoSize = orv::probe::SizeEstimateText(bitrate, seconds);
}

}  // namespace

namespace orv::probe {

FileCheck CheckFile(const CString& path, bool keepOpening) {
  FileCheck out;
  // Returns a copy of the result as filled so far, so a refusal still carries the stream indexes
  // and bit rate already found. A null message refuses the file without giving a reason.
  auto refuse = [&](const wchar_t* message) {
    out.invalid = true;
    if (message) out.message = message;
    return out;
  };

  ProbeSession media;
  if (!media.Open(path) || !media.ReadStreamInfo()) return refuse(L"Couldn't find stream information.");

  int video = -1;
  int audio = -1;
  // The last match wins. A video stream with no known codec is passed over unless it is the only
  // stream in the file.
  for (int i = 0; i < media.StreamCount(); ++i) {
    if (media.TypeOf(i) == AVMEDIA_TYPE_VIDEO &&
        (media.Stream(i)->codecpar->codec_id != AV_CODEC_ID_NONE || media.StreamCount() == 1))
      video = i;
    if (media.TypeOf(i) == AVMEDIA_TYPE_AUDIO) audio = i;
  }
  out.video = video;
  out.audio = audio;

  const int64_t duration = media.fmt()->duration;
  const bool noDuration = duration == AV_NOPTS_VALUE || duration < 0;
  if (media.StreamCount() == 1 && media.TypeOf(0) != AVMEDIA_TYPE_AUDIO && noDuration)
    return refuse(L"Could not find audio Stream.");
  // Neither valid nor invalid: the file is not accepted, but it is not flagged as refused either.
  // The plain returns further down mean the same.
  if (video == -1 && audio == -1) return out;

  const std::wstring& p = path.Str();
  // A path shorter than three characters is compared whole; substr would throw on the
  // wrapped-around start position.
  const std::wstring tail = p.size() >= 3 ? p.substr(p.size() - 3) : p;
  if ((tail == L"m4p" || tail == L"avi") && video == -1) return refuse(nullptr);

  if (video != -1) {
    if (media.OpenDecoder(video) != ProbeSession::Decoder::Opened) return out;
    const float f = media.FrameRate(video);
    if (f > 1000.0f) {
      // A rate of 90000 goes on to the audio with no video stream, while 2000 is refused without a
      // message. Exactly 1000 still counts as video.
      out.video = -1;
      // Cover pictures report 90000: the file is taken as audio only.
      if (f != 90000.0f) return refuse(nullptr);
    }
  }
  if (audio != -1) {
    switch (media.OpenDecoder(audio)) {
      // A missing decoder leaves the file unaccepted without a flag; a decoder that exists but
      // will not open refuses it with a message.
      case ProbeSession::Decoder::NotFound:
        return out;
      case ProbeSession::Decoder::OpenFailed:
        return refuse(L"Could not open audio codec.");
      case ProbeSession::Decoder::Opened:
        break;
    }
  }

  // Filled before the duration checks, so the caller can store the bit rate even when the file is
  // turned down for its duration.
  out.bitrateRead = true;
  out.bitrateKbps = BitrateDivided(media.fmt()->bit_rate, 1000.0);
  if (noDuration) return refuse(L"Could not find duration.");
  const int seconds = DurationSeconds(duration);
  // A file of half a second gives 0 and ends here, neither valid nor refused.
  if (seconds <= 0) return out;
  out.seconds = seconds;
  out.valid = true;
  // Must stay the last use of the session: Release takes the input out of it. The decoders are
  // still freed when the session ends.
  if (keepOpening) orv::loader::KeepOpening(path, media.Release());
  return out;
}

}  // namespace orv::probe

// Copies a FileCheck into the application and the front end. The stream indexes are stored even on
// failure, but the invalid flag, message and bit rate are written only when the check supplies
// them, so older values otherwise remain. The duration changes only for a valid file.
BOOL CBrannochFrontEnd::ProbeFileInfo(CString path) {
  CBrannochApp& app = App();
  const orv::probe::FileCheck check = orv::probe::CheckFile(path);
  m_nProbedVideoStream = check.video;
  m_nProbedAudioStream = check.audio;
  if (check.invalid) app.m_bInvalidFile = 1;
  if (!check.message.IsEmpty()) app.m_strMessage = check.message;
  if (check.bitrateRead) app.m_llVideoBitrate = check.bitrateKbps;
  if (!check.valid) return FALSE;
  app.m_nDuration = check.seconds;
  return TRUE;
}

// Reads the source's size, frame rate, sound values and bit rate for the output settings. FALSE
// may come after some fields are already written, and a file that cannot be opened returns it
// without a message or flag.
BOOL CBrannochFrontEnd::ProbeBitrate(CString path) {
  CBrannochApp& app = App();
  ProbeSession media;
  if (!media.Open(path)) return FALSE;
  if (!media.ReadStreamInfo()) {
    app.m_strMessage = L"Couldn't find stream information.";
    FrontEndShowMessage();
    return FALSE;
  }

  int video = media.LastOf(AVMEDIA_TYPE_VIDEO);
  const int audio = media.LastOf(AVMEDIA_TYPE_AUDIO);
  m_nProbedVideoStream = video;
  m_nProbedAudioStream = audio;
  m_nProbedWidth = 0;
  m_nProbedHeight = 0;
  if (video != -1 && media.Stream(video)->codecpar->codec_id == AV_CODEC_ID_MJPEG)
    app.m_strSourceVideoCodecId = L"AV_CODEC_ID_MJPEG";
  if (video == -1 && audio == -1) {
    app.m_bProbeFailed = 1;
    return FALSE;
  }

  if (video != -1) {
    AVCodecContext* ctx = nullptr;
    if (media.OpenDecoder(video, &ctx) != ProbeSession::Decoder::Opened) {
      app.m_bProbeFailed = 1;
      return FALSE;
    }
    ProbeSession::UprightSize(media.Stream(video), ctx, m_nProbedWidth, m_nProbedHeight);
    // Fills in the source size only when no target text is there yet, so an existing one is kept.
    if (app.m_strTargetInfo.IsEmpty()) app.m_strTargetInfo = orv::probe::ResolutionText(m_nProbedWidth, m_nProbedHeight);
    const float f = media.FrameRate(video);
    // A rate of 25 is stored as 25 and 60 as 15, both keeping the video. 120 is stored as 15 and
    // the stream is reported as no video, as is one above 1000.
    app.m_nSourceFrameRate = static_cast<int>(f);
    if (f > 1000.0f) video = -1;
    if (f > 50.0f) app.m_nSourceFrameRate = 15;
    if (f == 120.0f) video = -1;
    // Written a second time because the rate may have ruled the stream out; the width and height
    // stay as read.
    m_nProbedVideoStream = video;
  }
  if (audio != -1) {
    AVCodecContext* ctx = nullptr;
    if (media.OpenDecoder(audio, &ctx) != ProbeSession::Decoder::Opened) {
      app.m_bProbeFailed = 1;
      return FALSE;
    }
    app.m_nSourceSampleRate = ctx->sample_rate;
    app.m_llAudioBitrate = ctx->bit_rate / 1024;
    app.m_llSourceAudioBitrate = ctx->bit_rate / 1024;
  }

  // This is the rate of the whole file, sound included. 2048000 bit/s gives 2000, which FULL HD
  // raises to 6000.
  const long long source = orv::probe::BitrateDivided(media.fmt()->bit_rate, 1024.0);
  app.m_llVideoBitrate = orv::probe::TargetVideoBitrate(source, app.m_stOutputSettings.m_strQuality,
                                                        app.m_stOutputSettings.m_strResolution);
  return TRUE;
}

void CBrannochFrontEnd::ProbeRowInfo(CString path) {
  ProbeRowTexts(path, false, m_nProbedVideoStream, m_nProbedAudioStream, nullptr);
}

// The probe only borrows the opened input: its stream information must already be read, and the
// caller still has to close it.
void CBrannochFrontEnd::ProbeRowInfo(CString path, AVFormatContext* opened) {
  ProbeRowTexts(path, false, m_nProbedVideoStream, m_nProbedAudioStream, nullptr, opened);
}

void ReadMediaInfoProbe(const CString& path, int& videoStream, int& audioStream, int& noVideo) {
  ProbeRowTexts(path, true, videoStream, audioStream, &noVideo);
}

namespace orv::probe {

// The status starts as Unreadable, so a failed open needs no assignment. Later returns keep the
// texts filled so far, which lets a row show its name or resolution without an estimate.
SizeEstimate EstimateOutputSizeOf(const EstimateRequest& request) {
  SizeEstimate out;
  out.name = FileNameOf(request.path);
  ProbeSession media;
  if (!media.Open(request.path)) return out;
  if (!media.ReadStreamInfo()) {
    out.status = EstimateStatus::NoStreamInfo;
    return out;
  }
  int video = media.LastOf(AVMEDIA_TYPE_VIDEO);
  const int audio = media.LastOf(AVMEDIA_TYPE_AUDIO);
  if (video == -1 && audio == -1) {
    out.status = EstimateStatus::NoStreams;
    return out;
  }
  if (video != -1) {
    AVCodecContext* ctx = nullptr;
    if (media.OpenDecoder(video, &ctx) != ProbeSession::Decoder::Opened) {
      out.status = EstimateStatus::DecoderFailed;
      return out;
    }
    out.resolutionText = CString(L"Resolution : ") + media.UprightResolutionText(video, ctx);
    out.frameRate = media.FrameRate(video);
    // Only the local index is dropped; out.frameRate keeps the high rate for the caller.
    if (out.frameRate > 1000.0f) video = -1;
  }
  if (audio != -1 && media.OpenDecoder(audio) != ProbeSession::Decoder::Opened) {
    out.status = EstimateStatus::DecoderFailed;
    return out;
  }
  const int seconds = DurationSeconds(media.fmt()->duration);
  // Only a missing duration stops here. A file under one second goes on with 0 seconds and ends
  // with a size of 0.00 MB when a bit rate is used.
  if (seconds < 0) {
    out.status = EstimateStatus::NoDuration;
    return out;
  }
  out.seconds = seconds;
  out.durationText = TimeText(seconds);
  out.timeText = CString(L"Time : ") + out.durationText;

  const long long probed = BitrateDivided(media.fmt()->bit_rate, 1024.0);
  // The resolution table applies only without a quality of its own; the
  // quality argument then scales the result.
  long long target = probed;
  if (request.quality.IsEmpty() || request.quality == L"Same as source")
    target = TargetVideoBitrate(probed, CString(), request.resolution);
  if (request.quality == L"Same as source" && request.resolution == L"Same as source") target = probed;
  // The empty resolution keeps the size table out of this second call. With no quality, "1280x720"
  // gives 3000 above and stays 3000 here; with HD the table is skipped and a probed 2000 becomes
  // 4000.
  target = TargetVideoBitrate(target, request.quality, CString());
  out.videoBitrateKbps = target;

  // Without sound no size is given, but the duration texts and the target bit rate are already in
  // the result.
  if (audio == -1) {
    out.status = EstimateStatus::NoAudio;
    return out;
  }
  out.status = EstimateStatus::Done;
  long long kbits = target;
  if (orv::catalogue::IsAudioFormat(request.format)) {
    // An audio-only output has no picture, so the sound bit rate replaces the video target.
    kbits = request.audioBitrateKbps;
    // A source that stores no sound bit rate is converted at the rate the
    // job asks the encoder for; a lossless format ignores it, so no figure.
    if (kbits <= 0) {
      // The status is already Done, so callers must test the optional size and not rely on the
      // status alone.
      if (IsLosslessAudioFormat(request.format)) return out;
      kbits = kSavedAudioBitrateKbps;
    }
  }
  // Back to bits per second with the 1024 used when dividing. 128 kbit/s for 60 seconds gives
  // 983040 bytes, shown as 0.94 MB.
  out.size = SizeEstimateText(static_cast<int64_t>(kbits) * 1024, seconds);
  return out;
}

}  // namespace orv::probe
