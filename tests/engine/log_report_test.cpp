// Log level option, the report file (FFREPORT, -report), its command line
// block, and its masking of URL passwords.
#include <dirent.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

#include "tests/engine/opt_test_util.h"
#include "tests/support/log_capture.h"
#include "tools/testmedia/testmedia.h"

extern "C" {
#include <libavutil/cpu.h>
}

using namespace opttest;

namespace {

std::string read_all(const std::string &path)
{
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

size_t count_of(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// Restores the log level and flags a test changes.
class LogSettings : public OptTest {
protected:
    void SetUp() override
    {
        OptTest::SetUp();
        level_ = av_log_get_level();
        flags_ = av_log_get_flags();
    }
    void TearDown() override
    {
        close_report_file();
        av_log_set_level(level_);
        av_log_set_flags(flags_);
        OptTest::TearDown();
    }
    int level_ = 0, flags_ = 0;
};

class Report : public LogSettings {
protected:
    testmedia::TempDir dir_;
};

} // namespace

TEST_F(LogSettings, LoglevelPrefixesAndNames)
{
    const int skip = AV_LOG_SKIP_REPEATED, print = AV_LOG_PRINT_LEVEL;
    struct {
        const char *arg;
        int flags_before;
        int flags;
        int level;
    } cases[] = {
        {"repeat+level+info", skip, print, AV_LOG_INFO},
        {"+info", skip | print, skip | print, AV_LOG_INFO},
        {"99", skip, skip, 99},
        {"-repeat", 0, skip, AV_LOG_ERROR},
        {"level+debug", skip, print, AV_LOG_DEBUG},
        {"+level", skip, skip | print, AV_LOG_ERROR},
        {"-level+verbose", skip | print, skip, AV_LOG_VERBOSE},
        {"quiet", 0, 0, AV_LOG_QUIET},
        {"trace", 0, 0, AV_LOG_TRACE},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.arg);
        av_log_set_flags(c.flags_before);
        av_log_set_level(AV_LOG_ERROR);
        EXPECT_EQ(opt_loglevel(nullptr, "loglevel", c.arg), 0);
        EXPECT_EQ(av_log_get_flags(), c.flags);
        EXPECT_EQ(av_log_get_level(), c.level);
    }
}

TEST_F(LogSettings, UnknownLevelListsTheNames)
{
    LogCapture log;
    EXPECT_THROW(opt_loglevel(nullptr, "v", "loud"), cmdutils::ExitRun);
    EXPECT_EQ(log.text(), "Invalid loglevel \"loud\". Possible levels are numbers or:\n\"quiet\"\n\"panic\"\n"
                          "\"fatal\"\n\"error\"\n\"warning\"\n\"info\"\n\"verbose\"\n\"debug\"\n\"trace\"\n");
}

TEST_F(LogSettings, PrescanFindsLoglevelBeforeV)
{
    EnvVar nr("FFREPORT", nullptr);
    Argv a({"-v", "error", "-i", "-loglevel", "-loglevel", "debug", "out"});
    parse_loglevel(a.argc(), a.argv(), options);
    // "-i -loglevel" takes -loglevel as the input's name; the next one counts.
    EXPECT_EQ(av_log_get_level(), AV_LOG_DEBUG);

    Argv b({"-v", "warning", "out"});
    parse_loglevel(b.argc(), b.argv(), options);
    EXPECT_EQ(av_log_get_level(), AV_LOG_WARNING);

    Argv c({"out", "-v"}); // no argument: nothing changes, nothing is read past the end
    parse_loglevel(c.argc(), c.argv(), options);
    EXPECT_EQ(av_log_get_level(), AV_LOG_WARNING);
}

TEST(MaskUrlPasswords, Table)
{
    struct {
        const char *in, *out;
    } cases[] = {
        {"http://user:secret@example.com/a.mp4", "http://user:***@example.com/a.mp4"},
        {"rtmp://host/app", "rtmp://host/app"},
        {"http://user@host/x", "http://user@host/x"},
        {"http://host:8080/x", "http://host:8080/x"},
        {"http://u:p@host:8080", "http://u:***@host:8080"},
        {"ftp://u:p@ss@host/f", "ftp://u:***@host/f"},
        {"http://u:@host/", "http://u:@host/"},
        {"concat:http://a:b@h/1|http://c:d@h/2", "concat:http://a:***@h/1|http://c:***@h/2"},
        {"Opening 'http://a:b@h' for reading", "Opening 'http://a:***@h' for reading"},
        {"/local/file:with@signs.mp4", "/local/file:with@signs.mp4"},
        {"", ""},
    };
    for (auto &c : cases)
        EXPECT_EQ(mask_url_passwords(c.in), c.out) << c.in;
}

TEST_F(Report, FileTemplateLevelAndCommandLine)
{
    std::string name = dir_.path("x%%y.log:level=32");
    EnvVar r("FFREPORT", ("file=" + name).c_str());
    Argv a({"-i", "http://user:secret@example.com/a b.mp4", "-metadata", "title=a\tb", "-f", "$x`\"\\", "", "out.mp4"});
    parse_loglevel(a.argc(), a.argv(), options);
    ASSERT_NE(cmdutils_state().report_file, nullptr);
    EXPECT_EQ(cmdutils_state().report_file_level, 32);

    av_log(nullptr, AV_LOG_INFO, "an info line\n");
    av_log(nullptr, AV_LOG_DEBUG, "a debug line\n");
    av_log(nullptr, AV_LOG_ERROR, "Opening 'http://user:secret@example.com/a' failed\n");
    close_report_file();

    std::string text = read_all(dir_.path("x%y.log"));
    EXPECT_NE(text.find("Mireloft started on "), std::string::npos) << text;
    EXPECT_NE(text.find("Report written to \"" + dir_.path("x%y.log") + "\"\n"), std::string::npos);
    EXPECT_NE(text.find("Command line:\n1.exe -i \"http://user:***@example.com/a b.mp4\" -metadata "
                        "\"title=a\\x09b\" -f \"\\$x\\`\\\"\\\\\" \"\" out.mp4\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("an info line\n"), std::string::npos);
    EXPECT_EQ(text.find("a debug line"), std::string::npos);
    EXPECT_NE(text.find("Opening 'http://user:***@example.com/a' failed\n"), std::string::npos);
    EXPECT_EQ(text.find("secret"), std::string::npos);
}

TEST_F(Report, DefaultNameInTheWorkingFolder)
{
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
    ASSERT_EQ(chdir(dir_.dir().c_str()), 0);
    EnvVar r("FFREPORT", nullptr);
    Argv a({"-report", "-i", "in.mkv", "out.mp4"});
    parse_loglevel(a.argc(), a.argv(), options);
    close_report_file();
    ASSERT_EQ(chdir(old), 0);

    std::vector<std::string> names;
    DIR *d = opendir(dir_.dir().c_str());
    while (struct dirent *e = readdir(d))
        if (e->d_name[0] != '.')
            names.push_back(e->d_name);
    closedir(d);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(std::regex_match(names[0], std::regex("Mireloft-[0-9]{8}-[0-9]{6}\\.log"))) << names[0];
    std::string text = read_all(dir_.path(names[0]));
    EXPECT_NE(text.find("Command line:\n1.exe -report -i in.mkv out.mp4\n"), std::string::npos) << text;
}

TEST_F(Report, SettingsParsing)
{
    {
        // An escaped ':' belongs to the name; '%' before another letter gives nothing.
        EnvVar r("FFREPORT", ("file=" + dir_.path("a\\:b%q.log")).c_str());
        EXPECT_EQ(init_report(getenv("FFREPORT")), 0);
        close_report_file();
        EXPECT_EQ(access(dir_.path("a:b.log").c_str(), F_OK), 0);
    }
    {
        LogCapture log;
        EXPECT_EQ(init_report(("file=" + dir_.path("c.log") + ":colour=red:junk").c_str()), 0);
        close_report_file();
        EXPECT_TRUE(log.contains("Unknown key 'colour' in FFREPORT\n"));
        EXPECT_TRUE(log.contains("Failed to parse FFREPORT environment variable: "));
        EXPECT_EQ(access(dir_.path("c.log").c_str(), F_OK), 0);
    }
    {
        LogCapture log;
        std::string bad = dir_.path("no/folder/r.log");
        EXPECT_EQ(init_report(("file=" + bad).c_str()), AVERROR(ENOENT));
        EXPECT_TRUE(log.contains("Failed to open report \"" + bad + "\": No such file or directory\n"));
        EXPECT_EQ(cmdutils_state().report_file, nullptr);
    }
    {
        LogCapture log;
        EXPECT_THROW(init_report("level=loud"), cmdutils::ExitRun);
        EXPECT_TRUE(log.contains("Invalid report file level\n"));
        EXPECT_EQ(cmdutils_state().report_file, nullptr);
    }
    cmdutils_state().report_file_level = AV_LOG_DEBUG;
}

// One report per process: a later run writes its block into the same file.
TEST_F(Report, LaterRunsAppendToTheSameFile)
{
    std::string path = dir_.path("runs.log");
    EnvVar r("FFREPORT", ("file=" + path).c_str());
    LogCallback before = current_log_callback();
    for (int run = 0; run < 2; run++) {
        Argv a({"-nostdin"});
        TranscodeJob job;
        EXPECT_EQ(ffmpeg_main(&job, a.argc(), a.argv()), 1);
    }
    EXPECT_EQ(current_log_callback(), log_callback_report);
    close_report_file();
    EXPECT_EQ(current_log_callback(), before);

    std::string text = read_all(path);
    EXPECT_EQ(count_of(text, "Command line:\n1.exe -nostdin\n"), 2u) << text;
    EXPECT_EQ(count_of(text, "Mireloft started on"), 1u);
    EXPECT_NE(text.find("Hyper fast Audio and Video encoder"), std::string::npos);
}

TEST_F(LogSettings, CommonHandlersAndUtilities)
{
    LogCapture log;
    print_error("in.mkv", AVERROR(ENOENT));
    print_error("in.mkv", AVERROR_INVALIDDATA);
    EXPECT_TRUE(log.contains("in.mkv: No such file or directory\n"));
    EXPECT_TRUE(log.contains("in.mkv: Invalid data found when processing input\n"));

    EXPECT_EQ(opt_timelimit(nullptr, "timelimit", "10"), 0);
    EXPECT_TRUE(log.contains("-timelimit not implemented on this OS\n"));

    EXPECT_THROW(opt_max_alloc(nullptr, "max_alloc", "12kB"), cmdutils::ExitRun);
    EXPECT_TRUE(log.contains("Invalid max_alloc \"12kB\".\n"));

    // Forced CPU flags last until the next run starts.
    int detected = av_get_cpu_flags();
    EXPECT_LT(opt_cpuflags(nullptr, "cpuflags", "no_such_cpu_flag"), 0);
    EXPECT_EQ(opt_cpuflags(nullptr, "cpuflags", "0"), 0);
    EXPECT_EQ(av_get_cpu_flags(), 0);
    reset_global_options();
    EXPECT_EQ(av_get_cpu_flags(), detected);
}

TEST(ReadYesNo, FirstCharacterOfTheLineDecides)
{
    testmedia::TempDir dir;
    std::string answers = dir.path("answers");
    std::ofstream(answers) << "yes please\nno\nY\n";
    int saved = dup(STDIN_FILENO);
    ASSERT_NE(freopen(answers.c_str(), "r", stdin), nullptr);
    EXPECT_EQ(read_yesno(), 1);
    EXPECT_EQ(read_yesno(), 0);
    EXPECT_EQ(read_yesno(), 1);
    EXPECT_EQ(read_yesno(), 0); // end of input
    dup2(saved, STDIN_FILENO);
    close(saved);
    clearerr(stdin);
}
