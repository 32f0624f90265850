// Hardware devices: the named device list, device creation from the command
// line or on a decoder's demand, decoder/encoder/filter attachment and the
// download of decoded hardware frames.
#include "engine/ffmpeg_filter.h"

#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/avstring.h>
}

// Keeps the run's hardware devices in one array of named entries and attaches them to decoders,
// encoders and filters. Command-line text or a decoder's request goes through create_device, and a
// device enters the array by hw_device_add only after it was created. Decoder set-up may reuse or
// create a device, while encoder set-up only searches the array, so a device meant for an encoder
// must be listed by then. Codec contexts take references of their own, whereas filter_hw_device
// merely points into the array and is cleared together with it.
HWDevice *filter_hw_device = nullptr;
HWDevice **hw_devices = nullptr;
int nb_hw_devices = 0;

namespace {

const char *type_name_or_none(enum AVHWDeviceType type)
{
    const char *name = av_hwdevice_get_type_name(type);
    return name ? name : "none";
}

// A failed growth keeps the list as it was (the devices in it stay reachable
// and are freed by hw_device_free_all).
HWDevice *hw_device_add()
{
    // Grows by one pointer per call. The entry comes back zeroed but already counted, so callers
    // fill in name, type and reference at once, before a lookup by name can read it.
    HWDevice **grown =
        static_cast<HWDevice **>(av_realloc_array(hw_devices, static_cast<size_t>(nb_hw_devices) + 1, sizeof(*hw_devices)));
    if (!grown)
        return nullptr;
    hw_devices = grown;
    // The count goes up only after this succeeds. On failure the spare place is not visited by
    // loops over nb_hw_devices, and the next call uses it.
    hw_devices[nb_hw_devices] = static_cast<HWDevice *>(av_mallocz(sizeof(HWDevice)));
    if (!hw_devices[nb_hw_devices])
        return nullptr;
    return hw_devices[nb_hw_devices++];
}

// A type this build cannot create is refused before the library is asked:
// the library would answer with an out-of-memory code.
int create_device(AVBufferRef **device_ref, enum AVHWDeviceType type, const char *device, AVDictionary *opts)
{
    if (!hw_device_type_available(type))
        return AVERROR(ENOSYS);
    return av_hwdevice_ctx_create(device_ref, type, device, opts, 0);
}

// Tries the codec's configurations in the library's order and returns the first listed device that
// fits. A type with two listed devices counts as no match, since hw_device_get_by_type refuses to
// choose, and the search goes on.
HWDevice *hw_device_match_by_codec(const AVCodec *codec)
{
    for (int i = 0;; i++) {
        const AVCodecHWConfig *config = avcodec_get_hw_config(codec, i);
        if (!config)
            return nullptr;
        if (!(config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX))
            continue;
        HWDevice *dev = hw_device_get_by_type(config->device_type);
        if (dev)
            return dev;
    }
}

// Swaps the hardware frame for a copy in the stream's output format inside the same AVFrame, so
// the caller's pointer stays good. The input is released only after transfer and property copy
// succeeded, so a failure leaves it as it was.
int hwaccel_retrieve_data(AVCodecContext *avctx, AVFrame *input) noexcept
{
    InputStream *ist = static_cast<InputStream *>(avctx->opaque);
    enum AVPixelFormat output_format = ist->hwaccel_output_format;
    int err;

    if (input->format == output_format)
        return 0;

    AVFrame *output = av_frame_alloc();
    if (!output)
        return AVERROR(ENOMEM);

    // Tells the library which format to download into; AV_PIX_FMT_NONE would leave the choice to
    // it.
    output->format = output_format;

    err = av_hwframe_transfer_data(output, input, 0);
    if (err < 0) {
        av_log(avctx, AV_LOG_ERROR, "Failed to transfer data to output frame: %d.\n", err);
        av_frame_free(&output);
        return err;
    }

    // The transfer brings over picture data only; timestamps and the other frame properties need
    // this separate copy.
    err = av_frame_copy_props(output, input);
    if (err < 0) {
        av_frame_free(&output);
        return err;
    }

    // av_frame_move_ref needs an empty destination, or the references held by input would leak.
    av_frame_unref(input);
    av_frame_move_ref(input, output);
    av_frame_free(&output);
    return 0;
}

} // namespace

int hw_device_type_available(enum AVHWDeviceType type)
{
    enum AVHWDeviceType t = AV_HWDEVICE_TYPE_NONE;
    while ((t = av_hwdevice_iterate_types(t)) != AV_HWDEVICE_TYPE_NONE)
        if (t == type)
            return 1;
    return 0;
}

