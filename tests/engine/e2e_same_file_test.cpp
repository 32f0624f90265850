// An output that is one of the run's inputs is refused before anything is
// written, whatever -y says, under every name the same file can have; so is
// every other file a run writes: numbered names, muxer files, side files,
// the files filters and encoders write; each is checked where it is opened.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include "tests/engine/e2e_support.h"
#include "tests/support/log_capture.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/opt.h>
}

namespace {

// The whole file comes back as raw bytes, so two results can be compared with ==. A file that
// cannot be opened gives an empty string, the same as an empty file, so a comparison only proves
// something when the expected side is known to hold bytes.
std::string read_all(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A descriptor of this process pointed at a file for a scope: a redirected
// standard input, a captured standard output.
class Redirect {
public:
    // The old target of fd is kept as a duplicate before dup2 replaces it, which is why saved_ is
    // set in the initialiser list and not in the body. After the dup2, fd itself holds the file
    // open, so the extra descriptor f can be closed at once.
    Redirect(int fd, const std::string &path, int flags) : fd_(fd), saved_(dup(fd))
    {
        // A relative path is resolved against the working folder at this moment, so the tests
        // build a Redirect after entering their folder. The mode 0644 matters only when the caller
        // passes O_CREAT; without that flag the file must already exist.
        int f = open(path.c_str(), flags, 0644);
        EXPECT_GE(f, 0) << path;
        dup2(f, fd);
        close(f);
    }
    // Puts the saved target back and drops the duplicate. Only the descriptor is restored: text
    // still sitting in a stdio buffer would go to the restored target, so a caller that needs such
    // output in the file has to call fflush before the scope ends.
    ~Redirect()
    {
        dup2(saved_, fd_);
        close(saved_);
    }
    // A copy would restore fd a second time and close saved_ twice, by which time that number
    // could belong to another file.
    Redirect(const Redirect &) = delete;
    Redirect &operator=(const Redirect &) = delete;

private:
    int fd_, saved_;
};

// FFREPORT for a scope.
class ReportEnv {
public:
    // A null value leaves the environment as it is, so table rows without a report can build this
    // object unconditionally. The run under test has to happen while the object lives.
    explicit ReportEnv(const char *value)
    {
        if (value)
            setenv("FFREPORT", value, 1);
    }
    // Unsets the variable even when the constructor set nothing, and does not bring back an
    // earlier value: after the scope FFREPORT is gone, so the next run starts without a report.
    ~ReportEnv() { unsetenv("FFREPORT"); }
};

// Lists one folder without descending into it; folders count as names too. A directory is iterated
// in no fixed order, so the names go into a set, and two snapshots are equal exactly when the same
// names are there.
std::set<std::string> names_in(const std::string &dir)
{
    std::set<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// The number of frames in the video stream, or -1 when the file has no such stream. The -1 keeps a
// missing stream apart from an empty one, and both fail the checks for 25 frames or for more than
// 0.
int video_frames(const std::string &path)
{
    testmedia::MediaInfo info = testmedia::probe_media(path, testmedia::Count::Frames);
    const testmedia::StreamInfo *v = info.find(AVMEDIA_TYPE_VIDEO);
    return v ? static_cast<int>(v->frames) : -1;
}

// Gives each test a folder with the clip same.mp4 in it, the path of that clip and its bytes as
// they were before any run. The tests then show that an input survived by reading the file again
// and comparing it with original_.
class SameFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        av_log_set_level(AV_LOG_ERROR);
        source_ = dir_.clip();
        original_ = read_all(source_);
        // Without this check a clip that could not be read would make original_ empty, and each
        // later comparison with an equally unreadable file would pass.
        ASSERT_FALSE(original_.empty());
    }

    test_support::ClipFolder dir_{"same.mp4"};
    std::string source_;
    std::string original_;
};

// Each row names one file in two ways, as the input and as the output. The run must exit with 1,
// name both sides in its message and leave the bytes alone, although -y permits overwriting.
TEST_F(SameFile, EveryNameOfTheInputIsRefused)
{
    // A hard link shares the inode but no part of its path says so, so comparing path strings,
    // even resolved ones, would not find it. The symbolic link has the extension .mkv, which also
    // makes the output's container differ from the input's.
    ASSERT_EQ(link(source_.c_str(), dir_.path("hard.mp4").c_str()), 0);
    ASSERT_EQ(symlink(source_.c_str(), dir_.path("soft.mkv").c_str()), 0);
    // The folder has to exist for the "dot forms" row: in "sub/.././same.mp4" the system walks
    // into sub before it steps back, and the path would lead nowhere without it.
    std::filesystem::create_directory(dir_.path("sub"));

    struct Case {
        const char *what;
        std::string input, output;
        std::vector<std::string> codecs;
    };
    // The rows are split between encoding and stream copy, so that the refusal is shown on both
    // paths. These options are placed between the input and the output, which makes them options
    // of the output.
    const std::vector<std::string> encode = {"-c:v", "mpeg4", "-c:a", "aac"};
    const std::vector<std::string> copy = {"-c", "copy"};
    const Case cases[] = {
        {"same path, encoded", source_, source_, encode},
        {"same path, copied", source_, source_, copy},
        {"hard link", source_, dir_.path("hard.mp4"), copy},
        {"symbolic link", source_, dir_.path("soft.mkv"), copy},
        {"input through the link", dir_.path("soft.mkv"), source_, encode},
        {"dot forms", source_, dir_.dir() + "/sub/.././same.mp4", encode},
        {"file: protocol", source_, "file:" + source_, copy},
    };
    // The checks inside are EXPECT ones, so one failing row does not hide the rows after it; the
    // trace tells which row a failure belongs to.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log(AV_LOG_FATAL);
        std::vector<std::string> args = {"-i", c.input};
        args.insert(args.end(), c.codecs.begin(), c.codecs.end());
        args.insert(args.end(), {"-y", c.output});
        EXPECT_EQ(e2e::run_engine(args), 1);
        EXPECT_TRUE(log.contains("is the same file as input file #0")) << log.text();
        // The message has to show the output as it was typed, for instance with its "file:" prefix
        // or its "/sub/../" still in it, and not only the resolved path.
        EXPECT_TRUE(log.contains(c.output)) << log.text();
        EXPECT_EQ(read_all(source_), original_);
    }
}

// "./name" from the folder of the input, and an input given a second time
// behind another: the later output is refused before the first is opened.
TEST_F(SameFile, RelativeNamesAndLaterOutputs)
{
    // The working folder belongs to the whole process, so it is saved here and put back before the
    // results are checked. Both runs happen in between, and their exit codes are kept in variables
    // for the checks below.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir_.dir());
    LogCapture log(AV_LOG_FATAL);
    int relative = e2e::run_engine({"-i", "same.mp4", "-c", "copy", "-y", "./same.mp4"});
    // The first output, first.mkv, is a harmless fresh name, and only the second one is the input.
    // That first.mkv does not exist afterwards shows that the outputs are compared before the
    // first of them is created.
    int later = e2e::run_engine({"-i", source_, "-c", "copy", "-y", "first.mkv", "-c", "copy", "-y", "./same.mp4"});
    std::filesystem::current_path(before);

    EXPECT_EQ(relative, 1);
    EXPECT_EQ(later, 1);
    EXPECT_FALSE(std::filesystem::exists(dir_.path("first.mkv")));
    EXPECT_EQ(read_all(source_), original_);
}

