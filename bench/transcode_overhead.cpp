// What the engine costs on top of the libraries: a 1080p, 10 s clip turned
// into H.264 + AAC in MP4 through ffmpeg_main, against a minimal program that
// decodes, scales and encodes the same clip with the same settings through the
// libraries directly; and a stream copy of a large file against a plain copy.
// Each run happens in a child process, so wall time and peak memory are its
// own.
//
//   build/bench/bench_transcode_overhead [--runs N]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/ffmpeg.h"
#include "tools/testmedia/testmedia.h"

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

// Both sides must encode to the same size and preset or the ratios compare different work.
// Yardstick reads these constants directly, and main passes them to the engine as command-line
// arguments.
constexpr int kOutWidth = 1280;
constexpr int kOutHeight = 720;
constexpr const char *kPreset = "veryfast";

// A status of -1 means no run has been recorded, 0 is success, and a child killed by a signal
// gives 128 plus its number, so signal 11 reads as 139.
struct Measure {
    double seconds = 0;
    // User plus system time over all the child's threads, so it can exceed the wall time when the
    // codecs use several cores.
    double cpu_seconds = 0;
    long maxrss_kb = 0;
    int status = -1;
};

// Runs fn in a child; its exit code, wall time and peak resident size.
Measure in_child(const std::function<int()> &fn)
{
    // The child works on a copy of this process's memory, so fn can read what it captured by
    // reference, but nothing it changes comes back. Only the exit code and files do, and the code
    // is cut to eight bits: a return of -1 arrives as 255.
    Measure m;
    fflush(nullptr); // nothing buffered may be written twice
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int rc = fn();
        // _exit does not flush stdio, so messages fn printed into a buffer would be lost without
        // this.
        fflush(nullptr);
        _exit(rc);
    }
    int status = 0;
    struct rusage ru {};
    // wait4 reports the usage of this one child. getrusage with RUSAGE_CHILDREN would give the
    // largest peak of all children waited for so far, mixing one run with the next.
    wait4(pid, &status, 0, &ru);
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    m.maxrss_kb = ru.ru_maxrss;
    m.cpu_seconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                    static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return m;
}

// Takes the arguments by value because argv needs writable strings. The pointers into args stay
// valid only while the vector and its strings are left unchanged, which holds until ffmpeg_main
// returns.
int run_engine(std::vector<std::string> args)
{
    av_log_set_level(AV_LOG_ERROR);
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    TranscodeJob job;
    job.mode = TRANSCODE_MODE_SILENT;
    return ffmpeg_main(&job, static_cast<int>(argv.size()), argv.data());
}

// --- The yardstick: the same work with the libraries alone -------------------

struct Yardstick {
    // Every pointer starts null so that the destructor can run after an early return from run(),
    // whichever step failed.
    AVFormatContext *ic = nullptr, *oc = nullptr;
    AVCodecContext *vdec = nullptr, *adec = nullptr, *venc = nullptr, *aenc = nullptr;
    int vin = -1, ain = -1;
    AVStream *vout = nullptr, *aout = nullptr;
    SwsContext *sws = nullptr;
    AVFrame *frame = nullptr, *scaled = nullptr;
    AVPacket *pkt = nullptr, *opkt = nullptr;
    // Counts pictures in the encoder's time base, where one tick is one picture: at 25 fps,
    // picture 50 is at 2 s.
    int64_t next_video_pts = 0;

    ~Yardstick()
    {
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_frame_free(&scaled);
        av_packet_free(&pkt);
        av_packet_free(&opkt);
        avcodec_free_context(&vdec);
        avcodec_free_context(&adec);
        avcodec_free_context(&venc);
        avcodec_free_context(&aenc);
        avformat_close_input(&ic);
        // The output file was opened separately with avio_open, and avformat_free_context does not
        // close it, so it is closed first while oc still exists.
        if (oc) {
            avio_closep(&oc->pb);
            avformat_free_context(oc);
        }
    }

    static int open_decoder(AVStream *st, AVCodecContext **ctx)
    {
        const AVCodec *dec = avcodec_find_decoder(st->codecpar->codec_id);
        *ctx = avcodec_alloc_context3(dec);
        avcodec_parameters_to_context(*ctx, st->codecpar);
        (*ctx)->pkt_timebase = st->time_base;
        AVDictionary *o = nullptr;
        // Lets the decoder choose its thread count. avcodec_open2 leaves any options it did not
        // use in the dictionary, so it is freed whether or not the open worked.
        av_dict_set(&o, "threads", "auto", 0);
        int ret = avcodec_open2(*ctx, dec, &o);
        av_dict_free(&o);
        return ret;
    }