// Returns a device only if exactly one of the type is listed. Two of them, say cuda0 and cuda1,
// give nullptr just as none does, because picking one would be arbitrary.
HWDevice *hw_device_get_by_type(enum AVHWDeviceType type)
{
    HWDevice *found = nullptr;
    for (int i = 0; i < nb_hw_devices; i++) {
        if (hw_devices[i]->type == type) {
            if (found)
                return nullptr;
            found = hw_devices[i];
        }
    }
    return found;
}

HWDevice *hw_device_get_by_name(const char *name)
{
    for (int i = 0; i < nb_hw_devices; i++)
        if (!strcmp(hw_devices[i]->name, name))
            return hw_devices[i];
    return nullptr;
}

// The caller owns the returned string. A type without a name, failed memory and a thousand taken
// names all give nullptr, which both callers report as out of memory.
char *hw_device_default_name(enum AVHWDeviceType type)
{
    // "type%d"; a thousand unnamed devices of one type means something else is wrong
    const char *type_name = av_hwdevice_get_type_name(type);
    if (!type_name)
        return nullptr;
    const int index_limit = 1000;
    // Three digits for indexes up to 999 and the terminating zero: "vaapi" needs 5 + 4 = 9 bytes,
    // which "vaapi999" fills exactly.
    size_t size = strlen(type_name) + 4;
    char *name = static_cast<char *>(av_malloc(size));
    if (!name)
        return nullptr;
    int index;
    for (index = 0; index < index_limit; index++) {
        snprintf(name, size, "%s%d", type_name, index);
        if (!hw_device_get_by_name(name))
            break;
    }
    if (index >= index_limit) {
        av_freep(&name);
        return nullptr;
    }
    return name;
}

// Creates and lists the device that arg describes; dev_out may be null and is written only on
// success. The invalid exit is taken only before a device exists, so just the fail exit has a
// reference to drop.
int hw_device_init_from_string(const char *arg, HWDevice **dev_out)
{
    // "type=name:device,key=value,key2=value2"
    // "type:device,key=value,key2=value2"
    // "type=name@source" / "type@source"
    AVDictionary *options = nullptr;
    char *type_name = nullptr, *name = nullptr, *device = nullptr;
    enum AVHWDeviceType type;
    HWDevice *dev, *src;
    AVBufferRef *device_ref = nullptr;
    int err;
    const char *errmsg = nullptr;
    const char *p, *q;
    size_t k;

    // For "cuda=gpu:1" k is 4 and p stands on the equals sign; cutting the name then moves p by 1
    // + 3 to the colon. Without any separator p stands on the terminating zero.
    k = strcspn(arg, ":=@");
    p = arg + k;

    type_name = av_strndup(arg, k);
    if (!type_name) {
        err = AVERROR(ENOMEM);
        goto fail;
    }
    type = av_hwdevice_find_type_by_name(type_name);
    // dxva2, d3d11va and the like are names without a device on Linux
    if (type == AV_HWDEVICE_TYPE_NONE || !hw_device_type_available(type)) {
        errmsg = "unknown device type";
        goto invalid;
    }

    if (*p == '=') {
        k = strcspn(p + 1, ":@");
        name = av_strndup(p + 1, k);
        if (!name) {
            err = AVERROR(ENOMEM);
            goto fail;
        }
        if (hw_device_get_by_name(name)) {
            errmsg = "named device already exists";
            goto invalid;
        }
        p += 1 + k;
    } else {
        name = hw_device_default_name(type);
        if (!name) {
            err = AVERROR(ENOMEM);
            goto fail;
        }
    }

    if (!*p) {
        err = create_device(&device_ref, type, nullptr, nullptr);
        if (err < 0)
            goto fail;
    } else if (*p == ':') {
        ++p;
        // Only the first comma ends the device text: "1,a=b,c=d" gives device 1 and two options.
        // Without a comma the rest of arg is used directly, uncopied.
        q = strchr(p, ',');
        if (q) {
            device = av_strndup(p, q - p);
            if (!device) {
                err = AVERROR(ENOMEM);
                goto fail;
            }
            err = av_dict_parse_string(&options, q + 1, "=", ",", 0);
            if (err < 0) {
                errmsg = "failed to parse options";
                goto invalid;
            }
        }
        err = create_device(&device_ref, type, device ? device : p, options);
        if (err < 0)
            goto fail;
    } else if (*p == '@') {
        // The source must already be listed, so the order in which devices are given matters.
        src = hw_device_get_by_name(p + 1);
        if (!src) {
            errmsg = "invalid source device name";
            goto invalid;
        }
        err = av_hwdevice_ctx_create_derived(&device_ref, type, src->device_ref, 0);
        if (err < 0)
            goto fail;
    } else {
        errmsg = "parse error";
        goto invalid;
    }

    dev = hw_device_add();
    if (!dev) {
        err = AVERROR(ENOMEM);
        goto fail;
    }

    dev->name = name;
    dev->type = type;
    dev->device_ref = device_ref;

    if (dev_out)
        *dev_out = dev;

    // The entry owns the name now; clearing the pointer keeps the shared clean-up from freeing it.
    name = nullptr;
    err = 0;
done:
    av_freep(&type_name);
    av_freep(&name);
    av_freep(&device);
    av_dict_free(&options);
    return err;
invalid:
    av_log(nullptr, AV_LOG_ERROR, "Invalid device specification \"%s\": %s\n", arg, errmsg);
    err = AVERROR(EINVAL);
    goto done;
fail:
    av_log(nullptr, AV_LOG_ERROR, "Device creation failed: %d.\n", err);
    av_buffer_unref(&device_ref);
    goto done;
}

