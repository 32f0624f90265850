// Owners of the media libraries' objects, for locals that must not leak when
// exit_program unwinds the run through them.
#pragma once

#include <cstdio>
#include <memory>

#include "engine/ffmpeg.h"

extern "C" {
#include <libavutil/bprint.h>
}

// Deleter for the objects the libraries free through the address of their
// pointer (av_packet_free, av_frame_free, avfilter_graph_free, ...).
template <class T, auto Free>
struct LibDeleter {
    void operator()(T *p) const { Free(&p); }
};

struct AvFreeDeleter {
    void operator()(void *p) const { av_free(p); }
};

struct FileCloser {
    void operator()(FILE *f) const { fclose(f); }
};

using PacketPtr = std::unique_ptr<AVPacket, LibDeleter<AVPacket, av_packet_free>>;
using FramePtr = std::unique_ptr<AVFrame, LibDeleter<AVFrame, av_frame_free>>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, LibDeleter<AVCodecContext, avcodec_free_context>>;
template <class T>
using AvPtr = std::unique_ptr<T, AvFreeDeleter>;
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Owner of a pointer that library calls fill or replace through its address
// (&owner.p): dictionaries, filter in/out lists, I/O contexts, tokens.
template <class T, auto Free>
struct LibOwner {
    T *p = nullptr;

    LibOwner() = default;
    explicit LibOwner(T *q) : p(q) {}
    LibOwner(const LibOwner &) = delete;
    LibOwner &operator=(const LibOwner &) = delete;
    ~LibOwner()
    {
        if (p)
            Free(&p);
    }
    T *release()
    {
        T *q = p;
        p = nullptr;
        return q;
    }
};

using DictOwner = LibOwner<AVDictionary, av_dict_free>;
using AvioOwner = LibOwner<AVIOContext, avio_closep>;
using FilterInOutOwner = LibOwner<AVFilterInOut, avfilter_inout_free>;
using FilterGraphOwner = LibOwner<AVFilterGraph, avfilter_graph_free>;
using AvFreeOwner = LibOwner<void, av_freep>;
using TextOwner = LibOwner<char, av_freep>;

// A growing text buffer, finalised however the scope ends.
struct BPrint {
    AVBPrint b;
    BPrint() { av_bprint_init(&b, 0, AV_BPRINT_SIZE_UNLIMITED); }
    BPrint(const BPrint &) = delete;
    BPrint &operator=(const BPrint &) = delete;
    ~BPrint() { av_bprint_finalize(&b, nullptr); }
};

// Frees every entry left in a queue of T with free_entry(T *), then the
// queue itself.
template <class T, class F>
void drain_queue(AVFifo **queue, F free_entry)
{
    if (!*queue)
        return;
    T entry;
    while (av_fifo_read(*queue, &entry, 1) >= 0)
        free_entry(&entry);
    av_fifo_freep2(queue);
}
