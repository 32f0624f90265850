// Hardware options through whole runs on a machine without accelerators:
// listings, device creation failures, and the software fallback.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/e2e_support.h"
#include "tests/support/log_capture.h"
#include "tools/testmedia/testmedia.h"

namespace {

// The suite shares one clip of half a second, made once because its tests only read it. Each
// output gets a name of its own in the same directory, and -y lets a later run write over an
// earlier one.
class HwRuns : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new testmedia::TempDir();
        e2e::make_media_file(e2e::small_clip(dir_->path("a.mkv"), 0.5));
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string path(const char *name) { return dir_->path(name); }
    static testmedia::TempDir *dir_;
};

testmedia::TempDir *HwRuns::dir_ = nullptr;

// Builds the expected list from the libavutil in use instead of a fixed text, since the
// compiled-in types differ between builds. The iterator starts from NONE and hands back NONE after
// the last type.
std::string type_lines()
{
    std::string s;
    for (AVHWDeviceType t = av_hwdevice_iterate_types(AV_HWDEVICE_TYPE_NONE); t != AV_HWDEVICE_TYPE_NONE;
         t = av_hwdevice_iterate_types(t))
        s += std::string(av_hwdevice_get_type_name(t)) + "\n";
    return s;
}

TEST_F(HwRuns, ListingsEndTheRunWithZero)
{
    testing::internal::CaptureStdout();
    int ret = e2e::run_engine({"-hwaccels"});
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ret, 0);
    // The extra newline after the names demands an empty line there, so a listing with further
    // entries at its end does not match.
    EXPECT_NE(out.find("Hardware acceleration methods:\n" + type_lines() + "\n"), std::string::npos) << out;

    testing::internal::CaptureStdout();
    ret = e2e::run_engine({"-init_hw_device", "list"});
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ret, 0);
    EXPECT_NE(out.find("Supported hardware device types:\n" + type_lines() + "\n"), std::string::npos) << out;
}

TEST_F(HwRuns, DeviceOptionsThatCannotWork)
{
    struct Case {
        std::vector<std::string> opts;
        const char *message;
    } cases[] = {
        {{"-init_hw_device", "nosuch"}, "Invalid device specification \"nosuch\": unknown device type\n"},
        {{"-init_hw_device", "dxva2"}, "Invalid device specification \"dxva2\": unknown device type\n"},
        {{"-init_hw_device", "vaapi"}, "Device creation failed: "},
        {{"-filter_hw_device", "gpu"}, "Invalid filter device gpu.\n"},
        {{"-hwaccel", "vaapi"}, "No device available for decoder: device type vaapi needed for codec mpeg4.\n"},
        {{"-hwaccel", "dxva2"}, "No device available for decoder: device type dxva2 needed for codec mpeg4.\n"},
    };
    // The option under test goes before -i, so it applies to the input. A new capture for each
    // case keeps one case's message from satisfying the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.opts[0] + " " + c.opts[1]);
        LogCapture log(AV_LOG_ERROR);
        std::vector<std::string> args = {"-y"};
        args.insert(args.end(), c.opts.begin(), c.opts.end());
        args.insert(args.end(), {"-i", path("a.mkv"), "-c:v", "mpeg4", "-an", path("out.mkv")});
        EXPECT_NE(e2e::run_engine(args), 0);
        EXPECT_TRUE(log.contains(c.message)) << log.text();
        // A refused device must not stay behind in the global device table, where the next case
        // would find it.
        EXPECT_EQ(nb_hw_devices, 0);
    }
}

TEST_F(HwRuns, AutoFallsBackToSoftwareDecoding)
{
    LogCapture log(AV_LOG_INFO);
    std::string out = path("auto.mkv");
    ASSERT_EQ(e2e::run_engine({"-y", "-hwaccel", "auto", "-i", path("a.mkv"), "-c:v", "mpeg4", "-an", out}), 0);
    const AVCodec *dec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
    // A decoder built without any hardware configuration has nothing to try, so the message is
    // expected only when the first entry exists.
    if (avcodec_get_hw_config(dec, 0)) {
        EXPECT_TRUE(log.contains("Auto hwaccel disabled: no device found.\n")) << log.text();
    }
    testmedia::MediaInfo info = testmedia::probe_media(out, testmedia::Count::Frames);
    ASSERT_NE(info.find(AVMEDIA_TYPE_VIDEO), nullptr);
    // The count shows that pictures really passed through decoder and encoder, which a zero return
    // alone would not.
    EXPECT_EQ(info.find(AVMEDIA_TYPE_VIDEO)->frames, 13);

    // "none" is plain software decoding
    ASSERT_EQ(e2e::run_engine({"-y", "-hwaccel", "none", "-i", path("a.mkv"), "-c:v", "mpeg4", "-an", out}), 0);
}

} // namespace