int hw_device_init_from_type(enum AVHWDeviceType type, const char *device, HWDevice **dev_out)
{
    AVBufferRef *device_ref = nullptr;
    HWDevice *dev;
    int err;

    char *name = hw_device_default_name(type);
    if (!name) {
        err = AVERROR(ENOMEM);
        goto fail;
    }

    err = create_device(&device_ref, type, device, nullptr);
    if (err < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Device creation failed: %d.\n", err);
        goto fail;
    }

    dev = hw_device_add();
    if (!dev) {
        err = AVERROR(ENOMEM);
        goto fail;
    }

    dev->name = name;
    dev->type = type;
    dev->device_ref = device_ref;

    if (dev_out)
        *dev_out = dev;
    return 0;

fail:
    av_freep(&name);
    av_buffer_unref(&device_ref);
    return err;
}

// Drops the list's own references; a codec context that took one keeps its device alive until it
// lets go. A second call finds a count of zero and does nothing.
void hw_device_free_all()
{
    for (int i = 0; i < nb_hw_devices; i++) {
        av_freep(&hw_devices[i]->name);
        av_buffer_unref(&hw_devices[i]->device_ref);
        av_freep(&hw_devices[i]);
    }
    av_freep(&hw_devices);
    nb_hw_devices = 0;
    filter_hw_device = nullptr;
}

// Looks for a device by the stream's given name, then by type, then by what the codec supports.
// Returns 0 also when decoding goes on without a device. Runs before the decoder is opened, which
// reads hw_device_ctx.
int hw_device_setup_for_decode(InputStream *ist)
{
    enum AVHWDeviceType type = AV_HWDEVICE_TYPE_NONE;
    HWDevice *dev = nullptr;
    int err = AVERROR(ENOSYS);
    int auto_device = 0;

    if (ist->hwaccel_device) {
        dev = hw_device_get_by_name(ist->hwaccel_device);
        if (!dev) {
            // The text is no listed name, so it serves as the device argument for a new device: at
            // once for a known type, or in the automatic search below.
            if (ist->hwaccel_id == HWACCEL_AUTO) {
                auto_device = 1;
            } else if (ist->hwaccel_id == HWACCEL_GENERIC) {
                type = ist->hwaccel_device_type;
                err = hw_device_init_from_type(type, ist->hwaccel_device, &dev);
            } else {
                // a name without -hwaccel is nothing for the generic path
                return 0;
            }
        } else {
            if (ist->hwaccel_id == HWACCEL_AUTO) {
                ist->hwaccel_device_type = dev->type;
            } else if (ist->hwaccel_device_type != dev->type) {
                av_log(ist->dec_ctx, AV_LOG_ERROR,
                       "Invalid hwaccel device specified for decoder: device %s of type %s is not usable with "
                       "hwaccel %s.\n",
                       dev->name, type_name_or_none(dev->type), type_name_or_none(ist->hwaccel_device_type));
                return AVERROR(EINVAL);
            }
        }
    } else {
        if (ist->hwaccel_id == HWACCEL_AUTO) {
            auto_device = 1;
        } else if (ist->hwaccel_id == HWACCEL_GENERIC) {
            type = ist->hwaccel_device_type;
            // A single listed device of the type is shared; with none, or with several, a new
            // default one is created.
            dev = hw_device_get_by_type(type);
            if (!dev)
                err = hw_device_init_from_type(type, nullptr, &dev);
        } else {
            dev = hw_device_match_by_codec(ist->dec);
            if (!dev)
                return 0; // no device wanted, none needed
        }
    }

    // The first pass covers all configurations looking for a listed device, and only then does the
    // second create one. A later type with an open device thus goes before opening a new one for
    // an earlier type.
    if (auto_device) {
        const AVCodecHWConfig *config;
        if (!avcodec_get_hw_config(ist->dec, 0))
            return 0; // the decoder knows no hardware at all
        for (int i = 0; !dev; i++) {
            config = avcodec_get_hw_config(ist->dec, i);
            if (!config)
                break;
            type = config->device_type;
            dev = hw_device_get_by_type(type);
            if (dev)
                av_log(ist->dec_ctx, AV_LOG_INFO, "Using auto hwaccel type %s with existing device %s.\n",
                       type_name_or_none(type), dev->name);
        }
        for (int i = 0; !dev; i++) {
            config = avcodec_get_hw_config(ist->dec, i);
            if (!config)
                break;
            type = config->device_type;
            err = hw_device_init_from_type(type, ist->hwaccel_device, &dev);
            // A type that cannot be created is no error here; the next configuration gets its
            // turn.
            if (err < 0)
                continue;
            if (ist->hwaccel_device)
                av_log(ist->dec_ctx, AV_LOG_INFO, "Using auto hwaccel type %s with new device created from %s.\n",
                       type_name_or_none(type), ist->hwaccel_device);
            else
                av_log(ist->dec_ctx, AV_LOG_INFO, "Using auto hwaccel type %s with new default device.\n",
                       type_name_or_none(type));
        }
        if (dev) {
            ist->hwaccel_device_type = type;
        } else {
            av_log(ist->dec_ctx, AV_LOG_INFO, "Auto hwaccel disabled: no device found.\n");
            // With this value get_format passes over the hardware formats and settles on a
            // software one.
            ist->hwaccel_id = HWACCEL_NONE;
            return 0;
        }
    }

    // Only a generic request whose device creation failed arrives here without a device, so err
    // holds that reason.
    if (!dev) {
        av_log(ist->dec_ctx, AV_LOG_ERROR, "No device available for decoder: device type %s needed for codec %s.\n",
               type_name_or_none(type), ist->dec->name);
        return err;
    }

    av_buffer_unref(&ist->dec_ctx->hw_device_ctx);
    ist->dec_ctx->hw_device_ctx = av_buffer_ref(dev->device_ref);
    if (!ist->dec_ctx->hw_device_ctx)
        return AVERROR(ENOMEM);
    return 0;
}

