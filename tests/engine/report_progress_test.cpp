// Progress reporting: the report schedule, the job fields, WM_JOB_PROGRESS
// parameters per mode, the status line, the "-progress" block, the final
// statistics, the "-vstats" file and the benchmark marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/ffmpeg.h"
#include "platform/core/message.h"
#include "tests/engine/run_records.h"
#include "tests/support/log_capture.h"

namespace {

struct Message {
    WPARAM wparam;
    LPARAM lparam;
};

// The tests call print_report() directly with a made-up clock, so the half-second schedule needs
// no real waiting. The records, muxer and output file are real; frame counts, sizes and qualities
// are set by hand where a test needs exact numbers.
class Report : public ::testing::Test {
protected:
    void SetUp() override
    {
        input_ = make_test_media(dir_, "in.mkv");
        rec_.add_input(input_);
        out_ = rec_.add_output(dir_.path("out.mkv"));
        video_ = rec_.add_copy(out_, 0);
        audio_ = rec_.add_copy(out_, 1);
        char error[1024] = "";
        ASSERT_EQ(init_output_stream(video_, error, sizeof(error)), 0) << error;
        // The header waits for both streams: ReportBeforeHeader below initialises just the video
        // stream and finds header_written still false.
        ASSERT_EQ(init_output_stream(audio_, error, sizeof(error)), 0) << error;

        window_ = CreateMessageWindow([this](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            if (msg == WM_JOB_PROGRESS) {
                messages_.push_back({w, l});
                if (on_message_)
                    on_message_();
            }
            return 0;
        });
        job_.owner_window = window_;
        job_.total_seconds = 10;
        transcode_job = &job_;
        // The globals are set by hand because ffmpeg_main() does not run in these tests.
        progress_window = window_;
        reset_report_state();
    }

    void TearDown() override
    {
        // teardown() clears progress_window and transcode_job, so it runs while the window they
        // lead to still exists.
        rec_.teardown();
        DestroyWindow(window_);
    }

    // Muxes one video packet, moving the output position to `ms`.
    void mux_to(int64_t ms)
    {
        AVPacket *pkt = make_packet(ms, ms);
        int64_t ts = av_rescale_q(ms, AVRational{1, 1000}, video_->mux_timebase);
        pkt->pts = pkt->dts = ts;
        write_packet(output_files[out_], pkt, video_, 0);
        av_packet_free(&pkt);
    }

    // A report that is due: 500 ms after the previous one.
    void report(int last = 0)
    {
        // The clock is in microseconds. The first regular report after a reset just starts the
        // timer, so tests call print_report(0, 0, now_) once before they rely on this helper.
        now_ += 500000;
        print_report(last, 0, now_);
    }

    // Members are destroyed in reverse order, so the directory object outlives the records that
    // hold files in it.
    testmedia::TempDir dir_;
    std::string input_;
    RunRecords rec_;
    int out_ = -1;
    OutputStream *video_ = nullptr, *audio_ = nullptr;
    TranscodeJob job_;
    HWND window_ = nullptr;
    std::vector<Message> messages_;
    std::function<void()> on_message_;
    int64_t now_ = 10000000;
};

TEST_F(Report, ScheduleFirstReportOnlyStartsTheTimer)
{
    mux_to(2500);
    LogCapture log(AV_LOG_INFO);
    print_report(0, 0, now_); // starts the timer
    print_report(0, 0, now_ + 499999);
    EXPECT_TRUE(messages_.empty());
    EXPECT_FALSE(log.contains("size="));

    print_report(0, 0, now_ + 500000);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].wparam, 102u);
    // The position is cut to whole seconds before the percent is worked out: 2.5 s counts as 2,
    // and 2 * 100 / 10 gives 20, not 25.
    EXPECT_EQ(messages_[0].lparam, 20); // 2 s of 10
    EXPECT_EQ(job_.elapsed_seconds, 2);
    EXPECT_EQ(job_.percent, 20);

    // The next one is 500 ms after the last report, not after the first.
    print_report(0, 0, now_ + 900000);
    // 900 ms after the timer started, but just 400 ms after the last report, so nothing is due.
    EXPECT_EQ(messages_.size(), 1u);
    print_report(0, 0, now_ + 1000000);
    EXPECT_EQ(messages_.size(), 2u);

    // A new run starts the timer again.
    reset_report_state();
    // Four seconds after the last report this call would be due; after the reset it starts the
    // timer instead.
    print_report(0, 0, now_ + 5000000);
    EXPECT_EQ(messages_.size(), 2u);
}

