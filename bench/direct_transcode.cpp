// orv-bench-direct: the yardstick for the engine's driver. The least a program
// must do to convert a file with the media libraries: decode, convert the
// pictures or samples only where the encoder needs it, encode, mux. Same
// libraries, same encoder settings and thread counts as the driver is given.
//
//   orv-bench-direct --version
//   orv-bench-direct IN OUT [--vcodec NAME --preset P --crf N] [--acodec NAME --abitrate BPS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

// Converts one media file to another by pulling packets through decoder, converter, encoder and
// muxer on one calling thread. Command-line options fill the settings, then a single run opens the
// input, the decoders and encoders, and the output in that order before the first packet is read.
// Each packet is decoded and its frames are encoded and written before the next is read, so
// codecs, frames and packets are shared state of one job. At the end of input the decoders are
// drained before the encoders, and the trailer comes last. A failure ends the run with a step
// number that becomes the exit status.
struct Settings {
    std::string vcodec = "libx264";
    std::string preset = "veryfast";
    // Kept as text because it is handed to the encoder as a dictionary option, as the preset is.
    std::string crf = "23";
    std::string acodec = "aac";
    int64_t abitrate = 128000;
};

struct Job {
    AVFormatContext *ic = nullptr, *oc = nullptr;
    AVCodecContext *vdec = nullptr, *adec = nullptr, *venc = nullptr, *aenc = nullptr;
    // Input stream indexes; a negative value means that kind is not converted, and it matches no
    // packet's stream_index.
    int vin = -1, ain = -1;
    AVStream *vout = nullptr, *aout = nullptr;
    SwsContext *sws = nullptr;
    SwrContext *swr = nullptr;
    AVAudioFifo *fifo = nullptr;
    AVFrame *frame = nullptr, *converted = nullptr, *chunk = nullptr;
    // Two packets, because pkt still holds the input while write_packets fills opkt from inside
    // the same decode call.
    AVPacket *pkt = nullptr, *opkt = nullptr;
    // Count of samples sent to the audio encoder so far, which is also the pts of the next audio
    // frame.
    int64_t next_sample = 0;

    // Runs after a failure at any step, so members may still be null here. The streams are not
    // freed on their own, since they belong to ic and oc. The output's pb is closed before its
    // context is freed, because avformat_free_context does not close it.
    ~Job()
    {
        sws_freeContext(sws);
        swr_free(&swr);
        if (fifo)
            av_audio_fifo_free(fifo);
        av_frame_free(&frame);
        av_frame_free(&converted);
        av_frame_free(&chunk);
        av_packet_free(&pkt);
        av_packet_free(&opkt);
        avcodec_free_context(&vdec);
        avcodec_free_context(&adec);
        avcodec_free_context(&venc);
        avcodec_free_context(&aenc);
        avformat_close_input(&ic);
        if (oc) {
            if (!(oc->oformat->flags & AVFMT_NOFILE))
                avio_closep(&oc->pb);
            avformat_free_context(oc);
        }
    }