// Every other way a run reads a file: protocols, nested protocols, concat
// lists and the sources of filter graphs. Each is refused before any output
// is opened and every file stays byte for byte as it was.
TEST_F(SameFile, FilesReadThroughProtocolsListsAndFiltersAreRefused)
{
    // The concat demuxer's safe names for the parts; the lists' entries are
    // relative to the lists.
    const std::string p1 = e2e::make_media_file(e2e::small_clip(dir_.path("part_1.ts"), 1.0));
    const std::string p2 = e2e::make_media_file(e2e::small_clip(dir_.path("part_2.ts"), 1.0));
    // This clip is the ordinary first input of the filter rows, so that the file being protected
    // is reached only through the graph. Its name has spaces and a letter outside ASCII, which the
    // run has to cope with as well.
    const std::string other = e2e::make_media_file(e2e::small_clip(dir_.path("another clip é.mp4"), 1.0));
    const std::string list = dir_.path("parts.txt");
    {
        // The first line, "ffconcat version 1.0", lets the demuxer be found by probing. One row
        // below relies on it by giving the list without "-f concat"; the comment line checks that
        // such lines are passed over.
        std::ofstream out(list);
        out << "ffconcat version 1.0\n# the parts\nfile 'part_1.ts'\nfile 'part_2.ts'\n";
    }
    const std::string nested = dir_.path("nested.txt");
    {
        // The entry is another list and not a media file, so the parts are found only by following
        // the lists down two levels: nested.txt names parts.txt, which names part_2.ts.
        std::ofstream out(nested);
        out << "ffconcat version 1.0\nfile parts.txt\n";
    }
    std::filesystem::create_directory(dir_.path("sub"));
    const std::string names = dir_.path("sub/names.txt");
    {
        // A concatf file holds bare names, one on a line, with no header and no keywords. It lies
        // in a subfolder while the part it names does not.
        std::ofstream out(names);
        out << p2 << "\n";
    }
    const std::string playlist = dir_.path("parts.m3u8");
    {
        // Two segments of one second each; the ENDLIST tag marks the playlist as finished, so a
        // reader does not wait for more segments to appear.
        std::ofstream out(playlist);
        out << "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\npart_1.ts\n#EXTINF:1.0,\npart_2.ts\n"
               "#EXT-X-ENDLIST\n";
    }
    // The files that some row reads or aims at. before[i] holds the bytes of files[i], and the
    // loop below depends on the two vectors keeping the same order.
    const std::vector<std::string> files = {source_, p1, p2, other, list, nested, names, playlist};
    std::vector<std::string> before;
    for (const std::string &f : files)
        before.push_back(read_all(f));

    // The output is kept apart from args because the loop appends it last, after -y. The message
    // is the part of the refusal that says who reads the file: an input with its number, counted
    // from 0 in the order of -i, or a filter graph.
    struct Case {
        const char *what;
        std::vector<std::string> args;
        std::string output;
        const char *message;
    };
    // Inside a graph description characters such as ':' and ',' separate options and filters. The
    // single quotes make the parser take the path literally.
    const std::string source_escaped = "'" + source_ + "'";
    // In "concat list itself" the output ends in .txt, which names no container, so "-f mpegts" is
    // given to get past the choice of format and reach the comparison. In the row of a later
    // output, args already holds one complete output, first.mkv, so the options behind it belong
    // to the output appended by the loop. In the tee row the output is a list of two parts, and
    // only the second part is the input.
    const Case cases[] = {
        {"concat protocol of one part", {"-i", "concat:" + source_, "-c", "copy"}, source_, "input file #0"},
        {"concat protocol, first part", {"-i", "concat:" + p1 + "|" + p2, "-c", "copy"}, p1, "input file #0"},
        {"concat protocol, second part", {"-i", "concat:" + p1 + "|" + p2, "-c", "copy"}, p2, "input file #0"},
        {"concat list entry", {"-f", "concat", "-safe", "0", "-i", list, "-c", "copy"}, p1, "input file #0"},
        {"concat list itself", {"-f", "concat", "-safe", "0", "-i", list, "-c", "copy", "-f", "mpegts"}, list,
         "input file #0"},
        {"list found by its header", {"-i", list, "-c", "copy"}, p2, "input file #0"},
        {"list inside a list", {"-i", nested, "-c", "copy"}, p2, "input file #0"},
        {"HLS playlist segment", {"-i", playlist, "-c", "copy"}, p1, "input file #0"},
        {"concatf names file", {"-i", "concatf:" + names, "-c", "copy"}, p2, "input file #0"},
        {"cache", {"-i", "cache:" + source_, "-c", "copy"}, source_, "input file #0"},
        {"async", {"-i", "async:" + source_, "-c", "copy"}, source_, "input file #0"},
        {"subfile", {"-i", "subfile,,start,0,end,0,,:" + source_, "-c", "copy"}, source_, "input file #0"},
        {"protocols nested", {"-i", "cache:async:file:" + source_, "-c", "copy"}, source_, "input file #0"},
        {"second input through a protocol",
         {"-i", other, "-i", "cache:" + source_, "-map", "0", "-c", "copy"},
         source_,
         "input file #1"},
        {"movie source", {"-i", other, "-vf", "movie=" + source_escaped + "[m];[in][m]overlay", "-t", "1"},
         source_, "of a filter graph"},
        {"movie source by option name",
         {"-i", other, "-vf", "movie=filename=" + source_escaped + ":loop=1[m];[in][m]overlay", "-t", "1"},
         source_, "of a filter graph"},
        {"amovie in a complex graph",
         {"-i", other, "-filter_complex", "amovie=" + source_escaped + "[a]", "-map", "[a]", "-t", "1"},
         source_, "of a filter graph"},
        {"movie reading a list", {"-i", other, "-vf", "movie=" + list + ":f=concat[m];[in][m]overlay", "-t", "1"},
         p1, "of a filter graph"},
        {"subtitles file", {"-i", other, "-vf", "subtitles=" + source_escaped, "-t", "1"}, source_,
         "of a filter graph"},
        {"filter of a later output",
         {"-i", other, "-t", "1", "-c", "copy", "-y", dir_.path("first.mkv"), "-vf",
          "scale=80:60,movie=" + source_escaped + "[m];[in][m]overlay", "-t", "1"},
         source_, "of a filter graph"},
        {"one part of a tee", {"-i", source_, "-map", "0", "-c", "copy", "-f", "tee"},
         "[f=matroska]" + dir_.path("copy.mkv") + "|" + source_, "input file #0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log(AV_LOG_FATAL);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-y", c.output});
        EXPECT_EQ(e2e::run_engine(args), 1);
        EXPECT_TRUE(log.contains("is the same file as input")) << log.text();
        EXPECT_TRUE(log.contains(c.message)) << log.text();
        // All the files are compared after each row, not only the one aimed at: a run that damaged
        // a list or a neighbouring part would otherwise show up only as a confusing failure in a
        // later row.
        for (size_t i = 0; i < files.size(); i++)
            EXPECT_EQ(read_all(files[i]), before[i]) << files[i];
        // These two names occur in one row each, as the harmless output beside the refused one.
        // They must be absent because the refusal comes before any output is created.
        EXPECT_FALSE(std::filesystem::exists(dir_.path("first.mkv")));
        EXPECT_FALSE(std::filesystem::exists(dir_.path("copy.mkv")));
    }
}