// Never creates a device, and finding none counts as success.
int hw_device_setup_for_encode(OutputStream *ost)
{
    HWDevice *dev = hw_device_match_by_codec(ost->enc);
    if (!dev)
        return 0;
    av_buffer_unref(&ost->enc_ctx->hw_device_ctx);
    ost->enc_ctx->hw_device_ctx = av_buffer_ref(dev->device_ref);
    if (!ost->enc_ctx->hw_device_ctx)
        return AVERROR(ENOMEM);
    return 0;
}

int hwaccel_decode_init(AVCodecContext *avctx)
{
    InputStream *ist = static_cast<InputStream *>(avctx->opaque);
    if (ist)
        ist->hwaccel_retrieve_data = &hwaccel_retrieve_data;
    return 0;
}

int opt_init_hw_device(void *, const char *, const char *arg)
{
    if (!strcmp(arg, "list")) {
        enum AVHWDeviceType type = AV_HWDEVICE_TYPE_NONE;
        printf("Supported hardware device types:\n");
        while ((type = av_hwdevice_iterate_types(type)) != AV_HWDEVICE_TYPE_NONE)
            printf("%s\n", av_hwdevice_get_type_name(type));
        printf("\n");
        fflush(stdout);
        exit_program(0);
    }
    return hw_device_init_from_string(arg, nullptr);
}

// The name is looked up immediately, so the device must have been created by an earlier option.
int opt_filter_hw_device(void *, const char *, const char *arg)
{
    if (filter_hw_device) {
        av_log(nullptr, AV_LOG_ERROR, "Only one filter device can be used.\n");
        return AVERROR(EINVAL);
    }
    filter_hw_device = hw_device_get_by_name(arg);
    if (!filter_hw_device) {
        av_log(nullptr, AV_LOG_ERROR, "Invalid filter device %s.\n", arg);
        return AVERROR(EINVAL);
    }
    return 0;
}

int show_hwaccels(void *, const char *, const char *)
{
    enum AVHWDeviceType type = AV_HWDEVICE_TYPE_NONE;
    printf("Hardware acceleration methods:\n");
    while ((type = av_hwdevice_iterate_types(type)) != AV_HWDEVICE_TYPE_NONE)
        printf("%s\n", av_hwdevice_get_type_name(type));
    printf("\n");
    fflush(stdout);
    return 0;
}