    // Moves every packet the encoder has ready into the file. An encoder may hold pictures back,
    // so one frame sent can yield no packets or several; EAGAIN (wants more input) and EOF (fully
    // flushed) are the normal ends and count as success.
    int drain(AVCodecContext *enc, AVStream *st)
    {
        int ret;
        while ((ret = avcodec_receive_packet(enc, opkt)) >= 0) {
            // Writing the header may change the stream's time base, so it can differ from the
            // encoder's. With 1/25 in the encoder and 1/12800 in the stream, a pts of 50 becomes
            // 25600.
            av_packet_rescale_ts(opkt, enc->time_base, st->time_base);
            opkt->stream_index = st->index;
            // The muxer takes over the packet's reference and leaves opkt blank, ready for the
            // next receive.
            if (av_interleaved_write_frame(oc, opkt) < 0)
                return -1;
        }
        return ret == AVERROR(EAGAIN) || ret == AVERROR_EOF ? 0 : ret;
    }

    // Scales one decoded picture and encodes it; a null frame flushes the encoder instead.
    // Timestamps come from the counter, not from the input, so the output has a constant rate.
    int video_frame(AVFrame *f)
    {
        if (f) {
            // The encoder may still hold a reference to the previous picture's buffer. This gives
            // scaled a fresh buffer in that case, so that scaling does not overwrite a picture
            // still being encoded.
            if (av_frame_make_writable(scaled) < 0)
                return -1;
            sws_scale(sws, f->data, f->linesize, 0, f->height, scaled->data, scaled->linesize);
            scaled->pts = next_video_pts++;
        }
        if (avcodec_send_frame(venc, f ? scaled : nullptr) < 0)
            return -1;
        return drain(venc, vout);
    }

    // Passes decoded audio straight to the encoder with only its timestamp converted. There is no
    // resampling or regrouping, so the input must already decode to planar float in frames of a
    // size the AAC encoder accepts.
    int audio_frame(AVFrame *f)
    {
        if (f)
            f->pts = av_rescale_q(f->pts, ic->streams[ain]->time_base, aenc->time_base);
        if (avcodec_send_frame(aenc, f) < 0)
            return -1;
        return drain(aenc, aout);
    }

    // Feeds one packet, or null to flush, and passes on each frame that comes out. The result is
    // negative only when encoding or writing failed; running out of frames returns 0.
    int decode(AVCodecContext *dec, const AVPacket *p, bool video)
    {
        if (avcodec_send_packet(dec, p) < 0)
            return 0; // a damaged packet is skipped, as the engine does
        int ret;
        while ((ret = avcodec_receive_frame(dec, frame)) >= 0) {
            int r = video ? video_frame(frame) : audio_frame(frame);
            av_frame_unref(frame);
            if (r < 0)
                return r;
        }
        return 0;
    }