// The lists and graphs are read only for names: a list whose parts differ
// from the output, and a graph source that is not the output, convert.
TEST_F(SameFile, ListsAndFilterSourcesOtherThanTheOutputConvert)
{
    // These names consist of plain characters and are listed without a folder, so the concat
    // demuxer accepts them by its default rules and the run below needs no "-safe 0".
    const std::string p1 = e2e::make_media_file(e2e::small_clip(dir_.path("p1.ts"), 1.0));
    const std::string p2 = e2e::make_media_file(e2e::small_clip(dir_.path("p2.ts"), 1.0));
    const std::string list = dir_.path("l.txt");
    {
        std::ofstream out(list);
        // No header line here, unlike the ffconcat lists in the test above, so the demuxer is
        // selected with "-f concat" in the run.
        out << "file 'p1.ts'\nfile 'p2.ts'\n";
    }
    const std::string joined = dir_.path("joined.ts");
    ASSERT_EQ(e2e::run_engine({"-f", "concat", "-i", list, "-c", "copy", "-y", joined}), 0);
    testmedia::MediaInfo info = testmedia::probe_media(joined, testmedia::Count::Frames);
    const testmedia::StreamInfo *v = info.find(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(v, nullptr);
    // Both parts must have been joined: each lasts one second and holds 25 frames, and 25 + 25 =
    // 50. A result of 25 would mean that only one part was read.
    EXPECT_EQ(v->frames, 50);

    const std::string overlaid = dir_.path("overlaid.mp4");
    // The movie source p1 is read by the graph while the output is a third file, so nothing
    // collides. "-t 1" limits the output to one second, which gives the 25 frames checked below.
    ASSERT_EQ(e2e::run_engine({"-i", source_, "-vf", "movie=" + p1 + "[m];[in][m]overlay", "-c:v", "mpeg4", "-an",
                               "-t", "1", "-y", overlaid}),
              0);
    // Assigning to info replaces the streams that v pointed into, so v has to be looked up again
    // before it is used.
    info = testmedia::probe_media(overlaid, testmedia::Count::Frames);
    v = info.find(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->frames, 25);
    EXPECT_EQ(read_all(source_), original_);
}

TEST_F(SameFile, ADistinctOutputStillConverts)
{
    // The output lies in the input's folder under a similar name, so a comparison that looked only
    // at the folder or at the start of the name would refuse this run wrongly.
    const std::string out = dir_.path("same_1.mp4");
    ASSERT_EQ(e2e::run_engine({"-i", source_, "-c:v", "mpeg4", "-c:a", "aac", "-y", out}), 0);
    testmedia::MediaInfo info = testmedia::probe_media(out, testmedia::Count::Frames);
    const testmedia::StreamInfo *v = info.find(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(v, nullptr);
    // The encoded copy must hold all 50 frames of the clip, which shows that the run went through
    // to its end and not only that it was allowed to start.
    EXPECT_EQ(v->frames, 50);
    EXPECT_EQ(read_all(source_), original_);
    // Writing to a device is no overwrite of the input.
    EXPECT_EQ(e2e::run_engine({"-i", source_, "-f", "null", "-y", "/dev/null"}), 0);
}

// A run in a fresh folder of its own, under the names a user types there.
class Roads : public SameFile {
protected:
    // Makes one source file of each kind in the fixture's folder. The tests never run on these
    // directly: enter() copies them under the names a row needs, so a damaged copy cannot spoil
    // the rows after it.
    void SetUp() override
    {
        // The base class has to run first, because it makes and checks the clip that tests of the
        // parent rely on; overriding SetUp would otherwise skip it.
        SameFile::SetUp();
        ts_ = e2e::make_media_file(e2e::small_clip(dir_.path("clip.ts"), 1.0));
        mp4_ = e2e::make_media_file(e2e::small_clip(dir_.path("clip.mp4"), 1.0));
        testmedia::MediaSpec png;
        png.path = dir_.path("clip.png");
        png.format = "image2";
        png.video_codec = "png";
        png.width = 32;
        png.height = 24;
        // A single picture: 0.04 seconds is the length of one frame at 25 frames per second. Rows
        // that use this file expect exactly one numbered image from it.
        png.duration = 0.04;
        png.audio = false;
        png_ = e2e::make_media_file(png);
        // A file attachment whose name tag is "b.mp4".
        mkv_ = dir_.path("attached.mkv");
        // Stream copy keeps the video as it is and adds the picture as an attachment stream. Its
        // filename tag is deliberately a media name, b.mp4: dumping the attachment with an empty
        // name falls back on the tag, and a row below has an input of that name.
        ASSERT_EQ(e2e::run_engine({"-i", mp4_, "-attach", png_, "-metadata:s:t", "mimetype=application/octet-stream",
                                   "-metadata:s:t", "filename=b.mp4", "-c", "copy", "-y", mkv_}),
                  0);
        before_ = std::filesystem::current_path();
    }
    // enter() changes the working folder of the whole process, so it is put back here; otherwise
    // the next test would start inside this test's folder.
    void TearDown() override { std::filesystem::current_path(before_); }

    // A name for the copy and a pointer to the path of its source. Only the pointer is stored, so
    // the string has to outlive the table that holds it; members of the fixture and locals
    // declared outside the loops do.
    struct File {
        std::string name;
        const std::string *source;
    };

    // A fresh folder holding files, made the working folder.
    std::string enter(const std::vector<File> &files, const std::vector<std::string> &folders = {})
    {
        // The counter gives road1, road2 and so on, a new folder for each call, so files left by
        // one row cannot be seen by the next or count as its own.
        const std::string dir = dir_.path("road" + std::to_string(++roads_));
        std::filesystem::create_directory(dir);
        // copy_file throws when the target exists, so a row that lists one name twice fails here
        // instead of silently testing something else. The bytes are copied, not linked, which
        // gives each copy an identity of its own.
        for (const File &f : files)
            std::filesystem::copy_file(*f.source, dir + "/" + f.name);
        for (const std::string &f : folders)
            std::filesystem::create_directory(dir + "/" + f);
        // Entered last, once the folder is complete. From here on the short names in a row's
        // arguments, links and expectations mean files in this folder.
        std::filesystem::current_path(dir);
        return dir;
    }

    // Paths of the source files that File entries point at. Being members, they stay in place for
    // the whole test.
    std::string ts_, mp4_, png_, mkv_;
    std::filesystem::path before_;
    int roads_ = 0;
};

// Every other file a run writes: the names a pattern or a muxer option
// gives, the side files, a second output; and the files read through -attach
// or a redirected standard input. Each is refused before anything is opened:
// the input stays byte for byte and nothing else appears in the folder.
TEST_F(Roads, EveryFileTheRunWritesIsComparedWithWhatItReads)
{
    // The argument lists here hold the output too, unlike the table of the first fixture, since
    // some rows have several outputs. The defaults at the end let an ordinary row give just a
    // title, files and arguments.
    struct Row {
        const char *what;
        std::vector<File> files; // the first is the input that must survive
        std::vector<std::string> args;
        const char *report = nullptr; // FFREPORT
        bool from_stdin = false;      // the input is also the standard input
        const char *link = nullptr;   // a hard link to the input, made in the folder
        const char *message = "is the same file as input file";
    };
    // In most rows the typed output is a harmless name and the collision comes from a derived one.
    // HLS adds a number to the playlist's stem, so v.m3u8 starts at v0.ts, or at v7.ts with start
    // number 7. A segment pattern x%d.mp4 starts at x0.mp4, while an image pattern starts at 1, so
    // img%03d.png gives img001.png, or img005.png when told to start at 5. The log prefix x
    // becomes x-0.log.
    const Row rows[] = {
        {"HLS default segment name", {{"v0.ts", &ts_}}, {"-i", "v0.ts", "-c", "copy", "-f", "hls", "v.m3u8"}},
        {"HLS segment name option",
         {{"x0.ts", &ts_}},
         {"-i", "x0.ts", "-c", "copy", "-f", "hls", "-hls_segment_filename", "x%d.ts", "p.m3u8"}},
        {"HLS fMP4 init file",
         {{"v0.mp4", &mp4_}},
         {"-i", "v0.mp4", "-c", "copy", "-f", "hls", "-hls_segment_type", "fmp4", "-hls_fmp4_init_filename", "v0.mp4",
          "v.m3u8"}},
        {"HLS start number",
         {{"v7.ts", &ts_}},
         {"-i", "v7.ts", "-c", "copy", "-f", "hls", "-start_number", "7", "v.m3u8"}},
        {"segment numbering", {{"x0.mp4", &mp4_}}, {"-i", "x0.mp4", "-c", "copy", "-f", "segment", "x%d.mp4"}},
        {"stream segment numbering", {{"x0.mp4", &mp4_}}, {"-i", "x0.mp4", "-c", "copy", "-f", "ssegment", "x%d.mp4"}},
        {"segment list",
         {{"x.mp4", &mp4_}},
         {"-i", "x.mp4", "-c", "copy", "-f", "segment", "-segment_list", "x.mp4", "s%d.mp4"}},
        {"segment part of a tee",
         {{"x0.mp4", &mp4_}},
         {"-i", "x0.mp4", "-map", "0", "-c", "copy", "-f", "tee", "[f=matroska]t.mkv|[f=segment]x%d.mp4"}},
        {"DASH init segment name",
         {{"x.mp4", &mp4_}},
         {"-i", "x.mp4", "-c", "copy", "-f", "dash", "-init_seg_name", "x.mp4", "o.mpd"}},
        {"DASH default media name",
         {{"chunk-stream0-00001.m4s", &mp4_}},
         {"-i", "chunk-stream0-00001.m4s", "-c", "copy", "-f", "dash", "o.mpd"}},
        {"image pattern", {{"img001.png", &png_}}, {"-i", "img001.png", "-frames:v", "1", "img%03d.png"}},
        {"image pattern from its start number",
         {{"img005.png", &png_}},
         {"-i", "img005.png", "-frames:v", "1", "-start_number", "5", "img%03d.png"}},
        {"image read through a pattern",
         {{"img001.png", &png_}},
         {"-i", "img%03d.png", "-frames:v", "1", "img001.png"}},
        {"pattern name linked to the input",
         {{"a.mp4", &mp4_}},
         {"-i", "a.mp4", "-c", "copy", "-f", "segment", "x%d.mp4"},
         nullptr, false, "x0.mp4"},
        {"progress file", {{"x.mp4", &mp4_}}, {"-progress", "x.mp4", "-i", "x.mp4", "-t", "1", "o.mp4"}},
        {"report file", {{"x.mp4", &mp4_}}, {"-i", "x.mp4", "-t", "1", "o.mp4"}, "file=x.mp4"},
        {"video statistics file", {{"x.mp4", &mp4_}}, {"-vstats_file", "x.mp4", "-i", "x.mp4", "-t", "1", "o.mp4"}},
        {"two-pass log",
         {{"x-0.log", &mp4_}},
         {"-i", "x-0.log", "-c:v", "mpeg4", "-pass", "1", "-passlogfile", "x", "-an", "-f", "null", "/dev/null"}},
        {"attachment",
         {{"x.mkv", &png_}, {"b.mp4", &mp4_}},
         {"-i", "b.mp4", "-t", "1", "-attach", "x.mkv", "-metadata:s:t", "mimetype=image/png", "x.mkv"}},
        {"attachment dumped under a later input's name",
         {{"b.mp4", &mp4_}, {"a.mkv", &mkv_}},
         {"-dump_attachment:t", "", "-i", "a.mkv", "-i", "b.mp4", "-f", "null", "/dev/null"}},
        {"attachment dumped under a name given",
         {{"b.mp4", &mp4_}, {"a.mkv", &mkv_}},
         {"-dump_attachment:t", "b.mp4", "-i", "a.mkv", "-i", "b.mp4", "-f", "null", "/dev/null"}},
        {"standard input as '-'", {{"x.mp4", &mp4_}}, {"-i", "-", "-c", "copy", "-f", "mp4", "x.mp4"}, nullptr, true},
        {"standard input as pipe:0", {{"x.mp4", &mp4_}}, {"-i", "pipe:0", "-c", "copy", "-f", "mp4", "x.mp4"}, nullptr,
         true},
        {"two outputs into one file",
         {{"x.mp4", &mp4_}},
         {"-i", "x.mp4", "-c", "copy", "o.mp4", "-c", "copy", "./o.mp4"},
         nullptr, false, nullptr, "is the same file as output file #0 'o.mp4'"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        const std::string dir = enter(r.files);
        // The link is made before the names are recorded, so it counts as something that was
        // there. In its row the pattern gives x0.mp4, a different name for the file read as a.mp4.
        if (r.link) {
            ASSERT_EQ(link(r.files[0].name.c_str(), r.link), 0);
        }
        // Both snapshots are taken after the folder is complete and before the run, so any
        // difference afterwards was made by the run itself.
        const std::set<std::string> names = names_in(dir);
        const std::string original = read_all(r.files[0].name);
        // The value -1 is none of the expected exit codes, so it cannot be taken for a result of
        // the run.
        int rc = -1;
        LogCapture log(AV_LOG_FATAL);
        {
            // The inner scope ends before anything is checked, so the environment and the standard
            // input are back to normal even when a check fails. The log capture is declared
            // outside it, because its text is still needed below.
            ReportEnv report(r.report);
            std::unique_ptr<Redirect> in;
            // The pointer stays null for the other rows, which leaves their standard input alone.
            // For these rows the engine sees only a descriptor, with no path from which the file
            // could be recognised.
            if (r.from_stdin)
                in = std::make_unique<Redirect>(STDIN_FILENO, r.files[0].name, O_RDONLY);
            // With -y the run never stops to ask about an existing file, so the refusal has to
            // come from the comparison and not from an unanswered question.
            std::vector<std::string> args = {"-y"};
            args.insert(args.end(), r.args.begin(), r.args.end());
            rc = e2e::run_engine(args);
        }
        // A report opened by mistake would stay open for the later rows.
        close_report_file();
        EXPECT_EQ(rc, 1);
        EXPECT_TRUE(log.contains(r.message)) << log.text();
        EXPECT_EQ(read_all(r.files[0].name), original);
        // Equality works in both directions: the run may neither leave a new file behind nor
        // remove one that was there.
        EXPECT_EQ(names_in(dir), names);
    }
}

// The roads beside those keep working, and what they write plays.
TEST_F(Roads, OtherNamesOnTheSameRoadsConvert)
{
    {
        SCOPED_TRACE("pattern into another folder");
        enter({{"img001.png", &png_}}, {"out"});
        // The name the pattern produces, img001.png, is the same as the input's, but in another
        // folder. A comparison by file name alone would refuse it.
        ASSERT_EQ(e2e::run_engine({"-y", "-i", "img001.png", "-frames:v", "1", "out/img%03d.png"}), 0);
        EXPECT_EQ(video_frames("out/img001.png"), 1);
    }
    {
        SCOPED_TRACE("pattern whose start number is past the input");
        enter({{"img001.png", &png_}});
        const std::string original = read_all("img001.png");
        // Numbering starts at 5 and one frame is written, so the only file made is img005.png. The
        // pattern could spell the input's name, img001.png, yet the run never reaches that number.
        ASSERT_EQ(e2e::run_engine({"-y", "-i", "img001.png", "-frames:v", "1", "-start_number", "5", "img%03d.png"}),
                  0);
        EXPECT_EQ(video_frames("img005.png"), 1);
        EXPECT_EQ(read_all("img001.png"), original);
    }
    {
        SCOPED_TRACE("HLS into a fresh folder");
        enter({{"v0.ts", &ts_}}, {"hls"});
        const std::string original = read_all("v0.ts");
        // The segments follow the playlist into its folder: hls/v.m3u8 gives hls/v0.ts, not the
        // v0.ts that is being read.
        ASSERT_EQ(e2e::run_engine({"-y", "-i", "v0.ts", "-c", "copy", "-f", "hls", "hls/v.m3u8"}), 0);
        EXPECT_EQ(video_frames("hls/v.m3u8"), 25);
        EXPECT_EQ(read_all("v0.ts"), original);
    }
    {
        SCOPED_TRACE("segments into another folder");
        enter({{"x0.mp4", &mp4_}}, {"seg"});
        ASSERT_EQ(e2e::run_engine({"-y", "-i", "x0.mp4", "-c", "copy", "-f", "segment", "seg/x%d.mp4"}), 0);
        EXPECT_EQ(video_frames("seg/x0.mp4"), 25);
    }
    {
        SCOPED_TRACE("segments numbered in another width");
        enter({{"x0.mp4", &mp4_}});
        const std::string original = read_all("x0.mp4");
        // The width in the pattern matters: number 0 through x%02d gives x00.mp4, while the input
        // is x0.mp4, so the numbers are equal but the files are not.
        ASSERT_EQ(e2e::run_engine({"-y", "-i", "x0.mp4", "-c", "copy", "-f", "segment", "x%02d.mp4"}), 0);
        EXPECT_EQ(video_frames("x00.mp4"), 25);
        EXPECT_EQ(read_all("x0.mp4"), original);
    }
    {
        SCOPED_TRACE("progress to the standard output, report into another file");
        enter({{"x.mp4", &mp4_}});
        {
            // Both objects live only for the run. They are destroyed in reverse order, so the
            // standard output is back before FFREPORT is unset, and the checks further down read
            // finished files.
            ReportEnv report("file=report.log");
            Redirect out(STDOUT_FILENO, "progress.txt", O_WRONLY | O_CREAT | O_TRUNC);
            ASSERT_EQ(e2e::run_engine({"-y", "-progress", "pipe:1", "-i", "x.mp4", "-c", "copy", "o.mp4"}), 0);
        }
        // The report stays open for the process's later runs otherwise.
        close_report_file();
        EXPECT_EQ(video_frames("o.mp4"), 25);
        // The line "progress=end" closes the last progress block, so finding it shows that the
        // reports reached the file right up to the end of the run.
        EXPECT_NE(read_all("progress.txt").find("progress=end"), std::string::npos);
        EXPECT_NE(read_all("report.log").find("Command line:"), std::string::npos);
    }
    {
        SCOPED_TRACE("standard input into another file, two-pass log under another prefix");
        // The input carries the very name a pass log with prefix x would get, though it holds MP4
        // data. The run uses prefix y and writes y-0.log, so input and log stay apart.
        enter({{"x-0.log", &mp4_}});
        const std::string original = read_all("x-0.log");
        {
            Redirect in(STDIN_FILENO, "x-0.log", O_RDONLY);
            ASSERT_EQ(e2e::run_engine({"-y", "-i", "-", "-c:v", "mpeg4", "-pass", "1", "-passlogfile", "y", "-an",
                                       "o.mp4"}),
                      0);
        }
        EXPECT_EQ(video_frames("o.mp4"), 25);
        EXPECT_TRUE(std::filesystem::exists("y-0.log"));
        EXPECT_EQ(read_all("x-0.log"), original);
    }
    {
        SCOPED_TRACE("an attachment, and two outputs to a device");
        enter({{"x.mp4", &mp4_}, {"cover.png", &png_}});
        // The two null outputs name one device, which must not count as writing one file twice.
        // The attachment options stand before o.mkv and so belong to that output alone.
        ASSERT_EQ(e2e::run_engine({"-y", "-i", "x.mp4", "-c", "copy", "-attach", "cover.png", "-metadata:s:t",
                                   "mimetype=image/png", "o.mkv", "-f", "null", "/dev/null", "-f", "null",
                                   "/dev/null"}),
                  0);
        EXPECT_EQ(video_frames("o.mkv"), 25);
    }
}

// Every file opened for writing is checked where it is opened, so a name no
// list knows is caught too: the files of muxers inside others (fifo, tee),
// numbers a wrap brings back, a standard output that is a file; and the
// files filters and encoders write, found in their options before the graph
// exists. Two names of one file under two outputs are one file, and so are
// an output and a side file of the run. A refusal ends the run where it is
// made and takes every file the run made with it; the roads beside the
// refused ones convert.
TEST_F(Roads, EveryOpeningForWritingIsCheckedWhereverItComesFrom)
{
    // A file with sound only, for the rows whose filter works on audio; a tenth source besides the
    // ones that SetUp made is needed only in this test, so it stays a local.
    testmedia::MediaSpec tone;
    tone.path = dir_.path("clip.wav");
    tone.video = false;
    tone.audio_codec = "pcm_s16le";
    tone.duration = 1.0;
    const std::string wav = e2e::make_media_file(tone);
    // Files that options of a run read.
    auto text_file = [&](const char *name, const char *text) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement, and
        // the file is complete before its path is returned.
        std::ofstream(dir_.path(name)) << text;
        return dir_.path(name);
    };
    // The graph consists of the null filter, which passes frames through unchanged, so the rows
    // using it depend on the script being read and not on what it does.
    const std::string graph = text_file("graph.txt", "null\n");
    // A cube with two points on each axis has 2 x 2 x 2 = 8 entries, with red changing fastest.
    // Each corner maps to itself, so the table leaves colours as they are.
    const std::string lut =
        text_file("look.cube", "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
    // The first line is the address written into the playlist and the second the file the muxer
    // reads the key from. Both are relative, so the row has to copy the key into its folder as
    // k.key.
    const std::string key_info = text_file("key_info.txt", "k.key\nk.key\n");
    const std::string key = text_file("k.key", "0123456789abcdef");
    const std::string qp = text_file("qp.txt", "0 I\n");
    const std::string cues = text_file("cues.srt", "1\n00:00:00,000 --> 00:00:01,000\nhello\n\n");
    // The playlist names its segment x.ts without a folder, so each row using it copies a clip
    // under that name beside it. The next playlist names s.ts instead, which its row makes as a
    // symbolic link to x.ts.
    const std::string playlist =
        text_file("p.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nx.ts\n#EXT-X-ENDLIST\n");
    const std::string linked_playlist =
        text_file("s.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\ns.ts\n#EXT-X-ENDLIST\n");
    // Three parts on purpose: with the collision on the third, a reader of the list that stopped
    // after the first or second name would miss it.
    const std::string three = text_file("three.txt", "a.ts\nb.ts\nc.ts\n");

    // Rows are filled in by position in the first table and by field name in the second. A new
    // field therefore belongs at the end, with a default: placed in the middle, it would shift the
    // values of the positional rows, and the named ones have to follow the order of declaration.
    struct Row {
        const char *what;
        std::vector<File> files; // copied into the fresh folder
        std::vector<std::string> args;
        // A part of the log, not the whole line, so some rows start in the middle of a message
        // where a path comes before. It is empty where the run succeeds or, with its diagnostics
        // cut off, can say nothing.
        std::string message;
        // Opened without O_CREAT, so the file has to be among the row's files. Appending means
        // that whatever the run let through would show as extra bytes at its end.
        const char *stdout_to = nullptr;                          // standard output appended to this file
        // The target need not exist. With l.mp4 pointing at an o.mp4 not made yet, the two outputs
        // have no common file to compare at the start, and yet they are one file as soon as either
        // is written.
        std::vector<std::pair<const char *, const char *>> links; // symbolic link -> target
        // Runs after the files and links are in place and before the snapshots, so what it makes
        // counts as present and has to survive the run under test.
        std::vector<std::string> before;                          // a run that makes more inputs first
        // Has to start with "file=", since the checks below cut off that many characters to get
        // the name: "file=o.mkv" stands for the report o.mkv.
        const char *report = nullptr;                             // FFREPORT
        const char *stderr_to = nullptr;                          // standard error appended to this file
        // 1 is a refusal and 0 a conversion. Some rows added further down expect 100 or 69, for
        // runs that start properly and are ended by errors in their input.
        int rc = 1;                                               // the run's exit code
        // What the run leaves that was not there ("name*": names starting so),
        // besides its report; a refused run leaves nothing.
        std::vector<std::string> made = {};
        std::vector<std::string> folders = {}; // made in the fresh folder first
        // A run can exit with 0 and leave an empty file, so rows that convert name one result that
        // is opened again and must hold at least one frame.
        std::string plays = {};                // a file made that must hold pictures
    };
    // Rows whose collision shows only while the run is working or in an option. With start number
    // 5 and a wrap of 3, the first segment is 5 mod 3 = 2, so x2.mp4, and the next number, 3,
    // wraps to 0, which is the input x0.mp4. In the pattern row, o%d.mp4 starting at 1 gives
    // o1.mp4, the first output. The table is not const because rows for optional encoders are
    // added later.
    std::vector<Row> rows = {
        {"metadata filter's file",
         {{"x.mp4", &mp4_}},
         {"-i", "x.mp4", "-t", "1", "-vf", "metadata=mode=print:file=x.mp4", "o.mp4"},
         "File 'x.mp4' (option 'file' of filter 'metadata') is the same file as input file #0 'x.mp4'"},
        {"ametadata filter's file",
         {{"x.wav", &wav}},
         {"-i", "x.wav", "-t", "1", "-af", "ametadata=mode=print:file=x.wav", "o.wav"},
         "File 'x.wav' (option 'file' of filter 'ametadata') is the same file as input file #0 'x.wav'"},
        {"psnr statistics of a complex graph",
         {{"x.mp4", &mp4_}, {"b.mp4", &mp4_}},
         {"-i", "b.mp4", "-i", "x.mp4", "-lavfi", "[0:v][1:v]psnr=stats_file=x.mp4", "-f", "null", "-"},
         "File 'x.mp4' (option 'stats_file' of filter 'psnr') is the same file as input file #1 'x.mp4'"},
        {"HLS inside fifo, its default segment name",
         {{"v0.ts", &ts_}},
         {"-i", "v0.ts", "-map", "0", "-c", "copy", "-f", "fifo", "-fifo_format", "hls", "v.m3u8"},
         "Output file 'v0.ts' (written by output 'v.m3u8') is the same file as input file #0 'v0.ts'"},
        {"segment numbers wrapped onto the input",
         {{"x0.mp4", &mp4_}},
         {"-i", "x0.mp4", "-c", "copy", "-f", "segment", "-segment_time", "0.2", "-segment_start_number", "5",
          "-segment_wrap", "3", "x%d.mp4"},
         "x0.mp4' (one of 'x%d.mp4') is the same file as input file #0 'x0.mp4'"},
        {"DASH single file's default name",
         {{"o-stream0.mp4", &mp4_}},
         {"-f", "mp4", "-i", "o-stream0.mp4", "-c", "copy", "-f", "dash", "-single_file", "1", "o.mpd"},
         "is the same file as input file #0 'o-stream0.mp4'"},
        {"standard output appended to the input",
         {{"x.mp4", &mp4_}},
         {"-i", "x.mp4", "-c", "copy", "-f", "mpegts", "-"},
         "Output file 'pipe:' is the same file as input file #0 'x.mp4'",
         "x.mp4"},
        {"progress on a standard output that is the input",
         {{"x.mp4", &mp4_}},
         {"-progress", "pipe:1", "-i", "x.mp4", "-c", "copy", "o.mkv"},
         "Progress file 'pipe:1' is the same file as input file #0 'x.mp4'",
         "x.mp4"},
        {"an output and a link to it not made yet",
         {{"x.mp4", &mp4_}},
         {"-i", "x.mp4", "-c", "copy", "o.mp4", "-c", "copy", "l.mp4"},
         "Output file #1 'l.mp4' is the same file as output file #0 'o.mp4'. Not writing one file twice - exiting",
         nullptr,
         {{"l.mp4", "o.mp4"}}},
        {"a link written first, its target second",
         {{"x.mp4", &mp4_}},
         {"-i", "x.mp4", "-c", "copy", "l.mp4", "-c", "copy", "o.mp4"},
         "Output file #1 'o.mp4' is the same file as output file #0 'l.mp4'. Not writing one file twice - exiting",
         nullptr,
         {{"l.mp4", "o.mp4"}}},
        {"a pattern landing on another output",
         {{"x.mp4", &mp4_}},
         {"-i", "x.mp4", "-c", "copy", "o1.mp4", "-c", "copy", "-f", "segment", "-segment_start_number", "1",
          "o%d.mp4"},
         "Output file 'o1.mp4' (written by output 'o%d.mp4') is the same file as output file #0 'o1.mp4'. Not "
         "writing one file twice - exiting"},
        {"two parts of a tee, one file under two names",
         {{"x.mp4", &mp4_}},
         {"-i", "x.mp4", "-map", "0", "-c", "copy", "-f", "tee", "[f=mpegts]a.ts|[f=mpegts]b.ts"},
         "Output file 'b.ts' (written by output '[f=mpegts]a.ts|[f=mpegts]b.ts') is the same file as 'a.ts', "
         "written by output file #0",
         nullptr,
         {{"b.ts", "a.ts"}}},
        {"a segment of a DASH input",
         {{"x.mp4", &mp4_}},
         {"-i", "o.mpd", "-map", "0:v", "-c", "copy", "-f", "mp4", "chunk-stream0-00001.m4s"},
         "Output file 'chunk-stream0-00001.m4s' is the same file as input file #0 'o.mpd'",
         nullptr,
         {},
         {"-i", "x.mp4", "-c", "copy", "-f", "dash", "o.mpd"}},
        {"video statistics into an output",
         {{"x.mp4", &mp4_}},
         {"-i", "x.mp4", "-vstats_file", "o.mkv", "-c:v", "mpeg4", "o.mkv"},
         "Video statistics file 'o.mkv' is the same file as output file #0 'o.mkv'. Not writing one file twice"},
        {"progress into an output",
         {{"x.mp4", &mp4_}},
         {"-progress", "o.mkv", "-i", "x.mp4", "-c", "copy", "o.mkv"},
         "Output file #0 'o.mkv' is the same file as progress file 'o.mkv'. Not writing one file twice"},
        {"two-pass log into an output",
         {{"x.mp4", &mp4_}},
         {"-i", "x.mp4", "-c:v", "mpeg4", "-pass", "1", "-passlogfile", "o", "-an", "-f", "matroska", "o-0.log"},
         "Output file #0 'o-0.log' is the same file as two-pass log file 'o-0.log'. Not writing one file twice"},
        {"an md5 sum written into the input",
         {{"x.mp4", &mp4_}},
         {"-i", "x.mp4", "-c", "copy", "-f", "mpegts", "md5:x.mp4"},
         "Output file 'md5:x.mp4' is the same file as input file #0 'x.mp4'"},
        {"an md5 sum on a standard output that is the input",
         {{"x.mp4", &mp4_}},
         {"-i", "x.mp4", "-c", "copy", "-f", "mpegts", "md5:"},
         "Output file 'md5:' is the same file as input file #0 'x.mp4'",
         "x.mp4"},
        {"psnr statistics on a standard output that is the input",
         {{"x.mp4", &mp4_}, {"b.mp4", &mp4_}},
         {"-i", "b.mp4", "-i", "x.mp4", "-lavfi", "[0:v][1:v]psnr=stats_file=-", "-f", "null", "-"},
         "File '-' (option 'stats_file' of filter 'psnr') is the same file as input file #1 'x.mp4'",
         "x.mp4"},
        {"a filter's file through a protocol",
         {{"x.mp4", &mp4_}},
         {"-i", "x.mp4", "-t", "1", "-vf", "signalstats,metadata=mode=print:file=md5\\\\:x.mp4", "-f", "null", "-"},
         "File 'md5:x.mp4' (option 'file' of filter 'metadata') is the same file as input file #0 'x.mp4'"},
        {"the SDP of an RTP output on a standard output that is the input",
         {{"x.mp4", &mp4_}},
         {"-t", "0.2", "-i", "x.mp4", "-an", "-c:v", "copy", "-f", "rtp", "rtp://127.0.0.1:45004"},
         "SDP file 'pipe:' is the same file as input file #0 'x.mp4'",
         "x.mp4"},
        {"an attachment dumped into an output",
         {{"a.mkv", &mkv_}},
         {"-dump_attachment:t", "o.mkv", "-i", "a.mkv", "-map", "0:v", "-c", "copy", "o.mkv"},
         "Output file #0 'o.mkv' is the same file as attachment file 'o.mkv'. Not writing one file twice"},
        {"the report into an output",
         {{"x.mp4", &mp4_}},
         {"-i", "x.mp4", "-t", "1", "-c", "copy", "o.mkv"},
         "Output file #0 'o.mkv' is the same file as report file 'o.mkv'. Not writing one file twice",
         nullptr,
         {},
         {},
         "file=o.mkv"},
        {"the progress file into the report",
         {{"x.mp4", &mp4_}},
         {"-progress", "p.txt", "-i", "x.mp4", "-t", "1", "-c", "copy", "o.mkv"},
         "Progress file 'p.txt' is the same file as report file 'p.txt'. Not writing one file twice",
         nullptr,
         {},
         {},
         "file=p.txt"},
        {"an attachment dumped into the report",
         {{"a.mkv", &mkv_}},
         {"-dump_attachment:t", "r.log", "-i", "a.mkv", "-map", "0:v", "-c", "copy", "o.mkv"},
         "Attachment file 'r.log' is the same file as report file 'r.log'. Not writing one file twice",
         nullptr,
         {},
         {},
         "file=r.log"},
        {"segments of an appended playlist that its output deletes",
         {{"x.ts", &ts_}},
         {"-i", "a0.ts", "-c", "copy", "-f", "hls", "-hls_time", "0.2", "-hls_list_size", "1", "-hls_flags",
          "append_list+delete_segments", "p.m3u8"},
         "Segment 'a0.ts' (listed in 'p.m3u8', whose output deletes its old segments) is the same file as input "
         "file #0 'a0.ts'",
         nullptr,
         {},
         {"-i", "x.ts", "-c", "copy", "-f", "hls", "-hls_time", "0.2", "-hls_segment_filename", "a%d.ts", "p.m3u8"}},
        {"a filter's file that is the output",
         {{"x.mp4", &mp4_}},
         {"-i", "x.mp4", "-t", "1", "-vf", "signalstats,metadata=mode=print:file=o.mkv", "o.mkv"},
         "File 'o.mkv' (option 'file' of filter 'metadata') is the same file as output file #0 'o.mkv'. Not writing "
         "one file twice"},
        {"filter statistics on the standard output an output writes",
         {{"x.ts", &ts_}, {"o.ts", &ts_}},
         {"-i", "x.ts", "-i", "x.ts", "-lavfi", "[0:v][1:v]psnr=stats_file=-", "-f", "mpegts", "-"},
         "File '-' (option 'stats_file' of filter 'psnr') is the same file as output file #0 '-'. Not writing one "
         "file twice",
         "o.ts"},
        {"two outputs on one standard output",
         {{"x.ts", &ts_}, {"o.ts", &ts_}},
         {"-i", "x.ts", "-c", "copy", "-f", "mpegts", "-", "-c", "copy", "-f", "mpegts", "/dev/stdout"},
         "Output file #1 '/dev/stdout' is the same file as output file #0 'pipe:'. Not writing one file twice",
         "o.ts"},
        {"progress on the standard output an output writes",
         {{"x.ts", &ts_}, {"o.ts", &ts_}},
         {"-progress", "pipe:1", "-i", "x.ts", "-c", "copy", "-f", "mpegts", "-"},
         "Output file #0 'pipe:' is the same file as progress file 'pipe:1'. Not writing one file twice",
         "o.ts"},
        {"a command that sets a filter's file while the graph runs",
         {{"x.mp4", &mp4_}},
         {"-i", "x.mp4", "-t", "1", "-vf", "sendcmd=c='0.2 curves plot x.mp4',curves=preset=vintage", "-f", "null",
          "-"},
         "File 'x.mp4' (a command of filter 'sendcmd') is the same file as input file #0 'x.mp4'"},
        {"diagnostics on a standard error that is the input: refused without a word",
         {{"x.mp4", &mp4_}},
         {"-i", "x.mp4", "-t", "1", "o.mkv"},
         "",
         nullptr,
         {},
         {},
         nullptr,
         "x.mp4"},
        {"a segment renamed after its duration",
         {{"seg1000000.ts", &ts_}},
         {"-i", "seg1000000.ts", "-c", "copy", "-f", "hls", "-strftime", "1", "-hls_flags",
          "second_level_segment_duration", "-hls_segment_filename", "seg%%t.ts", "v.m3u8"},
         "(one of 'seg%s.ts', written by output 'v.m3u8') is the same file as input file #0 'seg1000000.ts'"},
        {"an output over the script of the complex graph",
         {{"x.mp4", &mp4_}, {"g.txt", &graph}},
         {"-i", "x.mp4", "-t", "1", "-filter_complex_script", "g.txt", "-f", "mpegts", "g.txt"},
         "Output file 'g.txt' is the same file as 'g.txt', which the run reads"},
        {"an output over the LUT a filter reads",
         {{"x.mp4", &mp4_}, {"l.cube", &lut}},
         {"-i", "x.mp4", "-t", "1", "-vf", "lut3d=l.cube", "-f", "mpegts", "l.cube"},
         "Output file 'l.cube' is the same file as input 'l.cube' of a filter graph"},
        {"an output over the log a second pass reads",
         {{"x.mp4", &mp4_}},
         {"-i", "x.mp4", "-t", "1", "-c:v", "mpeg4", "-pass", "2", "-passlogfile", "p", "-an", "-f", "mpegts",
          "p-0.log"},
         "p-0.log', which the run reads",
         nullptr,
         {},
         {"-i", "x.mp4", "-t", "1", "-c:v", "mpeg4", "-pass", "1", "-passlogfile", "p", "-an", "-f", "null", "-"}},
        {"an output over the key an HLS output reads",
         {{"x.mp4", &mp4_}, {"ki.txt", &key_info}, {"k.key", &key}},
         {"-i", "x.mp4", "-c", "copy", "-f", "hls", "-hls_key_info_file", "ki.txt", "v.m3u8", "-c", "copy", "-f",
          "mpegts", "k.key"},
         "Output file 'k.key' is the same file as 'k.key', which the run reads"},
        {"progress over the cues an output's filter burns in",
         {{"x.mp4", &mp4_}, {"s.srt", &cues}},
         {"-progress", "s.srt", "-i", "x.mp4", "-t", "1", "-vf", "subtitles=s.srt", "o.mp4"},
         "Progress file 's.srt' is the same file as input 's.srt' of a filter graph"},
        {"progress over an output's filter script",
         {{"x.mp4", &mp4_}, {"g.txt", &graph}},
         {"-progress", "g.txt", "-i", "x.mp4", "-t", "1", "-filter_script:v", "g.txt", "o.mp4"},
         "Progress file 'g.txt' is the same file as 'g.txt', which the run reads"},
        {"the report over the source of an output's movie filter",
         {{"x.mp4", &mp4_}, {"b.mp4", &mp4_}},
         {"-i", "x.mp4", "-t", "1", "-filter:v", "movie=b.mp4[m];[in][m]overlay", "o.mp4"},
         "Report file 'b.mp4' is the same file as input 'b.mp4' of a filter graph",
         nullptr,
         {},
         {},
         "file=b.mp4"},
    };
    // Refusals and their permitted neighbours side by side. A wrap of 3 gives only the numbers 0,
    // 1 and 2, so an input called x5.mp4 is never reached although the pattern could spell it. One
    // picture gives one image even with "-frames:v 3", so img005.png is left alone. In the row
    // with a pass log, o%d.ts starting at 1 lands on o1.ts, and the progress file and the log have
    // to disappear with the output.
    const std::vector<Row> more = {
        {.what = "a segment of a playlist read through the HLS protocol",
         .files = {{"x.ts", &ts_}, {"p.m3u8", &playlist}},
         .args = {"-i", "hls+file:p.m3u8", "-c", "copy", "-f", "mpegts", "x.ts"},
         .message = "Output file 'x.ts' is the same file as input file #0 'hls+file:p.m3u8'"},
        {.what = "the HLS protocol's playlist as the second input, encoded",
         .files = {{"x.ts", &ts_}, {"y.mp4", &mp4_}, {"p.m3u8", &playlist}},
         .args = {"-i", "y.mp4", "-i", "hls+file:p.m3u8", "-map", "1:v", "-c:v", "mpeg4", "-f", "mpegts", "x.ts"},
         .message = "Output file 'x.ts' is the same file as input file #1 'hls+file:p.m3u8'"},
        {.what = "the HLS protocol through a linked segment",
         .files = {{"x.ts", &ts_}, {"s.m3u8", &linked_playlist}},
         .args = {"-i", "hls+file:s.m3u8", "-c", "copy", "-f", "mpegts", "x.ts"},
         .message = "Output file 'x.ts' is the same file as input file #0 'hls+file:s.m3u8'",
         .links = {{"s.ts", "x.ts"}}},
        {.what = "the HLS protocol in a movie source",
         .files = {{"x.ts", &ts_}, {"y.mp4", &mp4_}, {"p.m3u8", &playlist}},
         .args = {"-i", "y.mp4", "-vf", "movie=hls+file\\\\:p.m3u8[m];[in][m]overlay", "-t", "1", "-f", "mpegts", "x.ts"},
         .message = "Output file 'x.ts' is the same file as input 'hls+file:p.m3u8' of a filter graph"},
        {.what = "the HLS protocol into a fresh file",
         .files = {{"x.ts", &ts_}, {"p.m3u8", &playlist}},
         .args = {"-i", "hls+file:p.m3u8", "-c", "copy", "o.ts"},
         .message = "",
         .rc = 0,
         .made = {"o.ts"},
         .plays = "o.ts"},
        {.what = "a protocol whose files cannot be named",
         .files = {{"x.mp4", &mp4_}},
         .args = {"-i", "bluray:disc", "-c", "copy", "o.mkv"},
         .message = "Input file #0 'bluray:disc' is read through protocol 'bluray'"},
        {.what = "the last of three parts of a concatf list",
         .files = {{"a.ts", &ts_}, {"b.ts", &ts_}, {"c.ts", &ts_}, {"l.txt", &three}},
         .args = {"-i", "concatf:l.txt", "-c", "copy", "-f", "mpegts", "c.ts"},
         .message = "Output file 'c.ts' is the same file as input file #0 'concatf:l.txt'"},
        {.what = "a concatf list of three parts into a fresh file",
         .files = {{"a.ts", &ts_}, {"b.ts", &ts_}, {"c.ts", &ts_}, {"l.txt", &three}},
         .args = {"-i", "concatf:l.txt", "-c", "copy", "o.ts"},
         .message = "",
         .rc = 0,
         .made = {"o.ts"},
         .plays = "o.ts"},
        {.what = "a tee inside a fifo, one part on the input",
         .files = {{"x.mp4", &mp4_}},
         .args = {"-i", "x.mp4", "-map", "0", "-c", "copy", "-f", "fifo", "-fifo_format", "tee",
                  "o.mp4|[f=mpegts]x.mp4"},
         .message = "Output file 'x.mp4' (written by output 'o.mp4|[f=mpegts]x.mp4') is the same file as input "
                    "file #0 'x.mp4'"},
        {.what = "an HLS segment over an earlier output",
         .files = {{"in.ts", &ts_}},
         .args = {"-i", "in.ts", "-c", "copy", "-f", "mpegts", "v0.ts", "-c", "copy", "-f", "hls", "v.m3u8"},
         .message = "Output file 'v0.ts' (written by output 'v.m3u8') is the same file as output file #0 'v0.ts'. "
                    "Not writing one file twice - exiting"},
        {.what = "a refused run with a progress file and a pass log: both go",
         .files = {{"x.mp4", &mp4_}},
         .args = {"-progress", "p.txt", "-i", "x.mp4", "-c:v", "mpeg4", "-pass", "1", "-an", "-f", "mpegts", "o1.ts",
                  "-map", "0", "-c", "copy", "-f", "segment", "-segment_start_number", "1", "o%d.ts"},
         .message = "Output file 'o1.ts' (written by output 'o%d.ts') is the same file as output file #0 'o1.ts'"},
        {.what = "segments wrapped beside an input their wrap never reaches",
         .files = {{"x5.mp4", &mp4_}},
         .args = {"-i", "x5.mp4", "-c", "copy", "-f", "segment", "-segment_time", "0.2", "-segment_wrap", "3",
                  "x%d.mp4"},
         .message = "",
         .rc = 0,
         .made = {"x0.mp4", "x1.mp4", "x2.mp4"},
         .plays = "x0.mp4"},
        {.what = "images numbered beside an input -frames never reaches",
         .files = {{"img005.png", &png_}},
         .args = {"-i", "img005.png", "-frames:v", "3", "img%03d.png"},
         .message = "",
         .rc = 0,
         .made = {"img001.png"},
         .plays = "img001.png"},
        {.what = "HLS segments beside an input -t never reaches",
         .files = {{"v9.ts", &ts_}},
         .args = {"-i", "v9.ts", "-t", "1", "-c", "copy", "-f", "hls", "v.m3u8"},
         .message = "",
         .rc = 0,
         .made = {"v.m3u8", "v0.ts"},
         .plays = "v.m3u8"},
        {.what = "HLS into a fresh folder",
         .files = {{"v0.ts", &ts_}},
         .args = {"-i", "v0.ts", "-c", "copy", "-f", "hls", "hls/v.m3u8"},
         .message = "",
         .rc = 0,
         .made = {"hls/v.m3u8", "hls/v0.ts"},
         .folders = {"hls"},
         .plays = "hls/v.m3u8"},
        {.what = "DASH into a fresh folder",
         .files = {{"x.mp4", &mp4_}},
         .args = {"-i", "x.mp4", "-c", "copy", "-f", "dash", "dash/o.mpd"},
         .message = "",
         .rc = 0,
         .made = {"dash/o.mpd", "dash/init-stream0.m4s", "dash/init-stream1.m4s", "dash/chunk-stream0-*",
                  "dash/chunk-stream1-*"},
         .folders = {"dash"}},
    };
    // One loop handles both tables, so the rows written in either style go through the same
    // checks.
    rows.insert(rows.end(), more.begin(), more.end());
    // First passes that give no packets, and the second passes after them.
    for (const char *encoder : {"libvpx-vp9", "libvpx", "libaom-av1"}) {
        // A build of the libraries may lack an encoder; its rows are then left out instead of
        // failing.
        if (!e2e::has_encoder(encoder))
            continue;
        std::vector<std::string> pass = {"-i", "x.mp4", "-c:v", encoder, "-b:v", "300k", "-cpu-used", "8", "-an"};
        // Both passes start from the same options, because the second has to encode under the
        // settings whose log the first one wrote.
        std::vector<std::string> first = pass, second = pass;
        first.insert(first.end(), {"-pass", "1", "-f", "null", "/dev/null"});
        second.insert(second.end(), {"-pass", "2", "o.webm"});
        // No prefix is given, so the log gets its default name with the stream number 0,
        // ffmpeg2pass-0.log. It must remain after the run, even though the encoder handed no
        // packets to the output.
        rows.push_back({.what = "a first pass that gives no packets",
                        .files = {{"x.mp4", &mp4_}},
                        .args = first,
                        .message = "",
                        .rc = 0,
                        .made = {"ffmpeg2pass-0.log"}});
        // The second pass is tried for VP9 alone. Its preparing run is the first pass, whose log
        // then belongs to the files present before, so the row expects o.webm as the only new
        // file.
        if (!strcmp(encoder, "libvpx-vp9")) {
            std::vector<std::string> before = {"-y"};
            before.insert(before.end(), first.begin(), first.end());
            rows.push_back({.what = "the second pass of VP9",
                            .files = {{"x.mp4", &mp4_}},
                            .args = second,
                            .message = "",
                            .before = before,
                            .rc = 0,
                            .made = {"o.webm"},
                            .plays = "o.webm"});
        }
    }
    // Declared outside the block because a row keeps a pointer to it and the path is read only in
    // the loop below, after the block has ended.
    std::string damaged;
    if (e2e::has_encoder("libx264")) {
        rows.push_back({.what = "two passes of x264",
                        .files = {{"x.mp4", &mp4_}},
                        .args = {"-i", "x.mp4", "-c:v", "libx264", "-b:v", "300k", "-pass", "2", "-an", "o.mp4"},
                        .message = "",
                        .before = {"-y", "-i", "x.mp4", "-c:v", "libx264", "-b:v", "300k", "-pass", "1", "-an", "-f",
                                   "null", "/dev/null"},
                        .rc = 0,
                        .made = {"o.mp4"},
                        .plays = "o.mp4"});
        // A source damaged in its middle.
        testmedia::MediaSpec h264;
        h264.path = dir_.path("h264.mp4");
        // Four seconds leave intact frames on both sides of the damage, so that the error comes in
        // the middle of a run and not at its start.
        h264.duration = 4.0;
        h264.video_codec = "libx264";
        e2e::make_media_file(h264);
        damaged = dir_.path("damaged.mp4");
        std::string error;
        ASSERT_TRUE(testmedia::make_damaged(h264.path, damaged, testmedia::DamageKind::MiddleOverwritten, &error))
            << error;
        // Unlike a refusal, a run stopped by a decoding error keeps the output it had begun, so
        // o.mp4 is expected. It is not asked to play.
        rows.push_back({.what = "a run ended by -xerror says which error",
                        .files = {{"d.mp4", &damaged}},
                        .args = {"-xerror", "-i", "d.mp4", "-c:v", "mpeg4", "-an", "o.mp4"},
                        .message = "Error while decoding stream #0:0: Invalid data found when processing input",
                        .rc = 100,
                        .made = {"o.mp4"}});
        // With a permitted rate of 0 a single failed frame is too many. The verdict comes with its
        // own exit code, 69, and here the output must hold pictures as well.
        rows.push_back({.what = "a run ended by the error rate says so",
                        .files = {{"d.mp4", &damaged}},
                        .args = {"-max_error_rate", "0", "-i", "d.mp4", "-c:v", "mpeg4", "-an", "o.mp4"},
                        .message = " frames successfully decoded, ",
                        .rc = 69,
                        .made = {"o.mp4"},
                        .plays = "o.mp4"});
        // The file name is hidden inside the value of one encoder option, itself a list of pairs
        // separated by colons. The run has to look into "pass=1:stats=x.mp4" to find x.mp4.
        rows.push_back({"x264 statistics in its parameters",
                        {{"x.mp4", &mp4_}},
                        {"-i", "x.mp4", "-t", "1", "-c:v", "libx264", "-x264-params", "pass=1:stats=x.mp4", "-f",
                         "null", "-"},
                        "File 'x.mp4' ('stats' of option 'x264-params') is the same file as input file #0 'x.mp4'"});
        // No option names a file here. The first pass is requested through the codec flags, and
        // the encoder then writes to a name of its own, x264_2pass.log, which in this row is the
        // input.
        rows.push_back({"x264's own statistics name, a first pass asked for by the codec flags",
                        {{"x264_2pass.log", &mp4_}},
                        {"-f", "mp4", "-i", "x264_2pass.log", "-t", "1", "-c:v", "libx264", "-flags", "+pass1", "-an",
                         "-f", "null", "-"},
                        "File 'x264_2pass.log' (the encoder's statistics file of a first pass) is the same file as "
                        "input file #0 'x264_2pass.log'"});
        // The opposite direction: the encoder only reads q.txt, and it is the output that would
        // destroy it.
        rows.push_back({"an output over the encoder's quantiser file",
                        {{"x.mp4", &mp4_}, {"q.txt", &qp}},
                        {"-i", "x.mp4", "-t", "1", "-c:v", "libx264", "-x264-params", "qpfile=q.txt", "-an", "-f",
                         "mpegts", "q.txt"},
                        "Output file 'q.txt' is the same file as 'q.txt', which the run reads"});
    }
    // Every name under the working folder.
    auto names_below = [] {
        // Descends into folders and gives paths without the leading "./", so that "hls/v0.ts" can
        // be compared directly with the names in a row. The folders themselves are listed too, but
        // those were made before the first snapshot.
        std::set<std::string> names;
        for (const auto &e : std::filesystem::recursive_directory_iterator("."))
            names.insert(e.path().lexically_relative(".").string());
        return names;
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        enter(r.files, r.folders);
        // Made after the copies, so the targets that exist are already there. symlink takes the
        // target first and the new name second, the reverse of the pair's order.
        for (const auto &[name, target] : r.links)
            ASSERT_EQ(symlink(target, name), 0);
        if (!r.before.empty()) {
            ASSERT_EQ(e2e::run_engine(r.before), 0);
        }
        // Taken after the preparing run, so its results are not mistaken for files left behind by
        // the run under test.
        const std::set<std::string> there = names_below();
        // Every file there before the run keeps its bytes.
        std::vector<std::pair<std::string, std::string>> originals;
        // Links are skipped because is_regular_file follows them: a link to a copy would only
        // repeat that copy, which is compared under its own name anyway.
        for (const auto &e : std::filesystem::directory_iterator("."))
            if (!e.is_symlink() && e.is_regular_file())
                originals.emplace_back(e.path().string(), read_all(e.path().string()));
        int rc = -1;
        LogCapture log(AV_LOG_FATAL);
        {
            // Text the test program has already buffered must leave before descriptor 1 is
            // redirected. Otherwise it would be flushed into the row's file and change bytes that
            // the run never touched.
            fflush(stdout);
            std::unique_ptr<Redirect> out;
            if (r.stdout_to)
                out = std::make_unique<Redirect>(STDOUT_FILENO, r.stdout_to, O_WRONLY | O_APPEND);
            std::unique_ptr<Redirect> err;
            // The messages of the run normally go to this descriptor. In its one row they would be
            // appended to the input, so the run has to end without writing anything there.
            if (r.stderr_to)
                err = std::make_unique<Redirect>(STDERR_FILENO, r.stderr_to, O_WRONLY | O_APPEND);
            std::vector<std::string> args = {"-y"};
            args.insert(args.end(), r.args.begin(), r.args.end());
            ReportEnv report(r.report);
            rc = e2e::run_engine(args);
            // The report stays open after a run, so it is closed here, before the next row could
            // write into it from another folder.
            if (r.report)
                close_report_file();
            // Again before the redirection ends: whatever the run left in the buffer has to reach
            // the row's file, where the comparison can see it, and not the real standard output.
            fflush(stdout);
        }
        EXPECT_EQ(rc, r.rc);
        EXPECT_TRUE(log.contains(r.message)) << log.text();
        for (const auto &[name, bytes] : originals)
            EXPECT_EQ(read_all(name), bytes) << name;
        // What is left: the files made, each matched by a name of the row.
        std::vector<std::string> made = r.made;
        // A report is opened by the run itself and remains even after a refusal, so its name is
        // expected too. For "file=b.mp4" the name was there before, so nothing is added and its
        // bytes are checked with the others.
        if (r.report && !there.count(std::string(r.report).substr(strlen("file="))))
            made.emplace_back(std::string(r.report).substr(strlen("file=")));
        // The comparison goes both ways. Each new name must fit an entry of made, and each entry
        // must have been used by some name, so neither a stray file nor a missing one goes
        // unnoticed. A refused row has no entries, which makes any new file a failure.
        std::set<std::string> matched;
        for (const std::string &name : names_below()) {
            if (there.count(name))
                continue;
            bool known = false;
            for (const std::string &m : made) {
                // For an entry ending in '*' only the characters before it are compared:
                // "dash/chunk-stream0-*" accepts "dash/chunk-stream0-00001.m4s" by its first 19
                // characters. How many chunks there are is thereby left open.
                const bool prefix = !m.empty() && m.back() == '*';
                if (prefix ? !name.compare(0, m.size() - 1, m, 0, m.size() - 1) : name == m) {
                    known = true;
                    matched.insert(m);
                }
            }
            EXPECT_TRUE(known) << "left behind: " << name;
        }
        for (const std::string &m : made)
            EXPECT_TRUE(matched.count(m)) << "not made: " << m;
        // video_frames gives -1 for a file without a video stream, so this one check covers both
        // that case and an empty stream.
        if (!r.plays.empty()) {
            EXPECT_GT(video_frames(r.plays), 0) << r.plays;
        }
    }
}

// Every text option of the linked filters whose name says it holds a file,
// but for those known only to read it, is taken to write it: naming the
// input there is refused before the graph is made.
TEST_F(Roads, EveryFilterOptionThatCanHoldAFileRefusesAnInputUnlessItOnlyReads)
{
    // Pairs of filter and option that may name an input, since they only read. An option of
    // another filter that merely reads but has a matching name will fail this test until it is
    // entered here, which forces a decision about each new one.
    const std::set<std::pair<std::string, std::string>> readers = {
        {"movie", "filename"},         {"amovie", "filename"},
        {"subtitles", "filename"},     {"subtitles", "fontsdir"},
        {"ass", "filename"},           {"ass", "fontsdir"},
        {"lut3d", "file"},             {"lut1d", "file"},
        {"drawtext", "fontfile"},      {"drawtext", "textfile"},
        {"flite", "textfile"},         {"showcqt", "fontfile"},
        {"showcqt", "axisfile"},       {"curves", "psfile"},
        {"selectivecolor", "psfile"},  {"removelogo", "filename"},
        {"sendcmd", "filename"},       {"asendcmd", "filename"},
        {"life", "filename"},          {"cellauto", "filename"},
        {"ladspa", "file"},            {"libplacebo", "custom_shader_path"},
    };
    // One folder serves all the runs, because each must be refused and leave nothing. The last two
    // checks of the test confirm that for the whole series.
    enter({{"x.mp4", &mp4_}});
    const std::string original = read_all("x.mp4");
    std::set<std::string> refused;
    // The iterator keeps its position in this pointer. It has to start as null, and the loop ends
    // when the library returns no further filter.
    void *it = nullptr;
    while (const AVFilter *f = av_filter_iterate(&it)) {
        const AVClass *cls = f->priv_class;
        // av_opt_next expects an object whose first member points to its class, and the address of
        // cls serves as such an object, so the options can be listed without creating the filter.
        // A filter without options has no class, and its loop body never runs.
        for (const AVOption *o = nullptr; cls && (o = av_opt_next(&cls, o));) {
            const std::string name = o->name;
            // The names are matched by substring, so new options are picked up without changing
            // the test. The net is deliberately wide; numbers and flags caught by it are dropped
            // by the type check that follows.
            const bool holds_file = name.find("file") != std::string::npos ||
                                    name.find("stats") != std::string::npos ||
                                    name.find("log") != std::string::npos || name.find("dump") != std::string::npos ||
                                    name.find("result") != std::string::npos || name.find("path") != std::string::npos;
            if (o->type != AV_OPT_TYPE_STRING || !holds_file || readers.count({f->name, name}))
                continue;
            SCOPED_TRACE(std::string(f->name) + " " + name);
            LogCapture log(AV_LOG_FATAL);
            // For psnr this gives "psnr=stats_file=x.mp4". The filter would need a second input,
            // but that does not matter, as the refusal comes before the graph is built.
            const std::string graph = std::string(f->name) + "=" + name + "=x.mp4";
            EXPECT_EQ(e2e::run_engine({"-y", "-i", "x.mp4", "-filter_complex", graph, "-f", "null", "-"}), 1);
            EXPECT_TRUE(log.contains("File 'x.mp4' (option '" + name + "' of filter '" + f->name +
                                     "') is the same file as input file #0 'x.mp4'"))
                << log.text();
            refused.insert(f->name);
        }
    }
    // Guards against a loop that tests nothing: if the iteration or the name match stopped
    // working, the checks inside would simply not run. These filters are known to write files and
    // must have been met.
    for (const char *writer : {"metadata", "ametadata", "psnr", "ssim"})
        EXPECT_TRUE(refused.count(writer)) << writer;
    EXPECT_EQ(read_all("x.mp4"), original);
    EXPECT_EQ(names_in("."), std::set<std::string>{"x.mp4"});
}

// Fresh names beside the inputs on those roads still convert.
TEST_F(Roads, FreshFilesBesideTheInputsOnThoseRoadsConvert)
{
    {
        SCOPED_TRACE("statistics and metadata into fresh files, the input read twice");
        enter({{"x.mp4", &mp4_}});
        // The same file may be read twice, as two inputs are no conflict. Both filters stand in
        // one chain and write a file each, and both files are fresh names.
        ASSERT_EQ(e2e::run_engine({"-y", "-i", "x.mp4", "-i", "x.mp4", "-lavfi",
                                   "[0:v][1:v]psnr=stats_file=psnr.log,metadata=mode=print:file=meta.txt", "-f",
                                   "null", "-"}),
                  0);
        EXPECT_NE(read_all("psnr.log").find("psnr_avg"), std::string::npos);
        EXPECT_FALSE(read_all("meta.txt").empty());
        // The statistics file named inside the encoder's parameters is the permitted counterpart
        // of the refused row in the test above; x264.log must actually receive data.
        if (e2e::has_encoder("libx264")) {
            ASSERT_EQ(e2e::run_engine({"-y", "-i", "x.mp4", "-c:v", "libx264", "-x264-params", "pass=1:stats=x264.log",
                                       "-an", "o.mp4"}),
                      0);
            EXPECT_EQ(video_frames("o.mp4"), 25);
            EXPECT_FALSE(read_all("x264.log").empty());
        }
    }
    {
        SCOPED_TRACE("two passes run twice into one folder, through a LUT beside the input");
        enter({{"x.mp4", &mp4_}});
        std::ofstream("l.cube") << "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
        // In the second round p-0.log and o.mp4 already exist. The first pass has to be free to
        // overwrite a log that another run read, and the second pass to read it again, while the
        // LUT is only read throughout.
        for (int run = 0; run < 2; run++) {
            ASSERT_EQ(e2e::run_engine({"-y", "-i", "x.mp4", "-vf", "lut3d=l.cube", "-c:v", "mpeg4", "-pass", "1",
                                       "-passlogfile", "p", "-an", "-f", "null", "-"}),
                      0);
            ASSERT_EQ(e2e::run_engine({"-y", "-i", "x.mp4", "-vf", "lut3d=l.cube", "-c:v", "mpeg4", "-pass", "2",
                                       "-passlogfile", "p", "-an", "o.mp4"}),
                      0);
            EXPECT_EQ(video_frames("o.mp4"), 25);
        }
    }
    {
        SCOPED_TRACE("HLS inside fifo into a fresh folder");
        enter({{"v0.ts", &ts_}}, {"hls"});
        const std::string original = read_all("v0.ts");
        // The muxer inside fifo derives its segment names from the path it is given, so the first
        // is hls/v0.ts. The input v0.ts one folder up has the same name but is a different file.
        ASSERT_EQ(e2e::run_engine({"-y", "-i", "v0.ts", "-map", "0", "-c", "copy", "-f", "fifo", "-fifo_format", "hls",
                                   "hls/v.m3u8"}),
                  0);
        EXPECT_EQ(video_frames("hls/v.m3u8"), 25);
        EXPECT_EQ(read_all("v0.ts"), original);
    }
    {
        SCOPED_TRACE("segments beside an input whose number they never write, a playlist renewed beside them");
        enter({{"x0.mp4", &mp4_}, {"v0.ts", &ts_}});
        const std::string original = read_all("x0.mp4");
        // Numbering starts at 1, so x0.mp4 matches the pattern but is never written. The check for
        // x2.mp4 shows that there really was more than one segment, and so that names after the
        // first were allowed as well.
        ASSERT_EQ(e2e::run_engine({"-y", "-i", "x0.mp4", "-c", "copy", "-f", "segment", "-segment_time", "0.2",
                                   "-segment_start_number", "1", "x%d.mp4"}),
                  0);
        EXPECT_GT(video_frames("x1.mp4"), 0);
        EXPECT_TRUE(std::filesystem::exists("x2.mp4"));
        EXPECT_EQ(read_all("x0.mp4"), original);
        // The playlist is written again at every segment, the segments
        // deleted behind it, a second output beside.
        ASSERT_EQ(e2e::run_engine({"-y", "-i", "v0.ts", "-map", "0", "-c", "copy", "-f", "hls", "-hls_time", "0.2",
                                   "-hls_list_size", "1", "-hls_flags", "delete_segments", "h.m3u8", "-map", "0", "-c",
                                   "copy", "o.mkv"}),
                  0);
        EXPECT_GT(video_frames("h.m3u8"), 0);
        EXPECT_EQ(video_frames("o.mkv"), 25);
        // Run again, appended to that playlist: the segments it lists are
        // removed, the input beside them is not.
        const std::string ts = read_all("v0.ts");
        // The segment names come from the playlist's stem h, so the old segments that get deleted
        // are files such as h0.ts. The input v0.ts shares the extension and the folder, but is not
        // listed in the playlist.
        ASSERT_EQ(e2e::run_engine({"-y", "-i", "v0.ts", "-map", "0", "-c", "copy", "-f", "hls", "-hls_time", "0.2",
                                   "-hls_list_size", "1", "-hls_flags", "append_list+delete_segments", "h.m3u8"}),
                  0);
        EXPECT_GT(video_frames("h.m3u8"), 0);
        EXPECT_EQ(read_all("v0.ts"), ts);
    }
    {
        SCOPED_TRACE("two parts of a tee, and the standard output into a fresh file");
        enter({{"v0.ts", &ts_}});
        // Both parts receive the whole clip. It lasts only a second, so the segment muxer puts it
        // all into s0.ts, and each result has the full 25 frames.
        ASSERT_EQ(e2e::run_engine({"-y", "-i", "v0.ts", "-map", "0", "-c", "copy", "-f", "tee",
                                   "[f=mpegts]a.ts|[f=segment]s%d.ts"}),
                  0);
        EXPECT_EQ(video_frames("a.ts"), 25);
        EXPECT_EQ(video_frames("s0.ts"), 25);
        // Sends out what the test program has buffered before descriptor 1 points at o.ts; such
        // text inside the transport stream would damage it.
        fflush(stdout);
        {
            Redirect out(STDOUT_FILENO, "o.ts", O_WRONLY | O_CREAT | O_TRUNC);
            ASSERT_EQ(e2e::run_engine({"-y", "-i", "v0.ts", "-c", "copy", "-f", "mpegts", "-"}), 0);
        }
        EXPECT_EQ(video_frames("o.ts"), 25);
        {
            // A standard input read from one file is not the standard
            // output written into another.
            Redirect in(STDIN_FILENO, "v0.ts", O_RDONLY);
            // O_TRUNC and O_CREAT give a new, empty file, in contrast to the appending
            // redirections of the refused rows, where the standard output was the input itself.
            Redirect out(STDOUT_FILENO, "p.ts", O_WRONLY | O_CREAT | O_TRUNC);
            ASSERT_EQ(e2e::run_engine({"-y", "-i", "-", "-c", "copy", "-f", "mpegts", "-"}), 0);
        }
        EXPECT_EQ(video_frames("p.ts"), 25);
        {
            // The statistics go to the standard output, and so does the name "-" of the output,
            // but the null muxer writes no bytes, so the filter has the file to itself. One of the
            // inputs, o.ts, was made by the run above.
            Redirect out(STDOUT_FILENO, "psnr.txt", O_WRONLY | O_CREAT | O_TRUNC);
            ASSERT_EQ(e2e::run_engine({"-y", "-i", "v0.ts", "-i", "o.ts", "-lavfi", "[0:v][1:v]psnr=stats_file=-",
                                       "-f", "null", "-"}),
                      0);
            // The statistics may still be in the stdio buffer at this point. They have to be
            // flushed while descriptor 1 is the file, or psnr.txt would lack the text searched for
            // below.
            fflush(stdout);
        }
        EXPECT_NE(read_all("psnr.txt").find("psnr_avg"), std::string::npos);
    }
}

} // namespace
