// The driver's filter library, loaded at a run's first filter call rather
// than at start-up. libavfilter brings some thirty libraries of its own
// (speech, GPU, audio plug-ins) whose loading and binding a run that copies
// streams would pay for nothing: about as much as such a run's own work on a
// short file. The engine's objects call these functions as if linked; each
// passes the call on to the library. A call the engine gains must be added
// to the table (the driver's link names it otherwise).
#include <dlfcn.h>

#include <mutex>
#include <string>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/log.h>
#include <libavutil/macros.h>
}

#include "engine/cmdutils.h"

// name, result, parameters, arguments
#define ORV_FILTER_CALLS(X)                                                                                        \
    X(av_buffersink_get_ch_layout, int, (const AVFilterContext *ctx, AVChannelLayout *layout), (ctx, layout))    \
    X(av_buffersink_get_format, int, (const AVFilterContext *ctx), (ctx))                                          \
    X(av_buffersink_get_frame_flags, int, (AVFilterContext *ctx, AVFrame *frame, int flags), (ctx, frame, flags)) \
    X(av_buffersink_get_frame_rate, AVRational, (const AVFilterContext *ctx), (ctx))                               \
    X(av_buffersink_get_h, int, (const AVFilterContext *ctx), (ctx))                                               \
    X(av_buffersink_get_hw_frames_ctx, AVBufferRef *, (const AVFilterContext *ctx), (ctx))                         \
    X(av_buffersink_get_sample_aspect_ratio, AVRational, (const AVFilterContext *ctx), (ctx))                      \
    X(av_buffersink_get_sample_rate, int, (const AVFilterContext *ctx), (ctx))                                     \
    X(av_buffersink_get_time_base, AVRational, (const AVFilterContext *ctx), (ctx))                                \
    X(av_buffersink_get_type, enum AVMediaType, (const AVFilterContext *ctx), (ctx))                               \
    X(av_buffersink_get_w, int, (const AVFilterContext *ctx), (ctx))                                               \
    X(av_buffersink_set_frame_size, void, (AVFilterContext *ctx, unsigned frame_size), (ctx, frame_size))          \
    X(av_buffersrc_add_frame, int, (AVFilterContext *ctx, AVFrame *frame), (ctx, frame))                           \
    X(av_buffersrc_add_frame_flags, int, (AVFilterContext *ctx, AVFrame *frame, int flags), (ctx, frame, flags))  \
    X(av_buffersrc_close, int, (AVFilterContext *ctx, int64_t pts, unsigned flags), (ctx, pts, flags))            \
    X(av_buffersrc_get_nb_failed_requests, unsigned, (AVFilterContext *ctx), (ctx))                                \
    X(av_buffersrc_parameters_alloc, AVBufferSrcParameters *, (void), ())                                          \
    X(av_buffersrc_parameters_set, int, (AVFilterContext *ctx, AVBufferSrcParameters *param), (ctx, param))        \
    X(av_filter_iterate, const AVFilter *, (void **opaque), (opaque))                                              \
    X(avfilter_filter_pad_count, unsigned, (const AVFilter *filter, int is_output), (filter, is_output))           \
    X(avfilter_get_by_name, const AVFilter *, (const char *name), (name))                                          \
    X(avfilter_get_class, const AVClass *, (void), ())                                                             \
    X(avfilter_graph_alloc, AVFilterGraph *, (void), ())                                                           \
    X(avfilter_graph_alloc_filter, AVFilterContext *, (AVFilterGraph *graph, const AVFilter *filter, const char *name), \
      (graph, filter, name))                                                                                       \
    X(avfilter_graph_config, int, (AVFilterGraph *graph, void *log_ctx), (graph, log_ctx))                         \
    X(avfilter_graph_create_filter, int,                                                                           \
      (AVFilterContext **ctx, const AVFilter *filter, const char *name, const char *args, void *opaque,            \
       AVFilterGraph *graph),                                                                                      \
      (ctx, filter, name, args, opaque, graph))                                                                    \
    X(avfilter_graph_parse2, int, (AVFilterGraph *graph, const char *filters, AVFilterInOut **in, AVFilterInOut **out), \
      (graph, filters, in, out))                                                                                   \
    X(avfilter_graph_request_oldest, int, (AVFilterGraph *graph), (graph))                                         \
    X(avfilter_graph_set_auto_convert, void, (AVFilterGraph *graph, unsigned flags), (graph, flags))               \
    X(avfilter_init_str, int, (AVFilterContext *ctx, const char *args), (ctx, args))                               \
    X(avfilter_link, int, (AVFilterContext *src, unsigned srcpad, AVFilterContext *dst, unsigned dstpad),          \
      (src, srcpad, dst, dstpad))                                                                                  \
    X(avfilter_pad_get_name, const char *, (const AVFilterPad *pads, int pad_idx), (pads, pad_idx))                \
    X(avfilter_pad_get_type, enum AVMediaType, (const AVFilterPad *pads, int pad_idx), (pads, pad_idx))

// name, the type freed through the address of its pointer
#define ORV_FILTER_FREES(X)                                                                                        \
    X(avfilter_graph_free, AVFilterGraph)                                                                          \
    X(avfilter_inout_free, AVFilterInOut)

namespace {

// The headers' major version is the library the engine was built against.
constexpr const char *kFilterLibrary = "libavfilter.so." AV_STRINGIFY(LIBAVFILTER_VERSION_MAJOR);

struct FilterCalls {
#define ORV_POINTER(name, ...) decltype(&::name) name = nullptr;
    ORV_FILTER_CALLS(ORV_POINTER)
    ORV_FILTER_FREES(ORV_POINTER)
#undef ORV_POINTER
};

FilterCalls calls;
std::string load_error; // empty once loaded
std::once_flag load_once;
bool loaded = false; // written inside load_once only

void load_filter_library()
{
    // Local: the library's names stay out of the program's own scope, so the
    // calls below are the only road into it.
    void *library = dlopen(kFilterLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char *why = dlerror();
        load_error = why ? why : "unknown error";
        return;
    }
#define ORV_RESOLVE(name, ...)                                                                                    \
    calls.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                                      \
    if (!calls.name) {                                                                                             \
        load_error = std::string(kFilterLibrary) + " has no " #name;                                              \
        return;                                                                                                    \
    }
    ORV_FILTER_CALLS(ORV_RESOLVE)
    ORV_FILTER_FREES(ORV_RESOLVE)
#undef ORV_RESOLVE
    loaded = true;
}

// A library that cannot be loaded ends the run as any fatal error does.
const FilterCalls &filter_calls()
{
    std::call_once(load_once, load_filter_library);
    if (!loaded) {
        av_log(nullptr, AV_LOG_FATAL, "Cannot load %s: %s\n", kFilterLibrary, load_error.c_str());
        exit_program(1);
    }
    return calls;
}

} // namespace

#define ORV_FORWARD(name, result, params, args)                                                                   \
    extern "C" result name params { return filter_calls().name args; }
ORV_FILTER_CALLS(ORV_FORWARD)
#undef ORV_FORWARD

// Nothing of the library's exists before it is loaded: freeing nothing needs
// no library (the clean-up of a run that never filtered).
#define ORV_FORWARD_FREE(name, type)                                                                              \
    extern "C" void name(type **object)                                                                            \
    {                                                                                                              \
        if (object && *object)                                                                                     \
            filter_calls().name(object);                                                                           \
    }
ORV_FILTER_FREES(ORV_FORWARD_FREE)
#undef ORV_FORWARD_FREE
