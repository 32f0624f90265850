// Hardware devices on a machine without any: the device list and names,
// -init_hw_device forms and messages, -filter_hw_device, decoder and encoder
// matching (against stand-in records), the frame download and the listings.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/filter_test_support.h"
#include "tests/support/log_capture.h"

namespace {

// A record as hw_device_init_from_string leaves it, with a plain buffer in
// place of a device context (nothing here dereferences it).
HWDevice *add_stand_in(const char *name, AVHWDeviceType type)
{
    // The record and its name come from the av_ allocators because ownership passes to the global
    // hw_devices, which the fixture empties through hw_device_free_all. Zeroing leaves any field
    // not set below null or 0.
    HWDevice *dev = static_cast<HWDevice *>(av_mallocz(sizeof(HWDevice)));
    dev->name = av_strdup(name);
    dev->type = type;
    // The 8 bytes are never read as a device. Their address serves as an identity, which the tests
    // compare with the buffer a codec context ends up holding.
    dev->device_ref = av_buffer_alloc(8);
    // Growing the array may move it, but it holds only pointers, so records returned by earlier
    // calls stay valid until the list is freed.
    hw_devices = static_cast<HWDevice **>(av_realloc_array(hw_devices, nb_hw_devices + 1, sizeof(HWDevice *)));
    hw_devices[nb_hw_devices++] = dev;
    return dev;
}

// The device list, its count and filter_hw_device are globals shared by the tests of one process.
// Clearing them on both sides of a test keeps its counts and lookups independent of the order in
// which tests run.
class HwDevices : public ::testing::Test {
protected:
    void SetUp() override { hw_device_free_all(); }
    void TearDown() override { hw_device_free_all(); }
};

// A decoder and an encoder of this build that work through device contexts.
const AVCodec *codec_with_device_config(bool encoder, AVHWDeviceType *type)
{
    // The iterator state has to start as null. The library advances it through its registered
    // codecs until it returns null, which ends the loop.
    void *it = nullptr;
    while (const AVCodec *c = av_codec_iterate(&it)) {
        // The library predicates return nonzero for a match, so comparing with 0 skips codecs of
        // the other direction. Codecs that are not video are skipped too.
        if ((encoder ? av_codec_is_encoder(c) : av_codec_is_decoder(c)) == 0 || c->type != AVMEDIA_TYPE_VIDEO)
            continue;
        for (int i = 0;; i++) {
            // Configurations are numbered from 0 and the first null ends them, so a codec without
            // hardware support leaves the inner loop at once and the search goes on with the next
            // codec.
            const AVCodecHWConfig *cfg = avcodec_get_hw_config(c, i);
            if (!cfg)
                break;
            // methods is a bit mask. A configuration that works only through a frames context or
            // some internal setup lacks this bit and does not count, since these tests look at
            // hw_device_ctx.
            if (cfg->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX) {
                *type = cfg->device_type;
                return c;
            }
        }
    }
    // With no match *type is left unwritten, so callers must check the result before they use the
    // type.
    return nullptr;
}

TEST_F(HwDevices, LookupsByNameAndType)
{
    HWDevice *a = add_stand_in("vaapi0", AV_HWDEVICE_TYPE_VAAPI);
    HWDevice *c = add_stand_in("gpu", AV_HWDEVICE_TYPE_CUDA);
    EXPECT_EQ(hw_device_get_by_name("gpu"), c);
    EXPECT_EQ(hw_device_get_by_name("vaapi0"), a);
    // Names are compared exactly, including case.
    EXPECT_EQ(hw_device_get_by_name("GPU"), nullptr);
    EXPECT_EQ(hw_device_get_by_type(AV_HWDEVICE_TYPE_CUDA), c);
    EXPECT_EQ(hw_device_get_by_type(AV_HWDEVICE_TYPE_VDPAU), nullptr);
    // two of a type: neither is "the" device of that type
    add_stand_in("vaapi1", AV_HWDEVICE_TYPE_VAAPI);
    EXPECT_EQ(hw_device_get_by_type(AV_HWDEVICE_TYPE_VAAPI), nullptr);

    // default names take the smallest free index
    add_stand_in("cuda0", AV_HWDEVICE_TYPE_CUDA);
    add_stand_in("cuda2", AV_HWDEVICE_TYPE_CUDA);
    // Only names take up an index: "gpu" is also a CUDA device but blocks nothing. With cuda0 and
    // cuda2 taken, the first free name is cuda1. The caller owns the returned string and frees it.
    char *name = hw_device_default_name(AV_HWDEVICE_TYPE_CUDA);
    EXPECT_STREQ(name, "cuda1");
    av_free(name);
    name = hw_device_default_name(AV_HWDEVICE_TYPE_VAAPI);
    EXPECT_STREQ(name, "vaapi2");
    av_free(name);

    // Freeing must also reset the pointer and the count, because a later lookup or add_stand_in
    // starts from them. The fixture's TearDown then runs on an already empty list.
    hw_device_free_all();
    EXPECT_EQ(nb_hw_devices, 0);
    EXPECT_EQ(hw_devices, nullptr);
    EXPECT_EQ(hw_device_get_by_name("gpu"), nullptr);
}

TEST_F(HwDevices, DefaultNamesRunOutAfterAThousand)
{
    // This takes drm0 to drm999, so the search has no index left and must report that with null
    // instead of going on to drm1000.
    for (int i = 0; i < 1000; i++)
        add_stand_in(("drm" + std::to_string(i)).c_str(), AV_HWDEVICE_TYPE_DRM);
    EXPECT_EQ(hw_device_default_name(AV_HWDEVICE_TYPE_DRM), nullptr);
}

TEST_F(HwDevices, InitFromStringMessages)
{
    // This record makes the name in "vaapi=gpu" a duplicate, and it is the single record that must
    // remain after each failing case.
    add_stand_in("gpu", AV_HWDEVICE_TYPE_VAAPI);
    // The messages are matched as substrings. The last two rows give just the beginning because an
    // error code that depends on the machine follows it.
    struct Case {
        const char *arg;
        int ret; // 0: any library failure code
        const char *message;
    } cases[] = {
        {"nosuch", AVERROR(EINVAL), "Invalid device specification \"nosuch\": unknown device type\n"},
        // Windows device types have no implementation on Linux
        {"dxva2", AVERROR(EINVAL), "Invalid device specification \"dxva2\": unknown device type\n"},
        {"d3d11va=dev:0", AVERROR(EINVAL), "Invalid device specification \"d3d11va=dev:0\": unknown device type\n"},
        {"vaapi=gpu", AVERROR(EINVAL), "Invalid device specification \"vaapi=gpu\": named device already exists\n"},
        {"vaapi=x@nosuch", AVERROR(EINVAL),
         "Invalid device specification \"vaapi=x@nosuch\": invalid source device name\n"},
        {"vaapi@nosuch", AVERROR(EINVAL), "Invalid device specification \"vaapi@nosuch\": invalid source device name\n"},
        {"vaapi:/dev/dri/none,novalue", AVERROR(EINVAL),
         "Invalid device specification \"vaapi:/dev/dri/none,novalue\": failed to parse options\n"},
        // no device on this machine: the library's failure
        {"vaapi", 0, "Device creation failed: "},
        {"vaapi=mine:/dev/dri/none,connection_type=drm", 0, "Device creation failed: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arg);
        LogCapture log(AV_LOG_ERROR);
        // Starting from null lets the check below show that a failed call hands out no device.
        HWDevice *out = nullptr;
        int ret = hw_device_init_from_string(c.arg, &out);
        if (c.ret)
            EXPECT_EQ(ret, c.ret);
        else
            EXPECT_LT(ret, 0);
        EXPECT_TRUE(log.contains(c.message)) << log.text();
        EXPECT_EQ(out, nullptr);
        // A failed specification must not leave a half-made record in the list, where later
        // lookups by name or type would find it.
        EXPECT_EQ(nb_hw_devices, 1);
    }
}

TEST_F(HwDevices, InitHwDeviceHandlerAndListings)
{
    // "list" prints and then ends the run by throwing ExitRun. expect_exit catches it and returns
    // its code, so the capture can still be closed normally afterwards.
    testing::internal::CaptureStdout();
    int code = ftest::expect_exit([] { opt_init_hw_device(nullptr, "init_hw_device", "list"); });
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0);

    std::string types;
    // AV_HWDEVICE_TYPE_NONE both starts the iteration and marks its end. Building the expected
    // text from the library keeps the test valid for builds with different device types.
    for (AVHWDeviceType t = av_hwdevice_iterate_types(AV_HWDEVICE_TYPE_NONE); t != AV_HWDEVICE_TYPE_NONE;
         t = av_hwdevice_iterate_types(t))
        types += std::string(av_hwdevice_get_type_name(t)) + "\n";
    EXPECT_EQ(out, "Supported hardware device types:\n" + types + "\n");

    testing::internal::CaptureStdout();
    EXPECT_EQ(show_hwaccels(nullptr, "hwaccels", nullptr), 0);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Hardware acceleration methods:\n" + types + "\n");
    EXPECT_EQ(out.find("dxva2"), std::string::npos);

    LogCapture log(AV_LOG_ERROR);
    // Unlike "list", a bad specification comes back as an ordinary error code, so no expect_exit
    // is needed here.
    EXPECT_EQ(opt_init_hw_device(nullptr, "init_hw_device", "nosuch"), AVERROR(EINVAL));
    EXPECT_TRUE(log.contains("unknown device type"));
}

TEST_F(HwDevices, FilterDeviceOption)
{
    LogCapture log(AV_LOG_ERROR);
    // The list is empty at this point, so the name cannot be resolved and no filter device may be
    // chosen.
    EXPECT_EQ(opt_filter_hw_device(nullptr, "filter_hw_device", "gpu"), AVERROR(EINVAL));
    EXPECT_TRUE(log.contains("Invalid filter device gpu.\n"));
    EXPECT_EQ(filter_hw_device, nullptr);

    // Both devices exist, so the refusal of "other" below can only come from the rule that allows
    // one choice, not from an unknown name.
    HWDevice *gpu = add_stand_in("gpu", AV_HWDEVICE_TYPE_VAAPI);
    add_stand_in("other", AV_HWDEVICE_TYPE_CUDA);
    EXPECT_EQ(opt_filter_hw_device(nullptr, "filter_hw_device", "gpu"), 0);
    EXPECT_EQ(filter_hw_device, gpu);
    log.clear();
    EXPECT_EQ(opt_filter_hw_device(nullptr, "filter_hw_device", "other"), AVERROR(EINVAL));
    EXPECT_TRUE(log.contains("Only one filter device can be used.\n"));
    EXPECT_EQ(filter_hw_device, gpu);

    // the choice goes with the list
    hw_device_free_all();
    // filter_hw_device points at a record of the list, so it would dangle if freeing the list did
    // not reset it.
    EXPECT_EQ(filter_hw_device, nullptr);
}

// Adds to the empty device list an input stream whose decoder can use a device context. Tests set
// the hwaccel fields of ist, call hw_device_setup_for_decode and look at what was attached to
// dec_ctx. Since the decoder depends on the build, expectations are written with dec_type, not a
// fixed type.
class HwDecode : public HwDevices {
protected:
    void SetUp() override
    {
        // The base has to run first so that the decoder tests begin without devices.
        HwDevices::SetUp();
        dec = codec_with_device_config(false, &dec_type);
        if (!dec)
            GTEST_SKIP() << "no decoder with device configurations in this build";
        ist.dec = dec;
        ist.dec_ctx = avcodec_alloc_context3(dec);
        // Value initialization would leave 0 here, which is AV_PIX_FMT_YUV420P, a real format, so
        // "no format chosen" has to be set explicitly.
        ist.hwaccel_output_format = AV_PIX_FMT_NONE;
    }
    void TearDown() override
    {
        // This also runs after a skip in SetUp, when both pointers are still null; the two library
        // calls accept that.
        avcodec_free_context(&ist.dec_ctx);
        av_freep(&ist.hwaccel_device);
        HwDevices::TearDown();
    }
    const AVCodec *dec = nullptr;
    AVHWDeviceType dec_type = AV_HWDEVICE_TYPE_NONE;
    InputStream ist{};
};

TEST_F(HwDecode, NamedDeviceMustMatchTheWantedType)
{
    HWDevice *gpu = add_stand_in("gpu", dec_type);
    ist.hwaccel_device = av_strdup("gpu");

    // no -hwaccel at all
    LogCapture log(AV_LOG_ERROR);
    // hwaccel_id is still zero, which the message reports as "none". Naming an existing device
    // without an acceleration that can use it is an error, not something to ignore.
    EXPECT_EQ(hw_device_setup_for_decode(&ist), AVERROR(EINVAL));
    EXPECT_TRUE(log.contains(std::string("Invalid hwaccel device specified for decoder: device gpu of type ") +
                             av_hwdevice_get_type_name(dec_type) + " is not usable with hwaccel none.\n"))
        << log.text();
    EXPECT_EQ(ist.dec_ctx->hw_device_ctx, nullptr);

    // automatic: the named device decides the type
    ist.hwaccel_id = HWACCEL_AUTO;
    EXPECT_EQ(hw_device_setup_for_decode(&ist), 0);
    EXPECT_EQ(ist.hwaccel_device_type, dec_type);
    ASSERT_NE(ist.dec_ctx->hw_device_ctx, nullptr);
    // The context holds its own reference, so the AVBufferRef pointers differ. Equal data pointers
    // show that both refer to the same device.
    EXPECT_EQ(ist.dec_ctx->hw_device_ctx->data, gpu->device_ref->data);

    // generic of that type
    av_buffer_unref(&ist.dec_ctx->hw_device_ctx);
    ist.hwaccel_id = HWACCEL_GENERIC;
    // The generic mode needs a device type, and here it uses the one the automatic run stored in
    // hwaccel_device_type. The old reference was dropped first so that the next check proves this
    // call attached a new one.
    EXPECT_EQ(hw_device_setup_for_decode(&ist), 0);
    EXPECT_NE(ist.dec_ctx->hw_device_ctx, nullptr);
}

TEST_F(HwDecode, AutoWithoutAnyDeviceFallsBackToSoftware)
{
    LogCapture log(AV_LOG_INFO);
    ist.hwaccel_id = HWACCEL_AUTO;
    EXPECT_EQ(hw_device_setup_for_decode(&ist), 0);
    EXPECT_TRUE(log.contains("Auto hwaccel disabled: no device found.\n")) << log.text();
    // The mode itself is switched off, so later code that looks at hwaccel_id sees plain software
    // decoding. The call still reports success.
    EXPECT_EQ(ist.hwaccel_id, HWACCEL_NONE);
    EXPECT_EQ(ist.dec_ctx->hw_device_ctx, nullptr);
    EXPECT_EQ(nb_hw_devices, 0);
}

TEST_F(HwDecode, AutoTakesTheOnlyExistingDeviceOfASupportedType)
{
    HWDevice *dev = add_stand_in("mine", dec_type);
    LogCapture log(AV_LOG_INFO);
    ist.hwaccel_id = HWACCEL_AUTO;
    EXPECT_EQ(hw_device_setup_for_decode(&ist), 0);
    EXPECT_TRUE(log.contains(std::string("Using auto hwaccel type ") + av_hwdevice_get_type_name(dec_type) +
                             " with existing device mine.\n"))
        << log.text();
    EXPECT_EQ(ist.hwaccel_device_type, dec_type);
    ASSERT_NE(ist.dec_ctx->hw_device_ctx, nullptr);
    EXPECT_EQ(ist.dec_ctx->hw_device_ctx->data, dev->device_ref->data);
}

TEST_F(HwDecode, AutoForADecoderWithoutHardwareDoesNothing)
{
    // The fixture's context belongs to the hardware decoder and must be freed before it is
    // replaced. TearDown frees the new one.
    avcodec_free_context(&ist.dec_ctx);
    ist.dec = avcodec_find_decoder(AV_CODEC_ID_PCM_S16LE);
    ist.dec_ctx = avcodec_alloc_context3(ist.dec);
    ist.hwaccel_id = HWACCEL_AUTO;
    // Capturing down to debug level makes the empty text below a strong check: not even a debug
    // message may appear. The mode also stays automatic, unlike when a capable decoder finds no
    // device.
    LogCapture log(AV_LOG_DEBUG);
    EXPECT_EQ(hw_device_setup_for_decode(&ist), 0);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(ist.hwaccel_id, HWACCEL_AUTO);
}

TEST_F(HwDecode, GenericAccelerationWithoutDevice)
{
    LogCapture log(AV_LOG_ERROR);
    ist.hwaccel_id = HWACCEL_GENERIC;
    ist.hwaccel_device_type = dec_type;
    int ret = hw_device_setup_for_decode(&ist);
    EXPECT_LT(ret, 0);
    // The returned code is the library's own, so the expected message is built from ret. For this
    // failure two messages are logged, one for the creation and one for the decoder.
    EXPECT_TRUE(log.contains("Device creation failed: " + std::to_string(ret) + ".\n")) << log.text();
    EXPECT_TRUE(log.contains(std::string("No device available for decoder: device type ") +
                             av_hwdevice_get_type_name(dec_type) + " needed for codec " + dec->name + ".\n"))
        << log.text();
    EXPECT_EQ(nb_hw_devices, 0);

    // a Windows type on Linux: refused without asking the library
    log.clear();
    ist.hwaccel_device_type = AV_HWDEVICE_TYPE_DXVA2;
    EXPECT_EQ(hw_device_setup_for_decode(&ist), AVERROR(ENOSYS));
    EXPECT_TRUE(log.contains("No device available for decoder: device type dxva2 needed for codec")) << log.text();

    // a name that is no record: a new device from it
    log.clear();
    ist.hwaccel_device_type = dec_type;
    // av_strdup is needed because TearDown releases this field with av_freep.
    ist.hwaccel_device = av_strdup("/dev/nothing");
    EXPECT_LT(hw_device_setup_for_decode(&ist), 0);
    EXPECT_TRUE(log.contains("Device creation failed")) << log.text();
}

TEST_F(HwDecode, NoAccelerationStillTakesAMatchingDevice)
{
    // nothing matches: nothing to do
    EXPECT_EQ(hw_device_setup_for_decode(&ist), 0);
    EXPECT_EQ(ist.dec_ctx->hw_device_ctx, nullptr);
    // a device made with -init_hw_device of a type the decoder can use
    HWDevice *dev = add_stand_in("mine", dec_type);
    EXPECT_EQ(hw_device_setup_for_decode(&ist), 0);
    ASSERT_NE(ist.dec_ctx->hw_device_ctx, nullptr);
    EXPECT_EQ(ist.dec_ctx->hw_device_ctx->data, dev->device_ref->data);
    // a device name without -hwaccel that names no record is left alone
    av_buffer_unref(&ist.dec_ctx->hw_device_ctx);
    ist.hwaccel_device = av_strdup("other");
    // "mine" is still in the list and would fit the decoder, but giving a name turns off the match
    // by type, so nothing is attached.
    EXPECT_EQ(hw_device_setup_for_decode(&ist), 0);
    EXPECT_EQ(ist.dec_ctx->hw_device_ctx, nullptr);
}

TEST_F(HwDevices, EncoderMatching)
{
    OutputStream ost{};
    ost.enc = avcodec_find_encoder_by_name("mpeg4");
    ost.enc_ctx = avcodec_alloc_context3(ost.enc);
    add_stand_in("mine", AV_HWDEVICE_TYPE_VAAPI);
    // The mpeg4 encoder has no use for a device, so the call succeeds and leaves the existing
    // VAAPI record unattached.
    EXPECT_EQ(hw_device_setup_for_encode(&ost), 0);
    EXPECT_EQ(ost.enc_ctx->hw_device_ctx, nullptr);
    avcodec_free_context(&ost.enc_ctx);

    AVHWDeviceType type;
    ost.enc = codec_with_device_config(true, &type);
    if (!ost.enc)
        GTEST_SKIP() << "no encoder with device configurations in this build";
    ost.enc_ctx = avcodec_alloc_context3(ost.enc);
    // If the encoder's type is VAAPI, "mine" already serves. Adding a second record of that type
    // would make the lookup by type ambiguous and return null.
    HWDevice *dev = hw_device_get_by_type(type);
    if (!dev)
        dev = add_stand_in("enc", type);
    EXPECT_EQ(hw_device_setup_for_encode(&ost), 0);
    ASSERT_NE(ost.enc_ctx->hw_device_ctx, nullptr);
    EXPECT_EQ(ost.enc_ctx->hw_device_ctx->data, dev->device_ref->data);
    avcodec_free_context(&ost.enc_ctx);
}

TEST_F(HwDevices, FrameDownload)
{
    InputStream ist{};
    AVCodecContext *avctx = avcodec_alloc_context3(nullptr);
    // hwaccel_decode_init receives only the codec context and reaches the input stream through
    // opaque, where it installs hwaccel_retrieve_data.
    avctx->opaque = &ist;
    ist.hwaccel_output_format = AV_PIX_FMT_NONE;
    EXPECT_EQ(hwaccel_decode_init(avctx), 0);
    ASSERT_NE(ist.hwaccel_retrieve_data, nullptr);

    AVFrame *frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 16;
    frame->height = 16;
    ASSERT_EQ(av_frame_get_buffer(frame, 0), 0);
    // Kept to show afterwards that the frame still has the same buffer, neither replaced nor
    // copied.
    uint8_t *data = frame->data[0];

    // already in the wanted format: untouched (a real download needs a
    // hardware frame, which this machine cannot make)
    ist.hwaccel_output_format = AV_PIX_FMT_YUV420P;
    EXPECT_EQ(ist.hwaccel_retrieve_data(avctx, frame), 0);
    EXPECT_EQ(frame->data[0], data);

    av_frame_free(&frame);
    avcodec_free_context(&avctx);
}

} // namespace