    // Gives a negative value on failure; a context already allocated stays in *ctx for the
    // destructor to free.
    static int open_decoder(AVStream *st, AVCodecContext **ctx)
    {
        const AVCodec *dec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!dec || !(*ctx = avcodec_alloc_context3(dec)))
            return -1;
        avcodec_parameters_to_context(*ctx, st->codecpar);
        (*ctx)->pkt_timebase = st->time_base;
        AVDictionary *o = nullptr;
        av_dict_set(&o, "threads", "auto", 0);
        int ret = avcodec_open2(*ctx, dec, &o);
        av_dict_free(&o);
        return ret;
    }

    // Takes out every packet the encoder has ready. Both send calls rely on this: with the output
    // emptied after each frame, the encoder can accept the next one.
    int write_packets(AVCodecContext *enc, AVStream *st)
    {
        int ret;
        while ((ret = avcodec_receive_packet(enc, opkt)) >= 0) {
            // The encoder counts in its own time base, the muxer in the stream's, which
            // avformat_write_header may have changed. With 1/25 and 1/12800, a pts of 2 becomes 2
            // * 12800 / 25 = 1024.
            av_packet_rescale_ts(opkt, enc->time_base, st->time_base);
            opkt->stream_index = st->index;
            // Takes over the packet's reference and leaves opkt blank, so no unref is needed
            // before the next receive.
            if (av_interleaved_write_frame(oc, opkt) < 0)
                return -1;
        }
        // EAGAIN means the encoder wants another frame, EOF that it is drained; both are the
        // normal end of the loop.
        return ret == AVERROR(EAGAIN) || ret == AVERROR_EOF ? 0 : ret;
    }

    // Encodes one picture; null tells the encoder that no more will come and writes out the
    // pictures it held back.
    int video_frame(AVFrame *f)
    {
        AVFrame *in = f;
        if (f) {
            // From the input stream's ticks to the encoder's, one per picture at a constant rate.
            // With 1/90000 in and 1/25 out, 7200 becomes 7200 * 25 / 90000 = 2.
            f->pts = av_rescale_q(f->best_effort_timestamp, ic->streams[vin]->time_base, venc->time_base);
            // The decoded frame carries the source's picture type, which an encoder such as
            // libx264 would take as a forced one. Cleared, the encoder places its own key frames.
            f->pict_type = AV_PICTURE_TYPE_NONE;
            if (sws) {
                if (av_frame_make_writable(converted) < 0)
                    return -1;
                sws_scale(sws, f->data, f->linesize, 0, f->height, converted->data, converted->linesize);
                converted->pts = f->pts;
                in = converted;
            }
        }
        if (avcodec_send_frame(venc, in) < 0)
            return -1;
        return write_packets(venc, vout);
    }

    // Stamps frames by counting samples, which fits the encoder's time base of one over the sample
    // rate. Frames of 1024 get 0, 1024, 2048. Null drains the encoder and leaves the count alone.
    int send_audio(AVFrame *f)
    {
        if (f) {
            f->pts = next_sample;
            next_sample += f->nb_samples;
        }
        if (avcodec_send_frame(aenc, f) < 0)
            return -1;
        return write_packets(aenc, aout);
    }

    // Samples go through a queue, so the encoder gets frames of its own size.
    int audio_frame(AVFrame *f)
    {
        if (f) {
            // An upper bound for what this call can give, not the exact count; swr_convert returns
            // the real number in n.
            int out = swr_get_out_samples(swr, f->nb_samples);
            if (out > converted->nb_samples) {
                av_frame_unref(converted);
                converted->format = aenc->sample_fmt;
                av_channel_layout_copy(&converted->ch_layout, &aenc->ch_layout);
                converted->sample_rate = aenc->sample_rate;
                converted->nb_samples = out;
                if (av_frame_get_buffer(converted, 0) < 0)
                    return -1;
            }
            int n = swr_convert(swr, converted->data, out, const_cast<const uint8_t **>(f->extended_data),
                                f->nb_samples);
            if (n < 0 || av_audio_fifo_write(fifo, reinterpret_cast<void **>(converted->data), n) < n)
                return -1;
        }
        // frame_size is 0 for encoders that take any number of samples, as the PCM ones do; those
        // get 1024 at a time.
        const int size = aenc->frame_size > 0 ? aenc->frame_size : 1024;
        // While input lasts, only full frames leave the queue; the null call also sends the short
        // rest. With 2500 queued and a size of 1024, two frames go out and 452 samples wait, to be
        // sent at the end if nothing more arrives.
        while (av_audio_fifo_size(fifo) >= size || (!f && av_audio_fifo_size(fifo) > 0)) {
            // A new buffer for each chunk, because the encoder may still hold a reference to the
            // one sent before.
            av_frame_unref(chunk);
            chunk->format = aenc->sample_fmt;
            av_channel_layout_copy(&chunk->ch_layout, &aenc->ch_layout);
            chunk->sample_rate = aenc->sample_rate;
            chunk->nb_samples = std::min(size, av_audio_fifo_size(fifo));
            if (av_frame_get_buffer(chunk, 0) < 0 ||
                av_audio_fifo_read(fifo, reinterpret_cast<void **>(chunk->data), chunk->nb_samples) < 0 ||
                send_audio(chunk) < 0)
                return -1;
        }
        // The queue is empty by now, so the encoder can be told that the audio has ended.
        return f ? 0 : send_audio(nullptr);
    }

    // Sends one packet and passes on each frame that comes out, possibly none or several. A null
    // packet puts the decoder into draining, which gives up its delayed frames.
    int decode(AVCodecContext *dec, const AVPacket *p, bool video)
    {
        if (avcodec_send_packet(dec, p) < 0)
            return 0; // a damaged packet is skipped
        int ret;
        // Any negative return ends the loop and counts as success, so only failures from encoding
        // or writing reach the caller.
        while ((ret = avcodec_receive_frame(dec, frame)) >= 0) {
            int r = video ? video_frame(frame) : audio_frame(frame);
            av_frame_unref(frame);
            if (r < 0)
                return r;
        }
        return 0;
    }

    // Needs vdec already open, as size, aspect ratio and pixel format are read from it.
    int open_video_encoder(const Settings &s)
    {
        const AVCodec *codec = avcodec_find_encoder_by_name(s.vcodec.c_str());
        if (!codec || !(venc = avcodec_alloc_context3(codec)))
            return -1;
        AVStream *st = ic->streams[vin];
        venc->width = vdec->width;
        venc->height = vdec->height;
        venc->pix_fmt = AV_PIX_FMT_YUV420P;
        AVRational rate = av_guess_frame_rate(ic, st, nullptr);
        venc->framerate = rate;
        // The inverse of the frame rate makes one tick one picture: 30000/1001 gives 1001/30000.
        venc->time_base = av_inv_q(rate);
        venc->sample_aspect_ratio = vdec->sample_aspect_ratio;
        // Formats with this flag keep the codec headers in the file's header instead of the
        // stream. It has to be set before avcodec_open2, which produces them.
        if (oc->oformat->flags & AVFMT_GLOBALHEADER)
            venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary *o = nullptr;
        av_dict_set(&o, "preset", s.preset.c_str(), 0);
        av_dict_set(&o, "crf", s.crf.c_str(), 0);
        av_dict_set(&o, "threads", "auto", 0);
        // Options the encoder does not know are left in the dictionary rather than failing the
        // open, so one without a crf option still opens.
        int ret = avcodec_open2(venc, codec, &o);
        av_dict_free(&o);
        if (ret < 0)
            return ret;
        // Width and height are the same on both sides, so only the pixel format changes. When it
        // already matches, sws stays null and video_frame hands the decoder's picture straight to
        // the encoder.
        if (vdec->pix_fmt != venc->pix_fmt) {
            sws = sws_getContext(vdec->width, vdec->height, vdec->pix_fmt, venc->width, venc->height, venc->pix_fmt,
                                 SWS_BICUBIC, nullptr, nullptr, nullptr);
            converted->format = venc->pix_fmt;
            converted->width = venc->width;
            converted->height = venc->height;
            if (!sws || av_frame_get_buffer(converted, 0) < 0)
                return -1;
        }
        vout = avformat_new_stream(oc, nullptr);
        vout->time_base = venc->time_base;
        // Copied after the open, since the codec headers in extradata exist only from then on.
        return avcodec_parameters_from_context(vout->codecpar, venc);
    }

    int open_audio_encoder(const Settings &s)
    {
        const AVCodec *codec = avcodec_find_encoder_by_name(s.acodec.c_str());
        if (!codec || !(aenc = avcodec_alloc_context3(codec)))
            return -1;
        // a WAV file says how many channels, not which
        if (adec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&adec->ch_layout, adec->ch_layout.nb_channels);
        // the planar form of the input's format where the encoder takes it
        AVSampleFormat want = av_get_planar_sample_fmt(adec->sample_fmt);
        // The first listed format is the fallback. The loop does not stop at a match, so the last
        // match in the list wins. For s16 input, an encoder listing only fltp keeps fltp, and one
        // listing s16p gets s16p.
        aenc->sample_fmt = codec->sample_fmts[0];
        for (const AVSampleFormat *f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; f++)
            if (*f == want || *f == adec->sample_fmt)
                aenc->sample_fmt = *f;
        aenc->sample_rate = adec->sample_rate;
        av_channel_layout_copy(&aenc->ch_layout, &adec->ch_layout);
        aenc->time_base = AVRational{1, adec->sample_rate};
        aenc->bit_rate = s.abitrate;
        if (oc->oformat->flags & AVFMT_GLOBALHEADER)
            aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary *o = nullptr;
        av_dict_set(&o, "threads", "auto", 0);
        // Opening also sets frame_size, which audio_frame reads to cut its chunks.
        int ret = avcodec_open2(aenc, codec, &o);
        av_dict_free(&o);
        if (ret < 0)
            return ret;
        // Rate and channel layout are equal on both sides, so this changes only the sample format.
        // It is set up even when the formats match, because audio_frame puts every frame through
        // it.
        if (swr_alloc_set_opts2(&swr, &aenc->ch_layout, aenc->sample_fmt, aenc->sample_rate, &adec->ch_layout,
                                adec->sample_fmt, adec->sample_rate, 0, nullptr) < 0 ||
            swr_init(swr) < 0)
            return -1;
        // 4096 samples is only the starting size; av_audio_fifo_write enlarges the queue when
        // needed.
        if (!(fifo = av_audio_fifo_alloc(aenc->sample_fmt, aenc->ch_layout.nb_channels, 4096)))
            return -1;
        aout = avformat_new_stream(oc, nullptr);
        aout->time_base = aenc->time_base;
        return avcodec_parameters_from_context(aout->codecpar, aenc);
    }

    // Gives 0 on success or a number from 2 to 13 naming the step that failed; 1 is left to main
    // for wrong arguments.
    int run(const char *in, const char *out, const Settings &s)
    {
        frame = av_frame_alloc();
        converted = av_frame_alloc();
        chunk = av_frame_alloc();
        pkt = av_packet_alloc();
        opkt = av_packet_alloc();
        if (!frame || !converted || !chunk || !pkt || !opkt)
            return 2;
        if (avformat_open_input(&ic, in, nullptr, nullptr) < 0 || avformat_find_stream_info(ic, nullptr) < 0)
            return 3;
        vin = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        ain = av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (avformat_alloc_output_context2(&oc, nullptr, nullptr, out) < 0)
            return 4;
        // the streams the output format takes, as a converter's defaults pick them
        if (oc->oformat->video_codec == AV_CODEC_ID_NONE)
            vin = -1;
        if (oc->oformat->audio_codec == AV_CODEC_ID_NONE)
            ain = -1;
        // The decoder comes first, as the encoder is set up from it. Video before audio also makes
        // video output stream 0 when both are present.
        if (vin >= 0 && (open_decoder(ic->streams[vin], &vdec) < 0 || open_video_encoder(s) < 0))
            return 5;
        if (ain >= 0 && (open_decoder(ic->streams[ain], &adec) < 0 || open_audio_encoder(s) < 0))
            return 6;
        if (vin < 0 && ain < 0)
            return 7;
        // Opened only after the codecs, so a failure there leaves an existing output file
        // untouched.
        if (!(oc->oformat->flags & AVFMT_NOFILE) && avio_open(&oc->pb, out, AVIO_FLAG_WRITE) < 0)
            return 8;
        // Needs the streams with their codec parameters filled in, and must come before any packet
        // is written.
        if (avformat_write_header(oc, nullptr) < 0)
            return 9;

        while (av_read_frame(ic, pkt) >= 0) {
            int r = 0;
            if (pkt->stream_index == vin)
                r = decode(vdec, pkt, true);
            else if (pkt->stream_index == ain)
                r = decode(adec, pkt, false);
            av_packet_unref(pkt);
            if (r < 0)
                return 10;
        }
        // The order matters: the decoder's delayed pictures must reach the encoder before the null
        // frame closes it.
        if (vin >= 0 && (decode(vdec, nullptr, true) < 0 || video_frame(nullptr) < 0))
            return 11;
        // The same for audio, where the null frame also empties the sample queue.
        if (ain >= 0 && (decode(adec, nullptr, false) < 0 || audio_frame(nullptr) < 0))
            return 12;
        // Also writes out packets the muxer still held for interleaving, so it must follow both
        // drains.
        return av_write_trailer(oc) < 0 ? 13 : 0;
    }
};

