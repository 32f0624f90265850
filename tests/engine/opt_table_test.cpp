// The option table, the per-file context's defaults and release, and the
// global settings with their reset between runs.
#include <cmath>

#include "tests/engine/opt_test_util.h"
#include "tests/support/engine_runs.h"
#include "tests/support/log_capture.h"

using namespace opttest;

namespace {

// These tests pin the option table as data, covering the order of its rows, the shape of each row,
// and the exact flags, help and destination of chosen ones. They then follow values to the two
// places they land: an OptionsContext, filled by init_options and released by uninit_options, and
// process-wide globals, restored by reset_global_options. The last tests start the engine twice in
// one process to show that a second run does not inherit the first one's settings. The
// expectations are literal copies, so adding, moving or rewording a row, or changing a default,
// means changing them here as well.
const char *const kRowNames[] = {
    "L", "h", "?", "help", "-help", "version", "formats", "codecs", "decoders", "encoders", "bsfs", "protocols",
    "filters", "pix_fmts", "layouts", "sample_fmts", "loglevel", "v", "report", "max_alloc", "cpuflags", "f", "y",
    "n", "ignore_unknown", "copy_unknown", "c", "codec", "pre", "map", "map_channel", "map_metadata",
    "map_chapters", "t", "to", "fs", "ss", "sseof", "seek_timestamp", "accurate_seek", "itsoffset", "itsscale",
    "timestamp", "metadata", "program", "dframes", "benchmark", "benchmark_all", "progress", "stdin", "timelimit",
    "dump", "hex", "re", "target", "vsync", "frame_drop_threshold", "async", "adrift_threshold", "copyts",
    "start_at_zero", "copytb", "shortest", "bitexact", "apad", "dts_delta_threshold", "dts_error_threshold",
    "xerror", "copyinkf", "copypriorss", "frames", "tag", "q", "qscale", "profile", "filter", "filter_threads",
    "filter_script", "reinit_filter", "filter_complex", "filter_complex_threads", "lavfi", "filter_complex_script",
    "stats", "attach", "dump_attachment", "stream_loop", "debug_ts", "max_error_rate", "discard", "disposition",
    "thread_queue_size", "find_stream_info", "vframes", "r", "s", "aspect", "pix_fmt", "bits_per_raw_sample",
    "intra", "vn", "rc_override", "vcodec", "sameq", "same_quant", "timecode", "pass", "passlogfile",
    "deinterlace", "psnr", "vstats", "vstats_file", "vstats_version", "vf", "intra_matrix", "inter_matrix",
    "chroma_intra_matrix", "top", "vtag", "qphist", "force_fps", "streamid", "force_key_frames", "ab", "b",
    "hwaccel", "hwaccel_device", "hwaccel_output_format", "hwaccels", "autorotate", "aframes", "aq", "ar", "ac",
    "an", "acodec", "atag", "vol", "sample_fmt", "channel_layout", "af", "guess_layout_max", "sn", "scodec", "stag",
    "fix_sub_duration", "canvas_size", "vc", "tvstd", "isync", "muxdelay", "muxpreload", "sdp_file", "time_base",
    "enc_time_base", "bsf", "absf", "vbsf", "apre", "vpre", "spre", "fpre", "max_muxing_queue_size", "dcodec", "dn",
    "init_hw_device", "filter_hw_device",
};

// Scans up to the row with a null name and returns the first exact match, so "c" does not find
// "codec". The result is null for an unknown name, and callers that dereference it directly rely
// on the name being in the table.
const OptionDef *row(const char *name)
{
    for (const OptionDef *po = options; po->name; po++)
        if (!strcmp(po->name, name))
            return po;
    return nullptr;
}

} // namespace

TEST(OptionTable, AllRowsInHelpOrder)
{
    std::vector<std::string> names;
    for (const OptionDef *po = options; po->name; po++)
        names.push_back(po->name);
    // Both sizes are asserted before the loop, since it uses one index for both arrays and would
    // run off the shorter one. A new row changes the name list and both counts.
    ASSERT_EQ(names.size(), 167u);
    ASSERT_EQ(std::size(kRowNames), 167u);
    for (size_t i = 0; i < names.size(); i++)
        EXPECT_EQ(names[i], kRowNames[i]) << "row " << i;
}