    // Each failing step has its own code from 2 to 12, which becomes the child's exit status and
    // is what main prints when a transcode fails.
    int run(const char *in, const char *out)
    {
        if (avformat_open_input(&ic, in, nullptr, nullptr) < 0 || avformat_find_stream_info(ic, nullptr) < 0)
            return 2;
        vin = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        ain = av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (vin < 0 || ain < 0 || open_decoder(ic->streams[vin], &vdec) < 0 || open_decoder(ic->streams[ain], &adec) < 0)
            return 3;

        if (avformat_alloc_output_context2(&oc, nullptr, "mp4", out) < 0)
            return 4;

        const AVCodec *x264 = avcodec_find_encoder_by_name("libx264");
        venc = avcodec_alloc_context3(x264);
        venc->width = kOutWidth;
        venc->height = kOutHeight;
        venc->pix_fmt = AV_PIX_FMT_YUV420P;
        AVRational rate = ic->streams[vin]->avg_frame_rate;
        venc->time_base = av_inv_q(rate);
        venc->framerate = rate;
        venc->sample_aspect_ratio = AVRational{1, 1};
        // MP4 keeps the codec headers once in the file's header instead of in the packets. The
        // flag has to be set before the encoder is opened, as that is when the headers are made.
        venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary *vo = nullptr;
        av_dict_set(&vo, "preset", kPreset, 0);
        av_dict_set(&vo, "threads", "auto", 0);
        if (avcodec_open2(venc, x264, &vo) < 0)
            return 5;
        av_dict_free(&vo);

        const AVCodec *aac = avcodec_find_encoder_by_name("aac");
        aenc = avcodec_alloc_context3(aac);
        aenc->sample_fmt = AV_SAMPLE_FMT_FLTP;
        aenc->sample_rate = adec->sample_rate;
        av_channel_layout_copy(&aenc->ch_layout, &adec->ch_layout);
        aenc->time_base = AVRational{1, adec->sample_rate};
        aenc->bit_rate = 128000;
        aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary *ao = nullptr;
        av_dict_set(&ao, "threads", "auto", 0);
        if (avcodec_open2(aenc, aac, &ao) < 0)
            return 6;
        av_dict_free(&ao);

        vout = avformat_new_stream(oc, nullptr);
        aout = avformat_new_stream(oc, nullptr);
        // Copied only after both encoders are open, because opening fills in the extradata that
        // the MP4 header needs.
        avcodec_parameters_from_context(vout->codecpar, venc);
        avcodec_parameters_from_context(aout->codecpar, aenc);
        vout->time_base = venc->time_base;
        aout->time_base = aenc->time_base;
        if (avio_open(&oc->pb, out, AVIO_FLAG_WRITE) < 0 || avformat_write_header(oc, nullptr) < 0)
            return 7;

        sws = sws_getContext(vdec->width, vdec->height, vdec->pix_fmt, kOutWidth, kOutHeight, AV_PIX_FMT_YUV420P,
                             SWS_BICUBIC, nullptr, nullptr, nullptr);
        frame = av_frame_alloc();
        scaled = av_frame_alloc();
        scaled->format = AV_PIX_FMT_YUV420P;
        scaled->width = kOutWidth;
        scaled->height = kOutHeight;
        if (!sws || av_frame_get_buffer(scaled, 0) < 0)
            return 8;
        pkt = av_packet_alloc();
        opkt = av_packet_alloc();

        // Packets are handled in file order, so both encoders advance together and the muxer has
        // little to hold for interleaving. Packets of other streams are dropped.
        while (av_read_frame(ic, pkt) >= 0) {
            int r = 0;
            if (pkt->stream_index == vin)
                r = decode(vdec, pkt, true);
            else if (pkt->stream_index == ain)
                r = decode(adec, pkt, false);
            av_packet_unref(pkt);
            if (r < 0)
                return 9;
        }
        // The order of the ending matters: flushing the decoders still sends frames to the
        // encoders, so the encoders are flushed after them, and the trailer comes once the last
        // packet is written.
        if (decode(vdec, nullptr, true) < 0 || decode(adec, nullptr, false) < 0)
            return 10;
        if (video_frame(nullptr) < 0 || audio_frame(nullptr) < 0)
            return 11;
        return av_write_trailer(oc) < 0 ? 12 : 0;
    }
};

// The lower bound for the stream copy: read and write in 1 MiB blocks, about 290 rounds for 300
// MB. A short write counts as a failure, and n ends at 0 at the end of the file or negative on a
// read error.
int plain_copy(const std::string &from, const std::string &to)
{
    int in = open(from.c_str(), O_RDONLY);
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0)
        return 1;
    std::vector<char> buf(1 << 20);
    ssize_t n;
    while ((n = read(in, buf.data(), buf.size())) > 0) {
        if (write(out, buf.data(), static_cast<size_t>(n)) != n)
            return 1;
    }
    close(in);
    close(out);
    return n < 0 ? 1 : 0;
}

// Keeps the shortest wall time and the highest peak memory, which may come from different runs.
// The first failing run is returned as it is, so callers must check status; runs must be at least
// 1, or status stays -1.
Measure best_of(int runs, const std::function<int()> &fn)
{
    Measure best;
    for (int i = 0; i < runs; i++) {
        Measure m = in_child(fn);
        if (m.status != 0)
            return m;
        if (i == 0 || m.seconds < best.seconds)
            best.seconds = m.seconds;
        best.maxrss_kb = std::max(best.maxrss_kb, m.maxrss_kb);
        best.status = 0;
    }
    return best;
}