void print_versions()
{
    printf("libraries %s\n", av_version_info());
    const struct {
        const char *name;
        unsigned version;
    } libs[] = {{"libavutil", avutil_version()},     {"libavcodec", avcodec_version()},
                {"libavformat", avformat_version()}, {"libswscale", swscale_version()},
                {"libswresample", swresample_version()}};
    // Each version is packed as major, minor and micro from the high bits down: 0x010203 prints as
    // 1.2.3.
    for (const auto &l : libs)
        printf("%-14s %u.%u.%u\n", l.name, l.version >> 16, (l.version >> 8) & 0xff, l.version & 0xff);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && !strcmp(argv[1], "--version")) {
        print_versions();
        return 0;
    }
    if (argc < 3) {
        fprintf(stderr, "usage: orv-bench-direct --version | IN OUT [--vcodec NAME --preset P --crf N] "
                        "[--acodec NAME --abitrate BPS]\n");
        return 1;
    }
    Settings s;
    // Options are read in pairs after the two file names; a last key with no value after it is not
    // looked at.
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--vcodec")
            s.vcodec = value;
        else if (key == "--preset")
            s.preset = value;
        else if (key == "--crf")
            s.crf = value;
        else if (key == "--acodec")
            s.acodec = value;
        else if (key == "--abitrate")
            s.abitrate = atoll(value.c_str());
        else {
            fprintf(stderr, "unknown option %s\n", key.c_str());
            return 1;
        }
    }
    av_log_set_level(AV_LOG_ERROR);
    // The temporary Job is destroyed at the end of this statement, so the files are closed before
    // the message below is printed.
    int rc = Job().run(argv[1], argv[2], s);
    if (rc)
        fprintf(stderr, "%s -> %s failed at step %d\n", argv[1], argv[2], rc);
    return rc;
}