TEST(OptionTable, RowsAreWellFormed)
{
    for (const OptionDef *po = options; po->name; po++) {
        SCOPED_TRACE(po->name);
        EXPECT_TRUE(po->help && *po->help);
        // A per-file option has to say whether it belongs to inputs, outputs or both.
        if (po->flags & OPT_PERFILE) {
            EXPECT_TRUE(po->flags & (OPT_INPUT | OPT_OUTPUT));
        }
        // These bits tell the parser how to write a field it knows only by its offset.
        const int value_kinds = OPT_STRING | OPT_BOOL | OPT_INT | OPT_INT64 | OPT_TIME | OPT_FLOAT | OPT_DOUBLE;
        if (po->flags & (OPT_SPEC | OPT_OFFSET)) {
            EXPECT_TRUE(po->flags & value_kinds) << "a context field needs a type";
            // A row with a specifier addresses two adjacent members, the list pointer and the int
            // count right behind it. With 8-byte pointers that takes 12 bytes from the offset, and
            // they must end within the context.
            size_t need = po->flags & OPT_SPEC ? sizeof(SpecifierOpt *) + sizeof(int) : sizeof(int);
            EXPECT_LE(po->u.off + need, sizeof(OptionsContext));
        } else {
            // Handlers and plain variables share the union in u, so one null check on dst_ptr
            // covers both kinds.
            EXPECT_NE(po->u.dst_ptr, nullptr) << "a global setting or a handler";
        }
    }
    // The field a list shares with its count: the count follows the array.
    EXPECT_EQ(row("c")->u.off, offsetof(OptionsContext, codec_names));
    // Both spellings append to one list, so -c:v and -codec:a end up as two entries of the same
    // array.
    EXPECT_EQ(row("codec")->u.off, row("c")->u.off);
}