// Generating in a child keeps the generator's memory out of this process. Pages held here at a
// fork would count towards the peak of every child measured later.
bool make(const testmedia::MediaSpec &spec)
{
    Measure m = in_child([&] {
        std::string error;
        if (!testmedia::make_media(spec, &error)) {
            fprintf(stderr, "could not make %s: %s\n", spec.path.c_str(), error.c_str());
            return 1;
        }
        return 0;
    });
    return m.status == 0;
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 2;
    // Stops one short of the end so that argv[i + 1] exists; a trailing --runs without a number is
    // ignored. Zero, negative or non-numeric values become 1.
    for (int i = 1; i + 1 < argc; i++)
        if (!strcmp(argv[i], "--runs"))
            runs = std::max(1, atoi(argv[i + 1]));

    if (!avcodec_find_encoder_by_name("libx264")) {
        fprintf(stderr, "libx264 is not available; nothing to measure\n");
        return 1;
    }

    testmedia::TempDir dir;
    const std::string clip = dir.path("clip1080.mp4");
    const std::string large = dir.path("large.avi");

    testmedia::MediaSpec spec;
    spec.path = clip;
    spec.duration = 10;
    spec.width = 1920;
    spec.height = 1080;
    spec.video_codec = "mpeg4";
    spec.video_bit_rate = 8000000;
    spec.gop = 25;
    printf("making a 1920x1080, 10 s clip...\n");
    if (!make(spec))
        return 1;

    // Uncompressed pictures: a file large enough (about 300 MB) that the copy
    // is about moving bytes, not about opening the file.
    testmedia::MediaSpec big = spec;
    // Keeps the size and frame rate of the first clip. One 1920x1080 yuv420p picture is 3,110,400
    // bytes, so 4 s at 25 fps is about 311 MB.
    big.path = large;
    big.duration = 4;
    big.video_codec = "rawvideo";
    big.pixel_format = "yuv420p";
    big.audio_codec = "pcm_s16le";
    printf("making a large file for the copy...\n");
    if (!make(big))
        return 1;

    const std::string engine_out = dir.path("engine.mp4");
    const std::string yard_out = dir.path("yardstick.mp4");
    const std::string size = std::to_string(kOutWidth) + "x" + std::to_string(kOutHeight);

    printf("transcoding (%d run%s each)...\n", runs, runs > 1 ? "s" : "");
    Measure engine{}, yard{};
    for (int i = 0; i < runs; i++) {
        // Alternate, so neither side gets a warmer machine.
        Measure y = in_child([&] {
            av_log_set_level(AV_LOG_ERROR);
            // The temporary is destroyed before the child exits, so closing the files and freeing
            // the codecs is part of the measured time.
            return Yardstick().run(clip.c_str(), yard_out.c_str());
        });
        Measure e = in_child([&] {
            // These arguments must match what Yardstick sets up by hand: output size, encoder,
            // preset, pixel format and audio bit rate (128k is its 128000).
            return run_engine({"1.exe", "-i", clip, "-s", size, "-c:v", "libx264", "-preset", kPreset, "-pix_fmt",
                               "yuv420p", "-c:a", "aac", "-b:a", "128k", "-y", engine_out});
        });
        if (y.status || e.status) {
            fprintf(stderr, "a transcode failed: yardstick %d, engine %d\n", y.status, e.status);
            return 1;
        }
        // CPU time is taken from the same run as the best wall time: with walls of 3.2 s and 3.0
        // s, both figures come from the second. Peak memory is the highest of all runs instead.
        if (i == 0 || y.seconds < yard.seconds) {
            yard.seconds = y.seconds;
            yard.cpu_seconds = y.cpu_seconds;
        }
        if (i == 0 || e.seconds < engine.seconds) {
            engine.seconds = e.seconds;
            engine.cpu_seconds = e.cpu_seconds;
        }
        yard.maxrss_kb = std::max(yard.maxrss_kb, y.maxrss_kb);
        engine.maxrss_kb = std::max(engine.maxrss_kb, e.maxrss_kb);
    }

    const std::string copy_out = dir.path("copy.avi");
    const std::string plain_out = dir.path("plain.avi");
    Measure plain = best_of(runs + 1, [&] { return plain_copy(large, plain_out); });
    // Removes the first copy before the engine writes its own, so the disk need not hold both
    // beside the source.
    std::remove(plain_out.c_str());
    Measure remux = best_of(runs + 1, [&] { return run_engine({"1.exe", "-i", large, "-c", "copy", "-y", copy_out}); });
    if (plain.status || remux.status) {
        fprintf(stderr, "a copy failed: plain %d, engine %d\n", plain.status, remux.status);
        return 1;
    }
    struct stat st {};
    stat(large.c_str(), &st);

    printf("\n1080p 10 s -> %s H.264 (libx264 %s) + AAC 128k in MP4, best of %d\n", size.c_str(), kPreset, runs);
    printf("  yardstick  %7.3f s (cpu %7.3f s)  peak %7ld kB\n", yard.seconds, yard.cpu_seconds, yard.maxrss_kb);
    printf("  engine     %7.3f s (cpu %7.3f s)  peak %7ld kB\n", engine.seconds, engine.cpu_seconds, engine.maxrss_kb);
    // Above 1 the engine is slower than the bare libraries: 3.15 s against 3.00 s gives 1.050. The
    // targets are only printed; missing one does not change the exit status.
    printf("  time ratio    %.3f (target <= 1.05)\n", engine.seconds / yard.seconds);
    printf("  memory ratio  %.3f (target <= 1.10)\n",
           static_cast<double>(engine.maxrss_kb) / static_cast<double>(yard.maxrss_kb));
    printf("\nstream copy of %.1f MB, best of %d\n", static_cast<double>(st.st_size) / 1e6, runs + 1);
    printf("  plain copy %7.3f s\n", plain.seconds);
    printf("  engine     %7.3f s\n", remux.seconds);
    printf("  time ratio    %.3f (target <= 2)\n", remux.seconds / plain.seconds);
    return 0;
}
