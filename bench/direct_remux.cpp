// orv-bench-remux: the yardstick for a stream copy. Every stream's packets go
// from one container into another untouched, with the same libraries.
//
//   orv-bench-remux IN OUT
#include <cstdio>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// Copies the audio and video packets of one container into another without decoding, and drops
// other stream types. run() opens the input, builds matching output streams, writes the header,
// loops over packets and finishes with the trailer. Each failing stage returns its own code from 2
// to 9, and the destructor releases whatever had been set up by then.
struct Remux {
    AVFormatContext *ic = nullptr, *oc = nullptr;
    AVPacket *pkt = nullptr;

    ~Remux()
    {
        av_packet_free(&pkt);
        avformat_close_input(&ic);
        if (oc) {
            // Formats with AVFMT_NOFILE do their own I/O, so pb is closed only under the condition
            // that opened it.
            if (!(oc->oformat->flags & AVFMT_NOFILE))
                avio_closep(&oc->pb);
            avformat_free_context(oc);
        }
    }

    int run(const char *in, const char *out)
    {
        if (!(pkt = av_packet_alloc()))
            return 2;
        if (avformat_open_input(&ic, in, nullptr, nullptr) < 0 || avformat_find_stream_info(ic, nullptr) < 0)
            return 3;
        if (avformat_alloc_output_context2(&oc, nullptr, nullptr, out) < 0)
            return 4;
        // Input index to output index, -1 for dropped: video, subtitle, audio gives 0, -1, 1.
        std::vector<int> map(ic->nb_streams, -1);
        for (unsigned i = 0; i < ic->nb_streams; i++) {
            const AVCodecParameters *par = ic->streams[i]->codecpar;
            if (par->codec_type != AVMEDIA_TYPE_VIDEO && par->codec_type != AVMEDIA_TYPE_AUDIO)
                continue;
            AVStream *st = avformat_new_stream(oc, nullptr);
            if (!st || avcodec_parameters_copy(st->codecpar, par) < 0)
                return 5;
            // Tags are container-specific; zero lets the muxer choose its own.
            st->codecpar->codec_tag = 0;
            st->time_base = ic->streams[i]->time_base;
            map[i] = st->index;
        }
        if (!(oc->oformat->flags & AVFMT_NOFILE) && avio_open(&oc->pb, out, AVIO_FLAG_WRITE) < 0)
            return 6;
        if (avformat_write_header(oc, nullptr) < 0)
            return 7;
        while (av_read_frame(ic, pkt) >= 0) {
            const int to = map[static_cast<unsigned>(pkt->stream_index)];
            if (to >= 0) {
                // Writing the header may change the output time base: 40 at 1/1000 becomes 3600 at
                // 1/90000. This must precede the stream_index overwrite, since it looks up the
                // input stream.
                av_packet_rescale_ts(pkt, ic->streams[pkt->stream_index]->time_base, oc->streams[to]->time_base);
                pkt->stream_index = to;
                pkt->pos = -1;
                if (av_interleaved_write_frame(oc, pkt) < 0)
                    return 8;
            }
            // Frees skipped packets; written ones are already blank.
            av_packet_unref(pkt);
        }
        return av_write_trailer(oc) < 0 ? 9 : 0;
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: orv-bench-remux IN OUT\n");
        return 1;
    }
    av_log_set_level(AV_LOG_ERROR);
    // The temporary dies with this statement, so both files are closed before any message.
    int rc = Remux().run(argv[1], argv[2]);
    if (rc)
        fprintf(stderr, "%s -> %s failed at step %d\n", argv[1], argv[2], rc);
    return rc;
}