TEST(OptionTable, TellingRows)
{
    // The rows are picked to cover the ways a value can be delivered: y writes a global, ss a
    // context field, c a list with specifiers, vcodec goes through a per-file handler, and
    // hwaccels carries the exit flag.
    struct Case {
        const char *name;
        int flags;
        const char *help;
        const char *argname;
    } cases[] = {
        {"y", OPT_BOOL, "overwrite output files", nullptr},
        {"n", OPT_BOOL, "never overwrite output files", nullptr},
        {"f", HAS_ARG | OPT_STRING | OPT_OFFSET | OPT_INPUT | OPT_OUTPUT, "force format", "fmt"},
        {"c", HAS_ARG | OPT_STRING | OPT_SPEC | OPT_INPUT | OPT_OUTPUT, "codec name", "codec"},
        {"vcodec", HAS_ARG | OPT_PERFILE | OPT_INPUT | OPT_OUTPUT | OPT_VIDEO,
         "force video codec ('copy' to copy stream)", "codec"},
        {"dcodec", HAS_ARG | OPT_PERFILE | OPT_INPUT | OPT_OUTPUT | OPT_EXPERT | OPT_DATA,
         "force data codec ('copy' to copy stream)", "codec"},
        {"ss", HAS_ARG | OPT_OFFSET | OPT_TIME | OPT_INPUT | OPT_OUTPUT, "set the start time offset", "time_off"},
        {"t", HAS_ARG | OPT_OFFSET | OPT_TIME | OPT_INPUT | OPT_OUTPUT,
         "record or transcode \"duration\" seconds of audio/video", "duration"},
        {"map", HAS_ARG | OPT_EXPERT | OPT_PERFILE | OPT_OUTPUT, "set input stream mapping",
         "[-]input_file_id[:stream_specifier][,sync_file_id[:stream_specifier]]"},
        {"metadata", HAS_ARG | OPT_STRING | OPT_SPEC | OPT_OUTPUT, "add metadata", "string=string"},
        {"shortest", OPT_BOOL | OPT_EXPERT | OPT_OFFSET | OPT_OUTPUT, "finish encoding within shortest input",
         nullptr},
        {"dn", OPT_BOOL | OPT_OFFSET | OPT_INPUT | OPT_OUTPUT | OPT_VIDEO, "disable data", nullptr},
        {"s", HAS_ARG | OPT_STRING | OPT_VIDEO | OPT_SUBTITLE | OPT_SPEC | OPT_INPUT | OPT_OUTPUT,
         "set frame size (WxH or abbreviation)", "size"},
        {"ac", HAS_ARG | OPT_AUDIO | OPT_INT | OPT_SPEC | OPT_INPUT | OPT_OUTPUT, "set number of audio channels",
         "channels"},
        {"ab", HAS_ARG | OPT_VIDEO | OPT_PERFILE | OPT_OUTPUT, "audio bitrate (please use -b:a)", "bitrate"},
        {"dframes", HAS_ARG | OPT_PERFILE | OPT_OUTPUT | OPT_EXPERT, "set the number of data frames to output",
         "number"},
        {"frames", HAS_ARG | OPT_INT64 | OPT_SPEC | OPT_OUTPUT, "set the number of frames to output", "number"},
        {"filter_complex", HAS_ARG | OPT_EXPERT, "create a complex filtergraph", "graph_description"},
        {"bsf", HAS_ARG | OPT_EXPERT | OPT_STRING | OPT_SPEC | OPT_OUTPUT,
         "A comma-separated list of bitstream filters", "bitstream_filters"},
        {"re", OPT_BOOL | OPT_EXPERT | OPT_OFFSET | OPT_INPUT, "read input at native frame rate", ""},
        {"stream_loop", HAS_ARG | OPT_EXPERT | OPT_INT | OPT_OFFSET | OPT_INPUT,
         "set number of times input stream shall be looped", "loop count"},
        {"fs", HAS_ARG | OPT_INT64 | OPT_OFFSET | OPT_OUTPUT, "set the limit file size in bytes", "limit_size"},
        {"muxdelay", HAS_ARG | OPT_EXPERT | OPT_FLOAT | OPT_OFFSET | OPT_OUTPUT, "set the maximum demux-decode delay",
         "seconds"},
        {"vsync", HAS_ARG | OPT_EXPERT, "video sync method", ""},
        {"async", HAS_ARG | OPT_EXPERT | OPT_INT, "audio sync method", ""},
        {"find_stream_info", OPT_BOOL | OPT_EXPERT | OPT_PERFILE | OPT_INPUT,
         "read and decode the streams to fill missing information with heuristics", nullptr},
        {"hwaccels", OPT_EXIT, "show available HW acceleration methods", nullptr},
        {"init_hw_device", HAS_ARG | OPT_EXPERT, "initialise hardware device", "args"},
        {"h", OPT_EXIT, "show help", "topic"},
        {"timelimit", HAS_ARG | OPT_EXPERT, "set max runtime in seconds", "limit"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const OptionDef *po = row(c.name);
        // An assert and not an expect, because the row is dereferenced on the next lines.
        ASSERT_NE(po, nullptr);
        // Flags are compared whole, so a surplus bit fails just as a missing one does.
        EXPECT_EQ(po->flags, c.flags);
        EXPECT_STREQ(po->help, c.help);
        if (c.argname) {
            EXPECT_STREQ(po->argname, c.argname);
        } else {
            EXPECT_EQ(po->argname, nullptr);
        }
    }
    // Where the values go.
    EXPECT_EQ(row("y")->u.dst_ptr, &file_overwrite);
    // This row is per-file, yet its destination is a global. A value given for one input therefore
    // stays in force for the inputs after it.
    EXPECT_EQ(row("find_stream_info")->u.dst_ptr, &find_stream_info);
    EXPECT_EQ(row("max_error_rate")->u.dst_ptr, &max_error_rate);
    // The members are not named after the options, and ss and to share a type, so swapped offsets
    // would still compile.
    EXPECT_EQ(row("ss")->u.off, offsetof(OptionsContext, start_time));
    EXPECT_EQ(row("to")->u.off, offsetof(OptionsContext, stop_time));
    EXPECT_EQ(row("muxpreload")->u.off, offsetof(OptionsContext, mux_preload));
    EXPECT_EQ(row("enc_time_base")->u.off, offsetof(OptionsContext, enc_time_bases));
    // lavfi is a second name for filter_complex and must reach the same handler.
    EXPECT_EQ(row("lavfi")->u.func_arg, row("filter_complex")->u.func_arg);
    EXPECT_EQ(row("map")->u.func_arg, &opt_map);
    EXPECT_EQ(row("init_hw_device")->u.func_arg, &opt_init_hw_device);

    // The array is indexed by the group constants, so its order matters. An output has no
    // separator and is closed by a bare argument, while an input is closed by the argument of -i.
    // The flag is the direction an option must allow to be applied in that group.
    EXPECT_STREQ(ffmpeg_groups[GROUP_OUTFILE].name, "output url");
    EXPECT_EQ(ffmpeg_groups[GROUP_OUTFILE].sep, nullptr);
    EXPECT_EQ(ffmpeg_groups[GROUP_OUTFILE].flags, OPT_OUTPUT);
    EXPECT_STREQ(ffmpeg_groups[GROUP_INFILE].name, "input url");
    EXPECT_STREQ(ffmpeg_groups[GROUP_INFILE].sep, "i");
    EXPECT_EQ(ffmpeg_groups[GROUP_INFILE].flags, OPT_INPUT);
}

TEST(OptionsContextTest, Defaults)
{
    OptionsContext o;
    // The context is filled with a non-zero pattern first. A member that init_options failed to
    // set would then show up as garbage and not pass as an accidental zero.
    memset(&o, 0x5a, sizeof(o));
    init_options(&o);
    // Zero is a usable start time, so "not given" needs a value of its own.
    EXPECT_EQ(o.start_time, AV_NOPTS_VALUE);
    EXPECT_EQ(o.start_time_eof, AV_NOPTS_VALUE);
    // Durations, end times and sizes default to the largest value of their type, which stands for
    // no limit.
    EXPECT_EQ(o.recording_time, INT64_MAX);
    EXPECT_EQ(o.stop_time, INT64_MAX);
    EXPECT_EQ(o.limit_filesize, UINT64_MAX);
    // File index 0 is valid, so the unset state cannot be zero here either.
    EXPECT_EQ(o.chapters_input_file, INT_MAX);
    EXPECT_EQ(o.accurate_seek, 1);
    // 0.7 has no exact binary form, hence the tolerant comparison; the zero below can be compared
    // exactly.
    EXPECT_FLOAT_EQ(o.mux_max_delay, 0.7f);
    EXPECT_EQ(o.mux_preload, 0.0f);
    EXPECT_EQ(o.input_ts_offset, 0);
    EXPECT_EQ(o.format, nullptr);
    EXPECT_EQ(o.nb_codec_names, 0);
    EXPECT_EQ(o.codec_names, nullptr);
    EXPECT_EQ(o.nb_stream_maps, 0);
    EXPECT_EQ(o.g, nullptr);
}

class OptionsContextRelease : public OptTest {};

// Every list, string and array the context owns is released (the sanitizer
// build turns a forgotten one into a failure).
TEST_F(OptionsContextRelease, FreesListsStringsAndArrays)
{
    // The context only points to its group. The group, with any codec options the handlers add to
    // it, stays with this test.
    OptionGroup g{};
    OptionsContext o;
    init_options(&o);
    // Must follow init_options, which sets the pointer to null.
    o.g = &g;
    // f appears twice, so its second value has to replace, and release, a string the context
    // already owns. tag:v and vtag feed the same list by different routes, a direct store and a
    // handler.
    const char *pairs[][2] = {
        {"f", "mp4"},          {"c:v", "libx264"},     {"codec:a", "aac"},      {"r", "25"},
        {"s:v", "640x360"},    {"pix_fmt", "yuv420p"}, {"itsscale", "2"},       {"metadata:s:a", "k=v"},
        {"tag:v", "xvid"},     {"q:v", "2"},           {"filter:a", "anull"},   {"bsf:a", "aac_adtstoasc"},
        {"apad", "pad_len=1"}, {"disposition", "0"},   {"time_base", "1:25"},   {"frames:d", "3"},
        {"ac", "2"},           {"autorotate", "0"},    {"hwaccel", "none"},     {"force_key_frames", "0"},
        {"vtag", "mp4v"},      {"f", "matroska"},
    };
    // Keys are passed without the dash, and a negative result means failure. The assert stops the
    // test early because the counts below depend on every pair being stored.
    for (auto &p : pairs)
        ASSERT_GE(parse_option(&o, p[0], p[1], options), 0) << p[0];
    // These arrays are built by hand, without going through the -map handler, which looks at
    // opened inputs. They use the av_ allocators because uninit_options releases them the same
    // way.
    o.stream_maps = static_cast<StreamMap *>(av_calloc(2, sizeof(StreamMap)));
    o.nb_stream_maps = 2;
    // Only the second map has a label, so the release has to visit every element and cope with a
    // null label on the first.
    o.stream_maps[1].linklabel = av_strdup("outv");
    o.streamid_map = static_cast<int *>(av_calloc(3, sizeof(int)));
    o.nb_streamid_map = 3;

    EXPECT_STREQ(o.format, "matroska");
    EXPECT_EQ(o.nb_codec_names, 2);
    EXPECT_EQ(o.nb_codec_tags, 2);

    uninit_options(&o);
    // Pointers and counts must be cleared as well as released, so that nothing in the context
    // still refers to freed memory.
    EXPECT_EQ(o.format, nullptr);
    EXPECT_EQ(o.nb_codec_names, 0);
    EXPECT_EQ(o.codec_names, nullptr);
    EXPECT_EQ(o.nb_metadata, 0);
    EXPECT_EQ(o.stream_maps, nullptr);
    EXPECT_EQ(o.nb_stream_maps, 0);
    EXPECT_EQ(o.streamid_map, nullptr);
    // uninit_options leaves the group's dictionary alone, so it is freed here.
    av_dict_free(&g.codec_opts);
}

class GlobalSettings : public OptTest {};

TEST_F(GlobalSettings, StartValuesAndResetAfterARunChangedThem)
{
    {
        // Every value differs from its default; vstats_version is set to 1 because 2 is the
        // default. The closing -i in.mkv gives -nofind_stream_info an input group to belong to,
        // and no file of that name is opened.
        Parsed p({"-y", "-n", "-ignore_unknown", "-copy_unknown", "-benchmark", "-benchmark_all", "-nostdin",
                  "-dump", "-hex", "-frame_drop_threshold", "1.5", "-async", "1", "-adrift_threshold", "2",
                  "-copyts", "-start_at_zero", "-copytb", "1", "-dts_delta_threshold", "3", "-dts_error_threshold",
                  "4", "-xerror", "-filter_threads", "2", "-filter_complex_threads", "3", "-nostats", "-debug_ts",
                  "-max_error_rate", "0.25", "-bits_per_raw_sample", "10", "-intra", "-deinterlace", "-psnr",
                  "-vstats_version", "1", "-qphist", "-vol", "512", "-isync", "-vsync", "cfr", "-vstats_file",
                  "stats.log", "-sdp_file", "x.sdp", "-nofind_stream_info", "-i", "in.mkv"});
        ASSERT_EQ(p.split_ret, 0);
        ASSERT_EQ(p.apply_global(), 0);
        // find_stream_info is written here and not by the global group, because its row is
        // per-file.
        ASSERT_EQ(p.apply_inputs(), 0);
    }
    // A sample of the settings is checked first. Without it the checks after the reset could pass
    // even if the options had never taken effect.
    EXPECT_EQ(file_overwrite, 1);
    EXPECT_EQ(stdin_interaction, 0);
    EXPECT_EQ(print_stats, 0);
    EXPECT_EQ(video_sync_method, VSYNC_CFR);
    EXPECT_EQ(audio_volume, 512);
    EXPECT_FLOAT_EQ(max_error_rate, 0.25f);
    EXPECT_EQ(find_stream_info, 0);
    // The vector's strings are already gone, since Parsed went out of scope above, so both file
    // names must be copies of their own.
    EXPECT_STREQ(vstats_filename, "stats.log");
    EXPECT_STREQ(sdp_filename, "x.sdp");

    // No option sets this one. It is engine state that the reset has to clear along with the
    // settings.
    input_stream_potentially_available = 1;
    reset_global_options();

    EXPECT_EQ(file_overwrite, 0);
    EXPECT_EQ(no_file_overwrite, 0);
    EXPECT_EQ(ignore_unknown_streams, 0);
    EXPECT_EQ(copy_unknown_streams, 0);
    EXPECT_EQ(do_benchmark, 0);
    EXPECT_EQ(do_benchmark_all, 0);
    EXPECT_EQ(stdin_interaction, 1);
    EXPECT_EQ(do_pkt_dump, 0);
    EXPECT_EQ(do_hex_dump, 0);
    EXPECT_EQ(frame_drop_threshold, 0.0f);
    EXPECT_EQ(audio_sync_method, 0);
    EXPECT_FLOAT_EQ(audio_drift_threshold, 0.1f);
    EXPECT_EQ(copy_ts, 0);
    EXPECT_EQ(start_at_zero, 0);
    // -1 means not chosen and is distinct from both 0 and the 1 typed above. print_stats uses the
    // same convention, so its default differs from an explicit -nostats.
    EXPECT_EQ(copy_tb, -1);
    EXPECT_EQ(dts_delta_threshold, 10.0f);
    EXPECT_EQ(dts_error_threshold, 108000.0f);
    EXPECT_EQ(exit_on_error, 0);
    EXPECT_EQ(filter_nbthreads, 0);
    EXPECT_EQ(filter_complex_nbthreads, 0);
    EXPECT_EQ(print_stats, -1);
    EXPECT_EQ(debug_ts, 0);
    // Written as a float expression and compared exactly; a rounded literal such as 0.6667f would
    // not match.
    EXPECT_EQ(max_error_rate, 2.0f / 3);
    EXPECT_EQ(find_stream_info, 1);
    EXPECT_EQ(frame_bits_per_raw_sample, 0);
    EXPECT_EQ(intra_only, 0);
    EXPECT_EQ(do_deinterlace, 0);
    EXPECT_EQ(do_psnr, 0);
    EXPECT_EQ(vstats_version, 2);
    EXPECT_EQ(qp_hist, 0);
    EXPECT_EQ(audio_volume, 256);
    EXPECT_EQ(input_sync, 0);
    EXPECT_EQ(video_sync_method, VSYNC_AUTO);
    // The pointers have to be null and not merely freed, because the fixture's TearDown calls the
    // reset again straight after this test.
    EXPECT_EQ(vstats_filename, nullptr);
    EXPECT_EQ(sdp_filename, nullptr);
    EXPECT_EQ(input_stream_potentially_available, 0);
}

namespace {

using test_support::run_engine;

} // namespace

// A later run must not inherit an earlier run's -y, -nostdin or sync method.
TEST(GlobalSettingsAcrossRuns, NextRunStartsFromTheDefaults)
{
    LogCapture log;
    // The vector names no output and the run returns 1, but its options have been applied by then.
    // They remain readable afterwards, because the defaults are restored when the next run starts,
    // not when this one ends.
    EXPECT_EQ(run_engine({"-y", "-nostdin", "-vsync", "vfr", "-nofind_stream_info"}), 1);
    EXPECT_EQ(file_overwrite, 1);
    EXPECT_EQ(video_sync_method, VSYNC_VFR);
    EXPECT_EQ(run_engine({"-vsync", "1"}), 1);
    EXPECT_EQ(file_overwrite, 0);
    EXPECT_EQ(stdin_interaction, 1);
    EXPECT_EQ(find_stream_info, 1);
    // -vsync 1 is honoured: the method is automatic again at the run start.
    EXPECT_EQ(video_sync_method, VSYNC_CFR);
}

TEST(GlobalSettingsAcrossRuns, AllocationLimitDoesNotOutliveTheRun)
{
    LogCapture log;
    EXPECT_EQ(run_engine({"-max_alloc", "4096"}), 1);
    EXPECT_EQ(run_engine({}), 1);
    // One mebibyte is 256 times the 4096-byte limit of the first run. libavutil keeps that limit
    // for the whole process, so av_malloc would return null here if the second run had not lifted
    // it.
    void *p = av_malloc(1 << 20);
    EXPECT_NE(p, nullptr);
    av_free(p);
}
