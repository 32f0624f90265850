// Packet queues: one per stream kind, each under its own lock.
#include "player/player_state.h"

namespace {

// The caller must hold q->mutex. On -1 the node was not stored, so its packet still belongs to the
// caller.
int append_locked(PacketQueue* q, PacketNode node)
{
    if (q->abort_request)
        return -1;
    // packet_queue_get subtracts this same sum, so the two must change together. Even a flush
    // marker weighs one node, hence byte_size is 0 only when no node is left; the read loop's end
    // test relies on that.
    int size = static_cast<int>(sizeof(PacketNode)) + (node.packet ? node.packet->size : 0);
    q->nodes.push_back(node);
    q->packet_count++;
    q->byte_size += size;
    q->cond.notify_all();
    return 0;
}

void free_node(PacketNode& node)
{
    if (node.packet)
        av_packet_free(&node.packet);
}

} // namespace

void packet_queue_init(PacketQueue* q)
{
    std::lock_guard lock(q->mutex);
    for (auto& n : q->nodes)
        free_node(n);
    q->nodes.clear();
    q->packet_count = 0;
    q->byte_size = 0;
    // Puts are refused from here until packet_queue_start.
    q->abort_request = true;
}

void packet_queue_start(PacketQueue* q)
{
    std::lock_guard lock(q->mutex);
    q->abort_request = false;
    // The marker goes in under the same lock that lifts the stop, so no other thread can slip a
    // packet in between.
    append_locked(q, PacketNode{nullptr, true});
}

int packet_queue_put(PacketQueue* q, AVPacket* pkt)
{
    PacketNode node;
    node.packet = av_packet_alloc();
    if (!node.packet) {
        av_packet_unref(pkt);
        return -1;
    }
    // The move leaves pkt blank, so the read loop can reuse it at once whatever the append
    // returns.
    av_packet_move_ref(node.packet, pkt);
    int ret;
    {
        std::lock_guard lock(q->mutex);
        ret = append_locked(q, node);
    }
    if (ret < 0)
        free_node(node);
    return ret;
}

int packet_queue_put_flush(PacketQueue* q)
{
    std::lock_guard lock(q->mutex);
    return append_locked(q, PacketNode{nullptr, true});
}

int packet_queue_put_nullpacket(PacketQueue* q, int stream_index)
{
    AVPacket* pkt = av_packet_alloc();
    if (!pkt)
        return -1;
    pkt->stream_index = stream_index;
    int ret = packet_queue_put(q, pkt);
    // The data has moved into the queue's own packet or been freed; this releases just the empty
    // shell.
    av_packet_free(&pkt);
    return ret;
}

int packet_queue_get(PacketQueue* q, AVPacket* pkt, bool* flush, bool block)
{
    std::unique_lock lock(q->mutex);
    for (;;) {
        if (q->abort_request)
            return -1;
        if (!q->nodes.empty()) {
            PacketNode node = q->nodes.front();
            q->nodes.pop_front();
            q->packet_count--;
            q->byte_size -= static_cast<int>(sizeof(PacketNode)) + (node.packet ? node.packet->size : 0);
            // The node is off the deque and belongs to this call, so the rest needs no lock.
            lock.unlock();
            if (flush)
                *flush = node.flush;
            // av_packet_move_ref overwrites its destination without freeing it, so old contents
            // are released first.
            av_packet_unref(pkt);
            if (node.packet)
                av_packet_move_ref(pkt, node.packet);
            free_node(node);
            return 1;
        }
        if (!block)
            return 0;
        q->cond.wait(lock);
    }
}

// Leaves abort_request as it is: a running queue goes on accepting packets.
void packet_queue_flush(PacketQueue* q)
{
    std::lock_guard lock(q->mutex);
    for (auto& n : q->nodes)
        free_node(n);
    q->nodes.clear();
    q->packet_count = 0;
    q->byte_size = 0;
}

void packet_queue_abort(PacketQueue* q)
{
    std::lock_guard lock(q->mutex);
    q->abort_request = true;
    // Consumers blocked in packet_queue_get wake, see the flag and return -1.
    q->cond.notify_all();
}

void packet_queue_destroy(PacketQueue* q)
{
    packet_queue_flush(q);
}

int packet_queue_size(PacketQueue* q)
{
    std::lock_guard lock(q->mutex);
    return q->byte_size;
}

int packet_queue_count(PacketQueue* q)
{
    std::lock_guard lock(q->mutex);
    return q->packet_count;
}

bool packet_queue_stopped(PacketQueue* q)
{
    std::lock_guard lock(q->mutex);
    return q->abort_request;
}