TEST_F(Report, MessageParametersPerMode)
{
    struct Case {
        int mode;
        bool sent;
        WPARAM wparam;
        bool seconds;
    } cases[] = {
        {0, true, 102, false},  {2, true, 102, false},  {3, true, 182, false}, {4, true, 145, true},
        {5, true, 148, true},   {6, true, 147, true},   {7, true, 129, true},  {8, true, 146, true},
        {9, false, 0, false},   {10, true, 151, true},  {11, true, 102, false}, {-1, true, 102, false},
    };
    mux_to(3400);
    print_report(0, 0, now_);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        messages_.clear();
        job_.mode = c.mode;
        // The position stays at 3.4 s for the whole table, so the field is zeroed to prove that
        // each report writes it again, even for mode 9, which sends nothing.
        job_.elapsed_seconds = 0;
        report();
        EXPECT_EQ(job_.elapsed_seconds, 3) << "the fields are written for every mode";
        ASSERT_EQ(messages_.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_EQ(messages_[0].wparam, c.wparam);
            EXPECT_EQ(messages_[0].lparam, c.seconds ? 3 : 30);
        }
    }
}

TEST_F(Report, NoMessageBelowOneSecond)
{
    print_report(0, 0, now_);
    LogCapture log(AV_LOG_INFO);
    report(); // nothing muxed yet: position 0
    EXPECT_TRUE(log.contains("time=00:00:00.00 bitrate=N/A")) << log.text();
    // 900 ms is cut to 0 whole seconds, which keeps the message back although the status line is
    // still logged. At 1000 ms the count becomes 1 and the message goes out.
    mux_to(900);
    report();
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(job_.elapsed_seconds, 0);
    EXPECT_EQ(job_.percent, 0);
    mux_to(1000);
    report();
    EXPECT_EQ(messages_.size(), 1u);
}

// Before the header no stream has a position.
TEST(ReportBeforeHeader, TimesAreNotAvailable)
{
    testmedia::TempDir dir;
    RunRecords rec;
    std::string input = make_test_media(dir, "in.mkv");
    rec.add_input(input);
    int out = rec.add_output(dir.path("out.mkv"));
    OutputStream *video = rec.add_copy(out, 0);
    rec.add_copy(out, 1);
    char error[1024] = "";
    ASSERT_EQ(init_output_stream(video, error, sizeof(error)), 0) << error;
    ASSERT_FALSE(output_files[out]->header_written);

    TranscodeJob job;
    transcode_job = &job;
    std::string path = dir.path("progress.txt");
    ASSERT_GE(avio_open(&progress_avio, path.c_str(), AVIO_FLAG_WRITE), 0);
    reset_report_state();
    LogCapture log(AV_LOG_INFO);
    print_report(0, 0, 1000000);
    print_report(0, 0, 1500000);
    EXPECT_TRUE(log.contains("time=N/A bitrate=N/A speed=N/A    \r")) << log.text();
    EXPECT_EQ(job.elapsed_seconds, 0);
    // No final report has closed the target here. Closing it writes the buffered text to the file
    // before it is read, and clears the pointer so that teardown() does not close it again.
    avio_closep(&progress_avio);

    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_NE(ss.str().find("out_time_ms=N/A\nout_time=N/A\ndup_frames=0\ndrop_frames=0\nspeed=N/A\nprogress=continue\n"),
              std::string::npos)
        << ss.str();
}

