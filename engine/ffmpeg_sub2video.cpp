// Bitmap subtitles painted onto a transparent canvas that feeds a video pad
// of a filter graph, kept alive by heartbeats from the other streams.
#include "engine/ffmpeg_filter.h"

#include <cstring>

int sub2video_get_blank_frame(InputStream *ist)
{
    AVFrame *frame = ist->sub2video.frame;
    int ret;

    av_frame_unref(frame);
    frame->width = ist->dec_ctx && ist->dec_ctx->width ? ist->dec_ctx->width : ist->sub2video.w;
    frame->height = ist->dec_ctx && ist->dec_ctx->height ? ist->dec_ctx->height : ist->sub2video.h;
    frame->format = AV_PIX_FMT_RGB32;
    if ((ret = av_frame_get_buffer(frame, 32)) < 0)
        return ret;
    memset(frame->data[0], 0, static_cast<size_t>(frame->height) * frame->linesize[0]);
    return 0;
}

void sub2video_copy_rect(uint8_t *dst, int dst_linesize, int w, int h, const AVSubtitleRect *r)
{
    if (r->type != SUBTITLE_BITMAP) {
        av_log(nullptr, AV_LOG_WARNING, "sub2video: non-bitmap subtitle\n");
        return;
    }
    // 64-bit sums: x + w must not wrap past the check
    if (r->x < 0 || static_cast<int64_t>(r->x) + r->w > w || r->y < 0 || static_cast<int64_t>(r->y) + r->h > h) {
        av_log(nullptr, AV_LOG_WARNING, "sub2video: rectangle (%d %d %d %d) overflowing %d %d\n", r->x, r->y, r->w,
               r->h, w, h);
        return;
    }

    // Indices past the palette's own size paint transparent pixels.
    uint32_t pal[256] = {};
    if (r->data[1] && r->nb_colors > 0)
        memcpy(pal, r->data[1], static_cast<size_t>(FFMIN(r->nb_colors, 256)) * sizeof(pal[0]));

    dst += static_cast<ptrdiff_t>(r->y) * dst_linesize + static_cast<ptrdiff_t>(r->x) * 4;
    const uint8_t *src = r->data[0];
    for (int y = 0; y < r->h; y++) {
        uint32_t *dst2 = reinterpret_cast<uint32_t *>(dst);
        const uint8_t *src2 = src;
        for (int x = 0; x < r->w; x++)
            *(dst2++) = pal[*(src2++)];
        dst += dst_linesize;
        src += r->linesize[0];
    }
}

void sub2video_push_ref(InputStream *ist, int64_t pts)
{
    AVFrame *frame = ist->sub2video.frame;

    ist->sub2video.last_pts = frame->pts = pts;
    for (int i = 0; i < ist->nb_filters; i++) {
        // an input of a graph that is not configured (yet) has no source
        if (!ist->filters[i]->filter)
            continue;
        int ret = av_buffersrc_add_frame_flags(ist->filters[i]->filter, frame,
                                               AV_BUFFERSRC_FLAG_KEEP_REF | AV_BUFFERSRC_FLAG_PUSH);
        if (ret != AVERROR_EOF && ret < 0)
            av_log(nullptr, AV_LOG_WARNING, "Error while add the frame to buffer source(%s).\n", av_err2str(ret));
    }
}

void sub2video_update(InputStream *ist, AVSubtitle *sub)
{
    AVFrame *frame = ist->sub2video.frame;
    unsigned num_rects;
    int64_t pts, end_pts;

    if (!frame)
        return;
    if (sub) {
        pts = av_rescale_q(sub->pts + sub->start_display_time * 1000LL, AV_TIME_BASE_Q, ist->st->time_base);
        end_pts = av_rescale_q(sub->pts + sub->end_display_time * 1000LL, AV_TIME_BASE_Q, ist->st->time_base);
        num_rects = sub->num_rects;
    } else {
        pts = ist->sub2video.end_pts;
        end_pts = INT64_MAX;
        num_rects = 0;
    }
    if (sub2video_get_blank_frame(ist) < 0) {
        av_log(ist->dec_ctx, AV_LOG_ERROR, "Impossible to get a blank canvas.\n");
        return;
    }
    for (unsigned i = 0; i < num_rects; i++)
        sub2video_copy_rect(frame->data[0], frame->linesize[0], frame->width, frame->height, sub->rects[i]);
    sub2video_push_ref(ist, pts);
    ist->sub2video.end_pts = end_pts;
}

void sub2video_heartbeat(InputStream *ist, int64_t pts)
{
    InputFile *infile = input_files[ist->file_index];

    // a packet without a time cannot time the canvas (and INT64_MIN - 1 overflows)
    if (pts == AV_NOPTS_VALUE)
        return;

    // Video frames would pile up in a graph (an overlay, say) that waits for
    // a subtitle that is not coming: send the canvas again.
    for (int i = 0; i < infile->nb_streams; i++) {
        InputStream *ist2 = input_streams[infile->ist_index + i];
        if (!ist2->sub2video.frame)
            continue;
        // subtitles are usually muxed ahead of the other streams
        int64_t pts2 = av_rescale_q(pts, ist->st->time_base, ist2->st->time_base) - 1;
        if (pts2 <= ist2->sub2video.last_pts)
            continue;
        if (pts2 >= ist2->sub2video.end_pts || (!ist2->sub2video.frame->data[0] && ist2->sub2video.end_pts < INT64_MAX))
            sub2video_update(ist2, nullptr);
        unsigned nb_reqs = 0;
        for (int j = 0; j < ist2->nb_filters; j++)
            if (ist2->filters[j]->filter)
                nb_reqs += av_buffersrc_get_nb_failed_requests(ist2->filters[j]->filter);
        if (nb_reqs && ist2->sub2video.frame->data[0])
            sub2video_push_ref(ist2, pts2);
    }
}

void sub2video_flush(InputStream *ist)
{
    if (ist->sub2video.end_pts < INT64_MAX)
        sub2video_update(ist, nullptr);
    for (int i = 0; i < ist->nb_filters; i++) {
        if (!ist->filters[i]->filter)
            continue;
        int ret = av_buffersrc_add_frame(ist->filters[i]->filter, nullptr);
        if (ret != AVERROR_EOF && ret < 0)
            av_log(nullptr, AV_LOG_WARNING, "Flush the frame error.\n");
    }
}
