// Opening outputs: automatic stream selection, encoders and stream copy, the
// per-stream settings, bitstream filters, two-pass logs, presets,
// attachments, complex graph outputs and the file-level checks.
#include "tests/engine/io_test_support.h"

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

using namespace iotest;

namespace {

// True for anything stat can reach, directories included; false on any stat failure, so a
// permission problem reads the same as a missing file.
bool exists(const std::string &p)
{
    struct stat sb;
    return stat(p.c_str(), &sb) == 0;
}

// Binary mode keeps the bytes exactly as given. The stream closes when the function returns, so
// the engine reads the full text afterwards. A failed open is not reported here and would show up
// later as a failed check in the test.
void write_text(const std::string &p, const std::string &text)
{
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Base fixture for the output tests. A test builds its media, passes a command line to parse_args,
// then reads the engine's global records: nb_output_streams, output_files, and the streams through
// ost() and ist(). ost(i) counts across output files, so the second file's streams follow the
// first file's.
class OutputOpen : public EngineIoTest {
protected:
    std::string av()
    {
        // The clip is made on the first call and its path is reused, so a test can call this
        // repeatedly at no cost. Stream 0 is video and stream 1 is audio, which the index checks
        // in the tests rely on.
        if (av_.empty()) {
            testmedia::MediaSpec spec;
            spec.duration = 1.0;
            spec.tags = {{"title", "Hello"}};
            av_ = media(spec, "av.mkv");
        }
        return av_;
    }
    // Streams: 0 video 160x120, 1 mono audio, 2 video 320x240, 3 stereo audio.
    std::string small_then_big()
    {
        // The weaker streams come first on purpose: a selection that simply took the first stream
        // of a type would pick 0 and 1 and fail the test.
        testmedia::MediaSpec small;
        small.duration = 0.5;
        small.width = 160;
        small.height = 120;
        small.channels = 1;
        testmedia::MediaSpec big;
        // Size and channel count are left at the MediaSpec defaults, which must stay above 160x120
        // and mono for the selection tests to mean anything.
        big.duration = 0.5;
        const std::string out = path("mixed.mkv");
        // EXPECT is used because ASSERT macros need a function returning void. The list order
        // fixes the stream numbers: the small file gives 0 and 1, the big one 2 and 3.
        EXPECT_TRUE(merge_media(out, {media(small, "small.mkv"), media(big, "big.mkv")}));
        return out;
    }
    // Builds a path and nothing else; the file appears when the engine opens it.
    std::string out(const char *name = "out.mkv") { return path(name); }

    // Empty until av() has made the clip.
    std::string av_;
};

TEST_F(OutputOpen, AutomaticSelectionTakesTheLargestVideoAndMostChannels)
{
    const std::string in = small_then_big();
    ASSERT_EQ(parse_args({"-i", in, out()}), 0);
    ASSERT_EQ(nb_output_files, 1);
    // Fatal check, because the ost() lookups below need both records to exist.
    ASSERT_EQ(nb_output_streams, 2);
    EXPECT_EQ(ost(0)->source_index, 2);
    EXPECT_EQ(ost(1)->source_index, 3);

    // State shared by both automatically chosen streams, one video and one audio, with no
    // per-stream options given.
    for (int i = 0; i < 2; i++) {
        OutputStream *o = ost(i);
        InputStream *src = ist(o->source_index);
        EXPECT_EQ(o->file_index, 0);
        EXPECT_EQ(o->index, i);
        EXPECT_EQ(o->st, output_files[0]->ctx->streams[i]);
        // Without an explicit sync source, a stream is synchronised to the input stream it is made
        // from.
        EXPECT_EQ(o->sync_ist, src);
        EXPECT_EQ(o->encoding_needed, 1);
        EXPECT_EQ(o->stream_copy, 0);
        ASSERT_NE(o->enc, nullptr);
        EXPECT_EQ(o->enc->type, src->st->codecpar->codec_type);
        ASSERT_NE(o->enc_ctx, nullptr);
        ASSERT_NE(o->ref_par, nullptr);
        // INT64_MAX stands for no frame limit.
        EXPECT_EQ(o->max_frames, INT64_MAX);
        // -1 means the option was not given; PerStreamSettingsAndGraphConstraints shows it
        // becoming 1.
        EXPECT_EQ(o->copy_prior_start, -1);
        EXPECT_EQ(o->max_muxing_queue_size, 128);
        ASSERT_NE(o->muxing_queue, nullptr);
        // The queue is allocated on opening but holds nothing, since no packet has been produced
        // yet.
        EXPECT_EQ(av_fifo_can_read(o->muxing_queue), 0u);
        EXPECT_EQ(o->last_mux_dts, AV_NOPTS_VALUE);
        ASSERT_NE(o->filter, nullptr);
        // The stream and its graph output point at each other, so both links have to be set
        // together.
        EXPECT_EQ(o->filter->ost, o);
        EXPECT_EQ(src->discard, 0);
        EXPECT_EQ(src->st->discard, AVDISCARD_NONE);
        // decoding_needed is a set of bits, so the test masks the one it wants rather than
        // comparing the whole value.
        EXPECT_EQ(src->decoding_needed & DECODING_FOR_OST, DECODING_FOR_OST);
    }
    // With no -vf or -af, encoded streams still get a graph made of a pass-through filter: null
    // for video and anull for audio.
    EXPECT_STREQ(ost(0)->avfilter, "null");
    EXPECT_STREQ(ost(1)->avfilter, "anull");
    // -1 is the unset state, distinct from 0, which is a real value that -top 0 stores.
    EXPECT_EQ(ost(0)->top_field_first, -1);
    // One simple graph for each of the two encoded streams.
    EXPECT_EQ(nb_filtergraphs, 2);
    // Unused streams stay discarded.
    EXPECT_EQ(ist(0)->discard, 1);
    EXPECT_EQ(ist(0)->st->discard, AVDISCARD_ALL);
    // The muxer context and its opened file.
    AVFormatContext *oc = output_files[0]->ctx;
    EXPECT_NE(oc->pb, nullptr);
    // In microseconds, so 0.7 s. This is the value used when -muxdelay is absent.
    EXPECT_EQ(oc->max_delay, 700000);
    // Position of this file's first stream in the global stream list.
    EXPECT_EQ(output_files[0]->ost_index, 0);
    // The largest values of their types mean no time limit here and no size limit below.
    EXPECT_EQ(output_files[0]->recording_time, INT64_MAX);
    EXPECT_EQ(output_files[0]->limit_filesize, UINT64_MAX);
}

TEST_F(OutputOpen, DisabledTypesAreNotSelected)
{
    const std::string in = small_then_big();
    // Output options apply to the next output file and are then reset. So -vn affects a.mkv alone
    // and -an affects v.mkv alone, which leaves audio stream 3 in the first and video stream 2 in
    // the second.
    ASSERT_EQ(parse_args({"-i", in, "-vn", out("a.mkv"), "-an", out("v.mkv")}), 0);
    ASSERT_EQ(nb_output_streams, 2);
    EXPECT_EQ(ost(0)->source_index, 3);
    EXPECT_EQ(ost(0)->file_index, 0);
    EXPECT_EQ(ost(1)->source_index, 2);
    EXPECT_EQ(ost(1)->file_index, 1);
    // One stream of a.mkv comes before it, so the second file starts at global index 1.
    EXPECT_EQ(output_files[1]->ost_index, 1);
}

TEST_F(OutputOpen, AttachedPictureIsTheOnlyVideoForAnApicMuxer)
{
    testmedia::MediaSpec spec;
    spec.duration = 0.5;
    spec.cover_art = true;
    const std::string in = media(spec, "cover.mp4");
    ASSERT_EQ(parse_args({"-i", in, out("cover.mp3"), out("film.mkv")}), 0);
    // -1 marks not found, and the ASSERT_GE checks below stop the test if either kind of video is
    // missing.
    int cover = -1, film = -1;
    // Finds the two video streams by their disposition instead of assuming the order in which the
    // mp4 demuxer lists them.
    for (int i = 0; i < nb_input_streams; i++) {
        if (ist(i)->st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
            continue;
        (ist(i)->st->disposition & AV_DISPOSITION_ATTACHED_PIC ? cover : film) = i;
    }
    ASSERT_GE(cover, 0);
    ASSERT_GE(film, 0);
    // Two per output: 0 and 1 are the picture and audio of the mp3, 2 and 3 the film and audio of
    // the mkv.
    ASSERT_EQ(nb_output_streams, 4);
    EXPECT_EQ(ost(0)->source_index, cover);
    EXPECT_EQ(ost(0)->enc->id, AV_CODEC_ID_PNG);
    EXPECT_EQ(ost(1)->st->codecpar->codec_type, AVMEDIA_TYPE_AUDIO);
    EXPECT_EQ(ost(2)->source_index, film);
}

TEST_F(OutputOpen, SubtitlesNeedAnEncoderOrAName)
{
    testmedia::MediaSpec spec;
    spec.duration = 0.5;
    spec.subtitles = {{0.1, 0.3, "hi"}};
    const std::string in = media(spec, "sub.mkv");
    // Three outputs from one input. The mkv has a default subtitle encoder, the plain mp4 gets no
    // subtitle stream, and the last mp4 gets one because -c:s names the encoder. That option comes
    // after none.mp4, so it does not reach it.
    ASSERT_EQ(parse_args({"-i", in, out("s.mkv"), out("none.mp4"), "-c:s", "mov_text", out("named.mp4")}), 0);
    ASSERT_EQ(nb_output_files, 3);
    // Counts the subtitle streams belonging to one output file, since the global list mixes the
    // streams of the three files.
    auto subtitle_streams = [this](int file) {
        int n = 0;
        for (int i = 0; i < nb_output_streams; i++)
            if (ost(i)->file_index == file && ost(i)->st->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE)
                n++;
        return n;
    };
    EXPECT_EQ(subtitle_streams(0), 1);
    EXPECT_EQ(subtitle_streams(1), 0);
    EXPECT_EQ(subtitle_streams(2), 1);
    // Subtitles are encoded without a filter graph.
    for (int i = 0; i < nb_output_streams; i++) {
        if (ost(i)->st->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE) {
            EXPECT_EQ(ost(i)->filter, nullptr);
        }
    }
}

TEST_F(OutputOpen, EncodersByNameDescriptorOrCopy)
{
    const std::string in = av();
    // Captured at verbose level so that the encoder match message checked below is included.
    LogCapture log(AV_LOG_VERBOSE);
    ASSERT_EQ(parse_args({"-i", in, "-c:v", "mpeg4", "-c:a", "copy", out("a.mkv"), "-c:v", "h264", "-an", out("b.mp4"),
                          "-c", "copy", out("c.mkv")}),
              0);
    // Two for a.mkv, one for b.mp4 because of -an, two for c.mkv; the global indexes are 0-1, 2
    // and 3-4.
    ASSERT_EQ(nb_output_streams, 5);
    EXPECT_STREQ(ost(0)->enc->name, "mpeg4");
    EXPECT_EQ(ost(0)->st->codecpar->codec_id, AV_CODEC_ID_MPEG4);
    EXPECT_EQ(ost(1)->stream_copy, 1);
    EXPECT_EQ(ost(1)->encoding_needed, 0);
    // A copied stream has neither an encoder nor a filter graph, so code that handles output
    // streams must expect null in both.
    EXPECT_EQ(ost(1)->enc, nullptr);
    EXPECT_EQ(ost(1)->filter, nullptr);
    // h264 names a codec rather than an encoder, so the lookup falls back from encoder names to
    // codec descriptors and finds libx264.
    EXPECT_STREQ(ost(2)->enc->name, "libx264");
    EXPECT_TRUE(log.contains("Matched encoder 'libx264' for codec 'h264'.\n"));
    EXPECT_EQ(ost(3)->stream_copy, 1);
    EXPECT_EQ(ost(4)->stream_copy, 1);
    // A copied input is not decoded.
    EXPECT_EQ(ist(1)->decoding_needed, 0);
    // c.mkv copies the video, but the other two outputs encode it, so it still has to be decoded.
    EXPECT_EQ(ist(0)->decoding_needed, DECODING_FOR_OST);
}

TEST_F(OutputOpen, PerStreamSettingsAndGraphConstraints)
{
    const std::string in = av();
    LogCapture log(AV_LOG_WARNING);
    // One long command line that sets most per-stream and per-file options at once. Where an
    // option appears both with and without a specifier, the later matching one wins: -frames 4
    // reaches both streams, then -frames:v 10 replaces it for video, leaving 10 and 4.
    ASSERT_EQ(parse_args({"-i", in, "-frames", "4", "-frames:v", "10", "-q:v", "3", "-tag:v", "mp4v", "-time_base:v", "1:600",
                          "-enc_time_base:a", "-1", "-max_muxing_queue_size:a", "400", "-disposition:a", "default",
                          "-copypriorss", "1", "-c:v", "mpeg4", "-s", "160x120", "-pix_fmt", "yuv444p", "-aspect",
                          "16:9", "-r", "30", "-force_key_frames", "1,2", "-top", "0", "-force_fps", "-ac", "1", "-ar",
                          "22050", "-sample_fmt", "s16", "-c:a", "ac3", "-apad", "whole_len=100", "-shortest", "-fs",
                          "1000000", "-ss", "0.1", "-t", "0.5", "-bitexact", "-muxpreload", "0.5", "-muxdelay", "0.2",
                          out("o.mkv")}),
              0);
    ASSERT_EQ(nb_output_streams, 2);
    OutputStream *v = ost(0), *a = ost(1);
    EXPECT_EQ(v->max_frames, 10);
    EXPECT_EQ(a->max_frames, 4);
    EXPECT_TRUE(log.contains("Applying unspecific -frames to non video streams, maybe you meant -vframes ?\n"));
    EXPECT_TRUE(v->enc_ctx->flags & AV_CODEC_FLAG_QSCALE);
    // The quality scale is stored in lambda units, so -q:v 3 becomes 3 times FF_QP2LAMBDA. The
    // QSCALE flag must go with it, or the encoder would not use fixed quality.
    EXPECT_EQ(v->enc_ctx->global_quality, 3 * FF_QP2LAMBDA);
    EXPECT_FALSE(a->enc_ctx->flags & AV_CODEC_FLAG_QSCALE);
    // The tag is set in the encoder context and in the stream parameters, and the two must agree.
    EXPECT_EQ(v->enc_ctx->codec_tag, MKTAG('m', 'p', '4', 'v'));
    EXPECT_EQ(v->st->codecpar->codec_tag, MKTAG('m', 'p', '4', 'v'));
    EXPECT_EQ(v->st->time_base.num, 1);
    EXPECT_EQ(v->st->time_base.den, 600);
    // -1 is accepted as a special numerator for the encoder time base, whereas 1:0 is refused in
    // the fatal error test.
    EXPECT_EQ(a->enc_timebase.num, -1);
    EXPECT_EQ(a->max_muxing_queue_size, 400);
    // The :a specifier keeps the new queue size away from video, which stays at the default.
    EXPECT_EQ(v->max_muxing_queue_size, 128);
    EXPECT_STREQ(a->disposition, "default");
    EXPECT_EQ(v->disposition, nullptr);
    EXPECT_EQ(v->copy_prior_start, 1);
    EXPECT_TRUE(v->enc_ctx->flags & AV_CODEC_FLAG_BITEXACT);
    EXPECT_TRUE(output_files[0]->ctx->flags & AVFMT_FLAG_BITEXACT);

    EXPECT_EQ(v->enc_ctx->width, 160);
    EXPECT_EQ(v->enc_ctx->height, 120);
    EXPECT_EQ(v->enc_ctx->pix_fmt, AV_PIX_FMT_YUV444P);
    EXPECT_EQ(v->frame_aspect_ratio.num, 16);
    EXPECT_EQ(v->frame_aspect_ratio.den, 9);
    EXPECT_EQ(v->frame_rate.num, 30);
    EXPECT_STREQ(v->forced_keyframes, "1,2");
    EXPECT_EQ(v->top_field_first, 0);
    EXPECT_EQ(v->force_fps, 1);
    EXPECT_EQ(a->enc_ctx->ch_layout.nb_channels, 1);
    EXPECT_EQ(a->enc_ctx->sample_rate, 22050);
    EXPECT_EQ(a->enc_ctx->sample_fmt, AV_SAMPLE_FMT_S16);
    EXPECT_STREQ(a->apad, "whole_len=100");

    OutputFile *of = output_files[0];
    EXPECT_EQ(of->shortest, 1);
    EXPECT_EQ(of->limit_filesize, 1000000u);
    // Times are held in microseconds: -ss 0.1 gives 100000 and -t 0.5 gives 500000.
    EXPECT_EQ(of->start_time, 100000);
    EXPECT_EQ(of->recording_time, 500000);
    EXPECT_EQ(of->ctx->duration, 500000);
    EXPECT_EQ(of->ctx->max_delay, 200000);
    // The preload is handed to the muxer as a text option, also in microseconds: 0.5 s becomes
    // "500000".
    EXPECT_EQ(dict_get(of->opts, "preload"), "500000");

    // What the encoders ask of their graphs.
    OutputFilter *vf = v->filter, *af = a->filter;
    // The size, rate and formats given for the encoders are repeated on the graph outputs, so that
    // the graph delivers frames the encoder was set up for.
    EXPECT_EQ(vf->width, 160);
    EXPECT_EQ(vf->height, 120);
    EXPECT_EQ(vf->frame_rate.num, 30);
    EXPECT_EQ(vf->format, AV_PIX_FMT_YUV444P);
    // A single fixed format was chosen, so no list of alternatives is offered.
    EXPECT_EQ(vf->formats, nullptr);
    EXPECT_EQ(af->format, AV_SAMPLE_FMT_S16);
    EXPECT_EQ(af->sample_rate, 22050);
    EXPECT_EQ(af->channel_layout, static_cast<uint64_t>(AV_CH_LAYOUT_MONO));
}

TEST_F(OutputOpen, GraphConstraintsFromTheEncoderLists)
{
    const std::string in = av();
    // No size, sample format, rate or layout is given here, so the graph outputs must take their
    // choices from what each encoder supports. The two -pix_fmt forms differ: a bare + names no
    // format, while +yuv420p names one.
    ASSERT_EQ(parse_args({"-i", in, "-c:v", "mpeg4", "-c:a", "ac3", "-pix_fmt", "+", out("a.mkv"), "-c:v", "mpeg4",
                          "-pix_fmt", "+yuv420p", "-an", out("b.mkv")}),
              0);
    OutputFilter *vf = ost(0)->filter, *af = ost(1)->filter;
    EXPECT_EQ(ost(0)->keep_pix_fmt, 1);
    // -1 means no fixed format; the choice is left to the formats list.
    EXPECT_EQ(vf->format, -1);
    ASSERT_NE(vf->formats, nullptr);
    EXPECT_EQ(vf->formats[0], AV_PIX_FMT_YUV420P);
    // Zero means no size was asked for, so the graph may keep that of its input.
    EXPECT_EQ(vf->width, 0);
    ASSERT_NE(af->formats, nullptr);
    EXPECT_EQ(af->formats[0], AV_SAMPLE_FMT_FLTP);
    // The sample format list ends with -1, so code that walks it must stop there.
    EXPECT_EQ(af->formats[1], -1);
    ASSERT_NE(af->sample_rates, nullptr);
    EXPECT_EQ(af->sample_rates[0], 48000);
    ASSERT_NE(af->channel_layouts, nullptr);
    EXPECT_NE(af->channel_layouts[0], 0u);
    // Zero means no single layout is fixed; the candidates are in channel_layouts.
    EXPECT_EQ(af->channel_layout, 0u);
    EXPECT_EQ(ost(2)->keep_pix_fmt, 1);
    // With a name after the +, both the keep flag and a fixed format are set.
    EXPECT_EQ(ost(2)->filter->format, AV_PIX_FMT_YUV420P);
}

TEST_F(OutputOpen, BitstreamFiltersInOrderWithOptions)
{
    const std::string in = av();
    // A comma separates filters and keeps their order. In noise=3 the value has no key, so it goes
    // to the filter's first option, amount.
    ASSERT_EQ(parse_args({"-i", in, "-c", "copy", "-bsf:v", "null,noise=3", "-bsf:a", "aac_adtstoasc", out("o.mkv")}), 0);
    ASSERT_EQ(ost(0)->nb_bitstream_filters, 2);
    EXPECT_STREQ(ost(0)->bsf_ctx[0]->filter->name, "null");
    EXPECT_STREQ(ost(0)->bsf_ctx[1]->filter->name, "noise");
    uint8_t *amount = nullptr;
    // av_opt_get allocates the returned string, so the caller has to free it.
    ASSERT_GE(av_opt_get(ost(0)->bsf_ctx[1]->priv_data, "amount", 0, &amount), 0);
    EXPECT_STREQ(reinterpret_cast<char *>(amount), "3");
    av_free(amount);
    ASSERT_EQ(ost(1)->nb_bitstream_filters, 1);
    EXPECT_STREQ(ost(1)->bsf_ctx[0]->filter->name, "aac_adtstoasc");
}

TEST_F(OutputOpen, MatricesAndRateControlOverrides)
{
    std::string matrix;
    // Makes 64 comma-separated values without a trailing comma. The entry at index k is 2(k+1), so
    // index 0 holds 2, index 10 holds 22 and index 63 holds 128.
    for (int i = 1; i <= 64; i++)
        matrix += std::to_string(i * 2) + (i < 64 ? "," : "");
    const std::string in = av();
    // Overrides are separated by slashes, each holding start frame, end frame and a quality
    // number. A positive number is a quantiser, so 5 gives qscale 5 and factor 1.0. A negative one
    // is a percentage, so -50 gives qscale 0 and factor 0.5.
    ASSERT_EQ(parse_args({"-i", in, "-c:v", "mpeg4", "-intra_matrix", matrix, "-inter_matrix", matrix,
                          "-rc_override", "0,10,5/20,30,-50", "-an", out("o.mkv")}),
              0);
    AVCodecContext *enc = ost(0)->enc_ctx;
    ASSERT_NE(enc->intra_matrix, nullptr);
    EXPECT_EQ(enc->intra_matrix[0], 2);
    EXPECT_EQ(enc->intra_matrix[63], 128);
    ASSERT_NE(enc->inter_matrix, nullptr);
    EXPECT_EQ(enc->inter_matrix[10], 22);
    ASSERT_EQ(enc->rc_override_count, 2);
    EXPECT_EQ(enc->rc_override[0].start_frame, 0);
    EXPECT_EQ(enc->rc_override[0].end_frame, 10);
    EXPECT_EQ(enc->rc_override[0].qscale, 5);
    EXPECT_FLOAT_EQ(enc->rc_override[0].quality_factor, 1.0f);
    EXPECT_EQ(enc->rc_override[1].qscale, 0);
    EXPECT_FLOAT_EQ(enc->rc_override[1].quality_factor, 0.5f);
}

TEST_F(OutputOpen, TwoPassLogsAreOnePerStream)
{
    const std::string in = av();
    // Mapping the same video twice makes two output streams, which must not share a statistics
    // file; the stream index goes into the name, giving pl-0.log and pl-1.log. The prefix is
    // relative, so the checks below rely on the working directory being the test's own folder.
    ASSERT_EQ(parse_args({"-i", in, "-map", "0:v", "-map", "0:v", "-c:v", "mpeg4", "-pass", "1", "-passlogfile",
                          "pl", out("o.mkv")}),
              0);
    ASSERT_EQ(nb_output_streams, 2);
    for (int i = 0; i < 2; i++) {
        EXPECT_NE(ost(i)->logfile, nullptr);
        EXPECT_TRUE(ost(i)->enc_ctx->flags & AV_CODEC_FLAG_PASS1);
        EXPECT_EQ(dict_get(ost(i)->encoder_opts, "flags"), "+pass1");
        EXPECT_STREQ(ost(i)->logfile_prefix, "pl");
    }
    EXPECT_TRUE(exists(path("pl-0.log")));
    EXPECT_TRUE(exists(path("pl-1.log")));
    // Clears the engine's records before the next command line, so that ost(0) refers to the new
    // run.
    free_run_records();

    // The next run gives no -passlogfile, so this must carry the default prefix and stream index
    // 0.
    write_text(path("ffmpeg2pass-0.log"), "stats of pass one");
    ASSERT_EQ(parse_args({"-i", in, "-c:v", "mpeg4", "-pass", "2", "-an", out("o.mkv")}), 0);
    ASSERT_NE(ost(0)->enc_ctx->stats_in, nullptr);
    EXPECT_STREQ(ost(0)->enc_ctx->stats_in, "stats of pass one");
    // Pass 2 reads the log into stats_in as a string and opens no file for writing.
    EXPECT_EQ(ost(0)->logfile, nullptr);
    free_run_records();

    // libx264 handles its own statistics file, so it receives the name through its stats option
    // and the engine opens no log. Pass 3 sets both the pass 1 and pass 2 flags.
    ASSERT_EQ(parse_args({"-i", in, "-c:v", "libx264", "-pass", "3", "-an", out("o.mkv")}), 0);
    EXPECT_EQ(dict_get(ost(0)->encoder_opts, "stats"), "ffmpeg2pass-0.log");
    EXPECT_EQ(dict_get(ost(0)->encoder_opts, "flags"), "+pass1+pass2");
    EXPECT_EQ(ost(0)->logfile, nullptr);
}

// Points the engine's preset search at a folder inside the test directory through AVCONV_DATADIR,
// and puts the variable back afterwards so later tests in the process see their original
// environment.
class PresetFiles : public OutputOpen {
protected:
    void SetUp() override
    {
        OutputOpen::SetUp();
        const char *old = getenv("AVCONV_DATADIR");
        // The value is copied because the pointer from getenv may stop being valid once setenv
        // changes the variable.
        if (old)
            saved_ = old;
        // Tells an unset variable from an empty one. It is set before the ASSERT below, because
        // TearDown runs even when SetUp fails and needs it to restore the right state.
        had_ = old != nullptr;
        ASSERT_EQ(mkdir(path("presets").c_str(), 0755), 0);
        setenv("AVCONV_DATADIR", path("presets").c_str(), 1);
    }
    void TearDown() override
    {
        if (had_)
            setenv("AVCONV_DATADIR", saved_.c_str(), 1);
        else
            unsetenv("AVCONV_DATADIR");
        OutputOpen::TearDown();
    }
    std::string saved_;
    bool had_ = false;
};

TEST_F(PresetFiles, EncoderPresetAddsWithoutReplacing)
{
    // Both files match -pre:v good, but the one prefixed with the encoder name wins, so qmin is 4
    // and not 9. Comment and blank lines are skipped.
    write_text(path("presets/mpeg4-good.avpreset"), "# a comment\n\nqmin=4\nqmax=20\n");
    write_text(path("presets/good.avpreset"), "qmin=9\n");
    const std::string in = av();
    ASSERT_EQ(parse_args({"-i", in, "-c:v", "mpeg4", "-qmax", "10", "-pre:v", "good", "-an", out("o.mkv")}), 0);
    EXPECT_EQ(dict_get(ost(0)->encoder_opts, "qmin"), "4");
    // The command line already set qmax to 10, and the preset's 20 does not replace it.
    EXPECT_EQ(dict_get(ost(0)->encoder_opts, "qmax"), "10");
}

TEST_F(PresetFiles, BadOrMissingPresetEndsTheRun)
{
    // The first line is valid and the second has no equals sign, so the failure comes part way
    // through the file.
    write_text(path("presets/bad.avpreset"), "qmin=4\nnot an option line\n");
    const std::string in = av();
    struct Case {
        const char *preset;
        std::string message;
    } cases[] = {
        {"bad", "Invalid line found in the preset file.\n"},
        {"nosuch", "Preset nosuch specified for stream 0:0, but could not be opened.\n"},
    };
    for (const auto &c : cases) {
        // A new capture per case keeps one case's message from satisfying the next.
        LogCapture log;
        EXPECT_EQ(test_support::run_engine({"-i", in, "-c:v", "mpeg4", "-pre:v", c.preset, "-an", "-y", out("o.mkv")}), 1);
        EXPECT_TRUE(log.contains(c.message)) << log.text();
    }
}

TEST_F(OutputOpen, AttachmentsArePaddedAndNamed)
{
    ASSERT_EQ(mkdir(path("fonts").c_str(), 0755), 0);
    // Placed in a subfolder so the filename tag checked at the end proves that the directory part
    // is dropped.
    const std::string font = path("fonts/font.ttf");
    write_text(font, "TTFDATA");
    const std::string in = av();
    ASSERT_EQ(parse_args({"-i", in, "-c", "copy", "-attach", font, out("o.mkv")}), 0);
    ASSERT_EQ(nb_output_streams, 3);
    // Attachments are added after the two copied media streams, hence index 2.
    OutputStream *att = ost(2);
    AVCodecParameters *par = att->st->codecpar;
    EXPECT_EQ(par->codec_type, AVMEDIA_TYPE_ATTACHMENT);
    EXPECT_EQ(att->source_index, -1);
    EXPECT_EQ(att->stream_copy, 0);
    EXPECT_EQ(att->encoding_needed, 0);
    // Finished from the start, since its content sits in extradata and no packets will follow.
    EXPECT_NE(att->finished, 0);
    EXPECT_EQ(att->attachment_filename, font);
    // The size counts the seven bytes of content and leaves out the padding, which must still be
    // allocated and zeroed because FFmpeg's readers may run past the end.
    ASSERT_EQ(par->extradata_size, 7);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(par->extradata), 7), "TTFDATA");
    for (int i = 0; i < AV_INPUT_BUFFER_PADDING_SIZE; i++)
        ASSERT_EQ(par->extradata[7 + i], 0);
    EXPECT_EQ(dict_get(att->st->metadata, "filename"), "font.ttf");
}

TEST_F(OutputOpen, MappedInputAttachmentIsCopiedAndFinished)
{
    const std::string in = path("att.mkv");
    // Adds an attachment to the clip as stream 2, behind its video and audio.
    ASSERT_TRUE(merge_media(in, {av()}, {}, {{"font.ttf", "FONT"}}));
    ASSERT_EQ(parse_args({"-i", in, "-map", "0", "-c", "copy", out("o.mkv")}), 0);
    ASSERT_EQ(nb_output_streams, 3);
    OutputStream *att = ost(2);
    EXPECT_EQ(att->st->codecpar->codec_type, AVMEDIA_TYPE_ATTACHMENT);
    // Unlike a file given with -attach, this one has a source stream, is marked as a copy and has
    // no attachment_filename. It is still finished at once.
    EXPECT_EQ(att->source_index, 2);
    EXPECT_EQ(att->stream_copy, 1);
    EXPECT_NE(att->finished, 0);
    EXPECT_EQ(att->attachment_filename, nullptr);
    EXPECT_EQ(dict_get(att->st->metadata, "filename"), "font.ttf");
}

TEST_F(OutputOpen, ComplexGraphOutputsFeedStreams)
{
    const std::string in = av();
    ASSERT_EQ(parse_args({"-i", in, "-filter_complex", "[0:v]scale=160:120[small]", "-map", "[small]", "-map", "0:a",
                          "-c:v", "mpeg4", out("o.mkv")}),
              0);
    ASSERT_EQ(nb_output_streams, 2);
    OutputStream *v = ost(0);
    ASSERT_NE(v->filter, nullptr);
    // The frames come from a graph, which may have several inputs, so no single source stream is
    // recorded.
    EXPECT_EQ(v->source_index, -1);
    EXPECT_EQ(v->filter->ost, v);
    // The temporary description of the graph output is released once a stream has claimed it, and
    // the two are linked instead.
    EXPECT_EQ(v->filter->out_tmp, nullptr);
    EXPECT_EQ(v->filter->graph, filtergraphs[0]);
    EXPECT_EQ(ost(1)->source_index, 1);
    // The graph's input stream is decoded for the filter, not for a stream.
    EXPECT_EQ(ist(0)->decoding_needed, DECODING_FOR_FILTER);
    free_run_records();

    // An unlabeled output claims its media type in the first output file.
    ASSERT_EQ(parse_args({"-i", in, "-filter_complex", "[0:v]scale=160:120", "-c:v", "mpeg4", out("o.mkv")}), 0);
    ASSERT_EQ(nb_output_streams, 2);
    EXPECT_NE(ost(0)->filter, nullptr);
    EXPECT_EQ(ost(0)->source_index, -1);
    EXPECT_EQ(ost(1)->st->codecpar->codec_type, AVMEDIA_TYPE_AUDIO);
    EXPECT_EQ(ost(1)->source_index, 1);
}

TEST_F(OutputOpen, StreamIdsByPosition)
{
    const std::string in = av();
    // The option's form is output index, colon, id. It counts positions within the output, so 2:33
    // reaches the second copy of the video and the other two keep id 0.
    ASSERT_EQ(parse_args({"-i", in, "-streamid", "2:33", "-map", "0:v", "-map", "0:a", "-map", "0:v", "-c", "copy",
                          out("o.ts")}),
              0);
    ASSERT_EQ(nb_output_streams, 3);
    EXPECT_EQ(ost(0)->st->id, 0);
    EXPECT_EQ(ost(1)->st->id, 0);
    EXPECT_EQ(ost(2)->st->id, 33);
}

TEST_F(OutputOpen, CopyFlagsReachOnlyMatchingCopiedStreams)
{
    const std::string in = av();
    ASSERT_EQ(parse_args({"-i", in, "-c", "copy", "-flags2:a", "+fast", "-flags:v", "+bitexact", out("o.mkv")}), 0);
    // Copied streams have no encoder, yet they still own an enc_ctx, and that is where their flags
    // are kept.
    EXPECT_TRUE(ost(0)->enc_ctx->flags & AV_CODEC_FLAG_BITEXACT);
    EXPECT_FALSE(ost(1)->enc_ctx->flags & AV_CODEC_FLAG_BITEXACT);
}

TEST_F(OutputOpen, NonFatalMessagesLeaveTheRunGoing)
{
    const std::string in = av();
    // Set directly in the engine's global; the warning needs both passthrough sync and a given -r.
    video_sync_method = VSYNC_PASSTHROUGH;
    LogCapture log(AV_LOG_WARNING);
    // The audio bitrate finds no stream to apply to because -an removed the audio. That earns a
    // warning, not a failure, so parsing still returns 0.
    ASSERT_EQ(parse_args({"-i", in, "-r", "30", "-b:a", "64k", "-an", out("o.mp4")}), 0);
    EXPECT_TRUE(log.contains("Using -vsync 0 and -r can produce invalid output files\n"));
    EXPECT_TRUE(log.contains("Codec AVOption b (set bitrate (in bits/s)) specified for output file #0 (" +
                             out("o.mp4") + ") has not been used for any stream."))
        << log.text();
}

TEST_F(OutputOpen, FatalErrorsEndTheRunWithTheirMessage)
{
    const std::string in = av();
    const std::string script = path("graph.txt");
    write_text(script, "null");
    // Exists but has zero length, so attaching it passes the open step and fails at the size step.
    write_text(path("empty.ttf"), "");
    // One value short. The parser counts from 0 and misses the comma after the 63rd value, which
    // is why the expected message names coefficient 62.
    std::string short_matrix;
    for (int i = 1; i <= 63; i++)
        short_matrix += std::to_string(i) + (i < 63 ? "," : "");

    // Each case holds the options placed between the input and the output, and the text that must
    // appear in the log. Keep one fault per case, since the first fatal error ends the run. In the
    // double -map [x] case the first map claims the label, so the second no longer finds it.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-c:v", "nosuch"}, "Unknown encoder 'nosuch'\n"},
        {{"-c:v", "aac"}, "Invalid encoder type 'aac'\n"},
        {{"-c:v", "copy", "-vf", "scale=16:16"},
         "Filtergraph 'scale=16:16' was defined for video output stream 0:0 but codec copy was selected.\n"
         "Filtering and streamcopy cannot be used together.\n"},
        {{"-c:a", "copy", "-filter_script:a", script},
         "Filtergraph script '" + script + "' was defined for audio output stream 0:1 but codec copy was selected.\n"},
        {{"-vf", "null", "-filter_script:v", script}, "Both -filter and -filter_script set for output stream #0:0.\n"},
        {{"-vn", "-an"}, "Output file #0 does not contain any stream\n"},
        {{"-s", "big"}, "Invalid frame size: big.\n"},
        {{"-pix_fmt", "nosuch"}, "Unknown pixel format requested: nosuch.\n"},
        {{"-r", "fast"}, "Invalid framerate value: fast\n"},
        {{"-aspect", "0:1"}, "Invalid aspect ratio: 0:1\n"},
        {{"-time_base:v", "0:1"}, "Invalid time base: 0:1\n"},
        {{"-enc_time_base:v", "1:0"}, "Invalid time base: 1:0\n"},
        {{"-sample_fmt", "nosuch"}, "Invalid sample format 'nosuch'\n"},
        {{"-bsf:v", "bogus"}, "Unknown bitstream filter bogus\n"},
        {{"-c", "copy", "-bsf:v", "noise=nosuch=1"}, "Error parsing options for bitstream filter noise\n"},
        {{"-intra_matrix", short_matrix}, "Syntax error in matrix \"" + short_matrix + "\" at coeff 62\n"},
        {{"-rc_override", "1,2"}, "error parsing rc_override\n"},
        {{"-c:v", "mpeg4", "-pass", "2"}, "Error reading log file 'ffmpeg2pass-0.log' for pass-2 encoding\n"},
        {{"-attach", path("nosuch.ttf")}, "Could not open attachment file " + path("nosuch.ttf") + ".\n"},
        {{"-attach", path("empty.ttf")}, "Could not get size of the attachment " + path("empty.ttf") + ".\n"},
        {{"-skip_frame", "nokey"},
         "Codec AVOption skip_frame (skip decoding for the selected frames) specified for output file #0 (" +
             out("o.mkv") + ") is not an encoding option.\n"},
        {{"-streamid", "5"}, "Invalid value '5' for option 'streamid', required syntax is 'index:value'\n"},
        {{"-streamid", "1024:1"}, "The value for streamid was 1024 which is not within 0.000000 - 1023.000000\n"},
        {{"-map", "[nolabel]"},
         "Output with label 'nolabel' does not exist in any defined filter graph, or was already used elsewhere.\n"},
        {{"-filter_complex", "[0:v]null[x]", "-map", "[x]", "-map", "[x]"},
         "Output with label 'x' does not exist in any defined filter graph, or was already used elsewhere.\n"},
        {{"-filter_complex", "[0:v]null[x]", "-map", "[x]", "-c:v", "copy"},
         "Streamcopy requested for output stream 0:0, which is fed from a complex filtergraph. Filtering and "
         "streamcopy cannot be used together.\n"},
        {{"-filter_complex", "[0:v]null[x]", "-map", "[x]", "-vf", "hflip"},
         "Filtergraph 'hflip' was specified through the -vf/-af/-filter option for output stream 0:0, which is fed "
         "from a complex filtergraph.\n-vf/-af/-filter and -filter_complex cannot be used together for the same "
         "stream.\n"},
        {{"-filter_complex", "[0:a]anull[x]", "-map", "[x]", "-filter_script", script},
         "Filtergraph script '" + script + "' was specified through the -filter_script option for output stream "
                                           "0:0, which is fed from a complex filtergraph.\n-filter_script and "
                                           "-filter_complex cannot be used together for the same stream.\n"},
        {{"-ss", "3", "-to", "2"}, "-to value smaller than -ss; aborting.\n"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {"-i", in};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // -y allows overwriting, so an o.mkv left by an earlier case cannot stop the run before
        // the error under test.
        args.insert(args.end(), {"-y", out("o.mkv")});
        LogCapture log;
        EXPECT_EQ(test_support::run_engine(args), 1) << c.message;
        EXPECT_TRUE(log.contains(c.message)) << c.message << "\n--- got:\n" << log.text();
    }
}

TEST_F(OutputOpen, OutputWithoutInputsIsRefused)
{
    // The attachment is a real, non-empty file, so the refusal comes from the absence of inputs
    // and not from the attachment itself.
    write_text(path("font.ttf"), "TTF");
    LogCapture log;
    EXPECT_EQ(test_support::run_engine({"-attach", path("font.ttf"), "-y", out("o.mkv")}), 1);
    EXPECT_TRUE(log.contains("No input streams but output needs an input stream\n")) << log.text();
}

} // namespace