TEST_F(Report, PercentIsNotWrittenWithoutTotal)
{
    // With a total of 0 there is nothing to divide by, so percent keeps the 0 set here and the
    // message carries it. With a total of 3 below, 4 * 100 / 3 gives 133.
    job_.total_seconds = 0;
    job_.percent = 0;
    mux_to(4000);
    print_report(0, 0, now_);
    report();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].lparam, 0);
    EXPECT_EQ(job_.elapsed_seconds, 4);

    // An input longer than the output... or shorter: no upper limit.
    job_.total_seconds = 3;
    report();
    EXPECT_EQ(job_.percent, 133);
}

TEST_F(Report, NostatsReportsOnlyAtTheEnd)
{
    print_stats = 0;
    mux_to(2000);
    LogCapture log(AV_LOG_INFO);
    print_report(0, 0, now_);
    report();
    report();
    EXPECT_TRUE(messages_.empty());
    EXPECT_FALSE(log.contains("size="));
    // The final report ignores print_stats: it sends its message and logs the final statistics as
    // well.
    report(1);
    EXPECT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(log.contains("muxing overhead: ")) << log.text();
}

TEST_F(Report, PauseHoldsTheReportAndTheMessageUsesTheModeFoundAfterIt)
{
    mux_to(2000);
    print_report(0, 0, now_);
    job_.mode = TRANSCODE_MODE_PAUSE;
    std::thread window([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        job_.mode = TRANSCODE_MODE_OVERLAY;
    });
    auto start = std::chrono::steady_clock::now();
    report();
    auto waited = std::chrono::steady_clock::now() - start;
    window.join();
    // The mode changes after 200 ms, yet the report must hold for at least 900 ms: the pause is
    // waited out in long steps and does not end at the moment of the change.
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].wparam, 148u);
    EXPECT_EQ(messages_[0].lparam, 2);
}

TEST_F(Report, StatusLine)
{
    mux_to(0);
    mux_to(2500);
    print_report(0, 0, now_);
    // The rate is frames over the time since the loop start: 99 frames in 10 s show as 9.9, and
    // 100 show as 10 without a decimal. At exactly 1 s the rate is still 0.0.
    struct Case {
        int frames;
        int64_t at; // microseconds since the loop start
        const char *expected;
    } cases[] = {
        {99, 10000000, "frame=   99 fps=9.9 q=-1.0 size="},
        {100, 10000000, "frame=  100 fps= 10 q=-1.0 size="},
        {5, 1000000, "frame=    5 fps=0.0 q=-1.0 size="}, // no rate in the first second
    };
    for (const Case &c : cases) {
        video_->frame_number = c.frames;
        LogCapture log(AV_LOG_INFO);
        now_ += 500000;
        // The start is placed c.at before the current time. As now_ begins at 10 s, even the
        // 10-second cases get a start above zero.
        print_report(0, now_ - c.at, now_);
        std::string line = log.text();
        EXPECT_EQ(line.rfind(c.expected, 0), 0u) << line;
        EXPECT_NE(line.find("kB time=00:00:02.50 bitrate="), std::string::npos) << line;
        EXPECT_NE(line.find("kbits/s speed="), std::string::npos) << line;
        EXPECT_EQ(line.find(" dup="), std::string::npos) << line;
        EXPECT_EQ(line.substr(line.size() - 5), "    \r");
    }

    nb_frames_dup = 2;
    audio_->last_dropped = 1;
    LogCapture log(AV_LOG_INFO);
    report(1);
    std::string text = log.text();
    EXPECT_NE(text.find("q=-1.0 Lsize="), std::string::npos) << text;
    EXPECT_NE(text.find(" dup=2 drop=1"), std::string::npos) << "the final report adds the last drops: " << text;
    EXPECT_NE(text.find("    \n"), std::string::npos) << text;
}

std::string read_file(const std::string &path)
{
    // Binary mode keeps line ends as they were written, so the offsets and line counts in the
    // tests hold.
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST_F(Report, ProgressBlocks)
{
    std::string path = dir_.path("progress.txt");
    ASSERT_GE(avio_open(&progress_avio, path.c_str(), AVIO_FLAG_WRITE), 0);
    print_stats = 0; // the target alone keeps the reports going
    video_->frame_number = 3;
    print_report(0, 0, now_);
    // Nothing is muxed yet, so the position is 0 and the bitrate N/A. The loop start is 0 and the
    // clock stands at 10.5 s, so 3 frames give 3 / 10.5 = 0.29, written as fps=0.3.
    report();
    mux_to(0);
    mux_to(1500);
    report(1);
    EXPECT_EQ(progress_avio, nullptr) << "the final report closes the target";

    std::string text = read_file(path);
    size_t split = text.find("progress=continue\n");
    ASSERT_NE(split, std::string::npos) << text;
    // 18 is the length of the closing line with its newline, so the first block keeps that line
    // and the second starts right after it.
    std::string first = text.substr(0, split + 18);
    std::string last = text.substr(split + 18);
    EXPECT_EQ(first.rfind("frame=3\nfps=0.3\nstream_0_0_q=-1.0\nbitrate=N/A\ntotal_size=", 0), 0u) << first;
    EXPECT_NE(first.find("out_time_ms=0\nout_time=00:00:00.000000\ndup_frames=0\ndrop_frames=0\nspeed=   0x\n"),
              std::string::npos)
        << first;
    EXPECT_NE(last.find("kbits/s\ntotal_size="), std::string::npos) << last;
    // A video packet without a duration ends one tick (1 ms) after its DTS.
    EXPECT_NE(last.find("out_time_ms=1501000\nout_time=00:00:01.501000\n"), std::string::npos) << last;
    EXPECT_EQ(last.substr(last.size() - 13), "progress=end\n") << last;
}

TEST_F(Report, QpHistogramStartsAgainWithEveryRun)
{
    qp_hist = 1;
    // Copied streams show q=-1.0 whatever their quality, so the stream is marked as encoded.
    // FF_QP2LAMBDA converts a qp to the unit of the quality field, which makes this qp 2.
    video_->stream_copy = 0;
    video_->quality = 2 * FF_QP2LAMBDA;
    for (int i = 0; i < 3; i++)
        report(1);
    LogCapture log(AV_LOG_INFO);
    report(1);
    EXPECT_NE(log.text().find(" L002"), std::string::npos) << log.text(); // 4 counts: log2(5) = 2

    reset_report_state();
    log.clear();
    report(1);
    // One count is left after the reset, and log2(2) = 1. Had the counts been kept, five of them
    // would still show as 2.
    EXPECT_NE(log.text().find(" L001"), std::string::npos) << log.text();
}

TEST_F(Report, FinalStats)
{
    mux_to(0);
    // These sizes replace what muxing counted. The streams make 2048 + 1024 = 3072 bytes, so a
    // file of 4096 has 1024 left over, and 1024 / 3072 is 33.33% overhead.
    video_->data_size = 2048;
    audio_->data_size = 1024;
    LogCapture log(AV_LOG_VERBOSE);
    print_final_stats(4096);
    std::string text = log.text();
    EXPECT_NE(text.find("video:2kB audio:1kB subtitle:0kB other streams:0kB global headers:"), std::string::npos)
        << text;
    EXPECT_NE(text.find("muxing overhead: 33.333332%\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  Output stream #0:0 (video): 1 packets muxed (2048 bytes); \n"), std::string::npos) << text;
    EXPECT_NE(text.find("  Total: 1 packets (3072 bytes) muxed\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Input file #0 ("), std::string::npos) << text;
    EXPECT_EQ(text.find("Output file is empty"), std::string::npos);

    log.clear();
    print_final_stats(-1);
    EXPECT_NE(log.text().find("muxing overhead: unknown\n"), std::string::npos) << log.text();

    video_->data_size = audio_->data_size = 0;
    // Global headers are part of the totals too, so they are cleared along with the data sizes to
    // make the output count as empty.
    video_->enc_ctx->extradata_size = audio_->enc_ctx->extradata_size = 0;
    av_freep(&video_->enc_ctx->extradata);
    av_freep(&audio_->enc_ctx->extradata);
    log.clear();
    print_final_stats(100);
    EXPECT_TRUE(log.contains("Output file is empty, nothing was encoded (check -ss / -t / -frames parameters if used)\n"))
        << log.text();
}

TEST_F(Report, VideoStatsFile)
{
    std::string path = dir_.path("vstats.log");
    vstats_filename = av_strdup(path.c_str());
    mux_to(0);
    mux_to(40);
    mux_to(80);
    // Audio past the video lets the interleaver write the video packets.
    for (int ms = 0; ms <= 200; ms += 50) {
        int64_t ts = av_rescale_q(ms, AVRational{1, 1000}, audio_->mux_timebase);
        AVPacket *pkt = make_packet(ts, ts);
        write_packet(output_files[out_], pkt, audio_, 0);
        av_packet_free(&pkt);
    }
    video_->quality = 3 * FF_QP2LAMBDA;
    video_->pict_type = AV_PICTURE_TYPE_I;
    // At 1/25 s per frame, 1000 bytes give 1000 * 8 * 25 = 200 kbit/s. The average takes all the
    // data: 2048 * 8 bits over 0.081 s is 202.3 kbit/s, where 0.081 s is the last video packet at
    // 80 ms plus its 1 ms tick.
    video_->enc_ctx->time_base = {1, 25};
    video_->data_size = 2048;
    write_video_stats(video_, 1000);
    // Version 1 lines have no out= and st= fields, so the second line begins at frame=.
    vstats_version = 1;
    write_video_stats(video_, 1000);
    write_video_stats(audio_, 1000); // not video: nothing
    // The stats file stays open between calls, so its buffer must be flushed before read_file()
    // can see the lines.
    fflush(vstats_file);

    std::string text = read_file(path);
    // The frame count is the one the muxer keeps: packets it has written.
    ASSERT_GT(video_->st->nb_frames, 0);
    // The count is read back from the stream because the interleaver decides how many of the three
    // packets have been written by now.
    char frames[16];
    snprintf(frames, sizeof(frames), "%5d", static_cast<int>(video_->st->nb_frames));
    EXPECT_EQ(text.rfind(std::string("out=  0 st=  0 frame= ") + frames + " q= 3.0 f_size=   1000 s_size=        2kB time= 0.081 ", 0), 0u)
        << text;
    EXPECT_NE(text.find(" br=   200.0kbits/s avg_br=   202.3kbits/s type= I\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("type= I\nframe= ") + frames + " q= 3.0 f_size="), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

TEST_F(Report, VideoStatsFileThatCannotBeOpenedEndsTheRun)
{
    // The parent directories do not exist, so the file cannot be created; the failure arrives as
    // an exception that the test can catch.
    vstats_filename = av_strdup(dir_.path("missing/dir/vstats.log").c_str());
    EXPECT_THROW(write_video_stats(video_, 10), cmdutils::ExitRun);
}

TEST_F(Report, BenchmarkMarks)
{
    LogCapture log(AV_LOG_INFO);
    update_benchmark("decode_video %d.%d", 0, 1);
    EXPECT_FALSE(log.contains("bench:"));
    do_benchmark_all = 1;
    // A null format sets the starting mark without logging a line; the next call then reports what
    // was used since that mark.
    update_benchmark(nullptr);
    update_benchmark("encode_audio %d.%d", 1, 2);
    std::string text = log.text();
    EXPECT_EQ(text.rfind("bench: ", 0), 0u) << text;
    EXPECT_NE(text.find(" encode_audio 1.2 \n"), std::string::npos) << text;
}

} // namespace
