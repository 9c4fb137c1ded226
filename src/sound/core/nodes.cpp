// The channel graph on the render side: pulling a node, mixers, splits.
// Nothing here allocates, locks or does I/O (file decoders excepted: they are only
// ever pulled by application threads).

#include "sound/core/engine.h"
#include "sound/fx/silence.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace snd::detail {

using fx::isSilent;
using fx::silenceShortcuts;

Node::Node(ChannelKind k, int r, int c) : kind(k), rate(r), channels(c) {}

Node::~Node()
{
    // The node owns its published arrays and the sync entries. The encoders in the tap list are
    // not deleted here, only the list that points at them.
    delete chain.load();
    if (SyncList* s = syncs.load()) {
        for (SyncEntry* e : s->items)
            delete e;
        delete s;
    }
    delete taps.load();
}

namespace {

// Peaks of the first two channels; further channels are not measured, and mono counts for both
// sides. A mono peak of 0.5 becomes 16384 in each half, 0x40004000. Clamping at 1 keeps a side at
// 32768 or less, so the left value cannot spill into the right one.
uint32_t packLevel(const float* buf, int frames, int channels)
{
    float l = 0, r = 0;
    if (channels == 1) {
        for (int i = 0; i < frames; ++i)
            l = std::max(l, std::fabs(buf[i]));
        r = l;
    } else {
        for (int i = 0; i < frames; ++i) {
            l = std::max(l, std::fabs(buf[i * channels]));
            r = std::max(r, std::fabs(buf[i * channels + 1]));
        }
    }
    auto q = [](float v) { return uint32_t(std::min(v, 1.f) * 32768.f + 0.5f); };
    return q(l) | (q(r) << 16);
}

void fireSyncs(Node* n, SyncType type, int64_t from, int64_t to)
{
    SyncList* list = n->syncs.load(std::memory_order_acquire);
    if (!list)
        return;
    for (SyncEntry* s : list->items) {
        if (s->type != type || s->removed.load(std::memory_order_relaxed))
            continue;
        if (s->once && s->fired.load(std::memory_order_relaxed))
            continue;
        if (type == SyncType::Position) {
            // The range is half open, so a sync on a block boundary fires once: with blocks of
            // 1024 frames, param 1024 is outside 0..1024 and fires in 1024..2048.
            if (!(s->param >= from && s->param < to))
                continue;
            s->fired.store(true, std::memory_order_relaxed);
            s->proc(s->handle, n->handle, s->param, s->user);
        } else {
            s->fired.store(true, std::memory_order_relaxed);
            s->proc(s->handle, n->handle, to, s->user);
        }
    }
}

} // namespace

int pull(Node* n, float* out, int frames)
{
    if (frames <= 0)
        return 0;
    n->atEnd = false;
    // Read before produce(), because a node that does not track its position here may move it
    // while producing. Position syncs need both ends of the block.
    int64_t before = n->currentPosition();
    int got = n->produce(out, frames);
    if (got > 0) {
        if (DspChain* c = n->chain.load(std::memory_order_acquire)) {
            for (const DspEntry& e : c->items)
                e.proc(e.handle, n->handle, out, got, n->channels, e.user);
        }
        if (TapList* t = n->taps.load(std::memory_order_acquire)) {
            const void* native = n->nativeData();
            size_t bytes = size_t(got) * n->channels * (native ? 2 : 4);
            for (Encoder* e : t->items)
                e->write(native ? native : out, bytes);
        }
        if (n->levelWanted.load(std::memory_order_relaxed))
            n->level.store(packLevel(out, got, n->channels), std::memory_order_relaxed);
        int64_t after;
        if (n->tracksPosition())
            after = n->position.fetch_add(got, std::memory_order_relaxed) + got;
        else
            after = n->currentPosition();
        fireSyncs(n, SyncType::Position, before, after);
    }
    // The flag is exchanged only when the end is seen, so End fires once until endFired is cleared
    // elsewhere. With atEnd it fires in the same pull as the last frames, after their position
    // syncs; a result of 0 alone does not end the channel.
    if ((got < 0 || n->atEnd) && !n->endFired.exchange(true, std::memory_order_relaxed)) {
        n->ended.store(true, std::memory_order_relaxed);
        int64_t p = n->currentPosition();
        fireSyncs(n, SyncType::End, p, p);
    }
    return got;
}

// ---- mixers ------------------------------------------------------------------------------

SourceSlot::~SourceSlot()
{
    // The resampler is null when the source already runs at the mixer's rate. The source node is
    // not owned by the slot and outlives it.
    if (resampler)
        soxr_delete(resampler);
    delete matrix.load();
}

MixerNode::MixerNode(int r, int c) : Node(ChannelKind::Mixer, r, c)
{
    flags = FlagDecode | FlagFloat | FlagNonStop;
}

MixerNode::~MixerNode()
{
    if (SourceArray* a = sources.load()) {
        for (SourceSlot* s : a->items)
            delete s;
        delete a;
    }
}

namespace {

// Input callback of soxr, run inside soxr_output() on the pulling thread. It answers with n frames
// even when the source gave fewer, because soxr takes a length of 0 as the end of the input. If
// 1000 are wanted and 300 come, 700 frames of silence follow.
size_t resamplerInput(void* ctx, soxr_cbuf_t* data, size_t requested)
{
    auto* s = static_cast<SourceSlot*>(ctx);
    int n = int(std::min<size_t>(requested, size_t(s->inCap)));
    if (n <= 0)
        n = s->inCap;
    int got = 0;
    if (!s->ended) {
        int r = pull(s->node, s->inBuf.data(), n);
        if (r < 0)
            s->ended = true;
        else
            got = r;
    }
    // A source with nothing now (or ended) feeds silence, so that the resampler always
    // delivers full blocks; an ended source is skipped from the next block on.
    if (got < n)
        std::memset(s->inBuf.data() + size_t(got) * s->node->channels, 0,
                    size_t(n - got) * s->node->channels * sizeof(float));
    *data = s->inBuf.data();
    return size_t(n);
}

// out[r] += g * w * in[c] for one (row, column, weight) term, g ramping g0 -> g1.
inline void mixTerm(float* out, int outCh, int r, const float* in, int inCh, int c, float w, int frames,
                    float g0, float g1)
{
    if (g0 == g1) {
        const float k = w * g1;
        for (int i = 0; i < frames; ++i)
            out[size_t(i) * outCh + r] += k * in[size_t(i) * inCh + c];
        return;
    }
    // The ramp counts from i + 1, so the last frame lands on g1, where the next block starts. Over
    // 4 frames from 0 to 1 the gains are 0.25, 0.5, 0.75 and 1.
    const float step = (g1 - g0) / float(frames);
    for (int i = 0; i < frames; ++i)
        out[size_t(i) * outCh + r] += w * (g0 + step * float(i + 1)) * in[size_t(i) * inCh + c];
}

void mixInto(float* out, int outCh, const float* in, int inCh, int frames, const Matrix* m,
             float g0, float g1)
{
    // A matrix replaces the default routing entirely. Terms outside either channel count are
    // skipped, which keeps a matrix of another size from indexing past a frame.
    if (m) {
        for (const Matrix::Term& t : m->terms)
            if (t.row < outCh && t.col < inCh)
                mixTerm(out, outCh, t.row, in, inCh, t.col, t.weight, frames, g0, g1);
        return;
    }
    if (inCh == outCh && g0 == g1) {
        const size_t n = size_t(frames) * outCh;
        for (size_t i = 0; i < n; ++i)
            out[i] += g1 * in[i];
    } else if (inCh == 1) {
        // Mono goes at full weight to the first two outputs; in a mixer of four channels, channels
        // 2 and 3 get nothing from it.
        for (int c = 0; c < std::min(outCh, 2); ++c)
            mixTerm(out, outCh, c, in, 1, 0, 1.f, frames, g0, g1);
    } else {
        // Channels pair up by index and the surplus is dropped: six channels into stereo keep only
        // the first two.
        for (int c = 0; c < std::min(outCh, inCh); ++c)
            mixTerm(out, outCh, c, in, inCh, c, 1.f, frames, g0, g1);
    }
}

} // namespace

// Needs s->node set. At equal rates no resampler is made and the mixer pulls the source directly.
// soxr keeps the slot's address as callback context, so the slot must not move while the resampler
// lives.
bool setupResampler(SourceSlot* s, int fromRate, int toRate)
{
    if (fromRate == toRate)
        return true;
    soxr_error_t err = nullptr;
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
    soxr_runtime_spec_t rt = soxr_runtime_spec(1);
    s->resampler = soxr_create(double(fromRate), double(toRate), unsigned(s->node->channels), &err, &io, &q, &rt);
    if (!s->resampler || err)
        return false;
    // Input for one full output block, plus 64 frames to spare: 44100 to 48000 gives 3764 + 64 =
    // 3828.
    s->inCap = int(std::ceil(double(kMaxBlock) * fromRate / toRate)) + 64;
    s->inBuf.assign(size_t(s->inCap) * s->node->channels, 0.f);
    soxr_set_input_fn(s->resampler, resamplerInput, s, size_t(s->inCap));
    return true;
}

namespace {
// Whether mixing a block of zeros at these gains leaves a block of +0.0 as it is: any
// finite gain times +0.0 is a zero, and +0.0 plus a zero is +0.0.
bool finiteGains(const Matrix* m, float g0, float g1)
{
    // Infinity or NaN times zero is NaN, so a source with such a gain must still be mixed even
    // when its block is silent.
    if (!std::isfinite(g0) || !std::isfinite(g1))
        return false;
    if (m)
        for (const Matrix::Term& t : m->terms)
            if (!std::isfinite(t.weight))
                return false;
    return true;
}
} // namespace

int MixerNode::produce(float* out, int frames)
{
    // Sources are added to the block, so it has to start at zero. The full length is returned even
    // with no source, so a mixer never ends by itself.
    std::memset(out, 0, size_t(frames) * channels * sizeof(float));
    SourceArray* a = sources.load(std::memory_order_acquire);
    if (!a)
        return frames;
    // While every source so far gave silence, the mix is still all +0.0, and a silent
    // source adds nothing to it.
    bool mixZero = silenceShortcuts();
    for (SourceSlot* s : a->items) {
        const uint32_t f = s->flags.load(std::memory_order_acquire);
        // A paused source is not pulled at all: its position stands still, and curVol keeps the
        // gain it last had.
        if (f & SourcePaused)
            continue;
        Node* src = s->node;
        const uint32_t gen = src->resetGen.load(std::memory_order_acquire);
        // A new generation lifts the ended mark, so the source is pulled again, and empties the
        // resampler so that frames buffered before the change are not heard after it.
        if (gen != s->seenGen) {
            s->seenGen = gen;
            s->ended = false;
            if (s->resampler)
                soxr_clear(s->resampler), soxr_set_input_fn(s->resampler, resamplerInput, s, size_t(s->inCap));
        }
        if (s->ended)
            continue;
        float* buf = s->buf.data();
        int got;
        if (s->resampler) {
            got = int(soxr_output(s->resampler, buf, size_t(frames)));
        } else {
            got = pull(src, buf, frames);
            if (got < 0) {
                s->ended = true;
                continue;
            }
        }
        if (got <= 0)
            continue;
        const float target = src->volume.load(std::memory_order_relaxed);
        // The first block starts at the target volume instead of fading in. Later, a change from 1
        // to 0.5 ramps over one block and the next block is flat.
        const float start = s->first ? target : s->curVol;
        s->first = false;
        const Matrix* m = (f & SourceMatrix) ? s->matrix.load(std::memory_order_acquire) : nullptr;
        if (!(mixZero && finiteGains(m, start, target) && isSilent(buf, size_t(got) * size_t(src->channels)))) {
            mixInto(out, channels, buf, src->channels, got, m, start, target);
            mixZero = false;
        }
        // Stored even when a silent block was skipped, so the next block does not repeat a ramp
        // that is already over.
        s->curVol = target;
    }
    return frames;
}

bool MixerNode::idle() const
{
    SourceArray* a = sources.load(std::memory_order_acquire);
    if (!a)
        return true;
    for (const SourceSlot* s : a->items) {
        if (s->flags.load(std::memory_order_acquire) & SourcePaused)
            continue;
        // An ended source counts as idle only while its generation is the one last rendered. After
        // a reset, produce() has yet to revive it, so its own idle() decides.
        if (s->ended && s->seenGen == s->node->resetGen.load(std::memory_order_acquire))
            continue;
        if (!s->node->idle())
            return false;
    }
    return true;
}

// ---- splits -----------------------------------------------------------------------------

SplitNode::SplitNode(SplitHub* h, std::vector<int> m, int r)
    : Node(ChannelKind::Split, r, m.empty() ? h->channels : int(m.size())), shared(h), map(std::move(m))
{
}

// Whichever split first needs frames beyond `written` pulls the source for all of them; the others
// copy from the ring. Positions are running frame counts, reduced modulo the capacity only to
// index the ring. The ring, scratch and sourceEnded are plain data, so pulls of splits sharing a
// hub must not overlap.
int SplitNode::produce(float* out, int frames)
{
    SplitHub* h = shared;
    if (h->sourceGone.load(std::memory_order_acquire))
        return -1;
    int64_t rd = readPos.load(std::memory_order_relaxed);
    const int64_t want = rd + frames;
    int64_t w = h->written.load(std::memory_order_relaxed);
    // With rd 1000, 512 frames asked and 1200 written, only 312 are pulled. The loop goes on after
    // a short answer and stops at 0, leaving what is buffered to be delivered.
    while (w < want && !h->sourceEnded) {
        const int n = int(std::min<int64_t>(want - w, kMaxBlock));
        const int r = pull(h->source, h->scratch.data(), n);
        if (r < 0) {
            h->sourceEnded = true;
            break;
        }
        if (r == 0)
            break;
        const int hc = h->channels;
        for (int done = 0; done < r;) {
            const int64_t at = (w + done) % h->capacity;
            // Copies up to the ring's end, then from its start: at capacity 48000, 512 frames
            // written at 47900 go as 100 and 412.
            const int run = int(std::min<int64_t>(r - done, h->capacity - at));
            std::memcpy(&h->ring[size_t(at) * hc], &h->scratch[size_t(done) * hc], sizeof(float) * hc * run);
            done += run;
        }
        w += r;
        h->written.store(w, std::memory_order_release);
    }
    // With 60000 written, a capacity of 48000 and rd at 10000, reading resumes at 12000.
    if (w - rd > h->capacity)
        rd = w - h->capacity; // this split lagged behind: its oldest data is gone
    const int n = int(std::min<int64_t>(frames, w - rd));
    const int hc = h->channels;
    for (int done = 0; done < n;) {
        const int64_t at = (rd + done) % h->capacity;
        const int run = int(std::min<int64_t>(n - done, h->capacity - at));
        const float* src = &h->ring[size_t(at) * hc];
        float* dst = out + size_t(done) * channels;
        if (map.empty()) {
            std::memcpy(dst, src, sizeof(float) * hc * run);
        } else {
            // Output channel c takes source channel map[c], so a map of 1, 0 swaps a stereo pair.
            // Entries are not checked here and must be below the hub's channel count.
            for (int i = 0; i < run; ++i)
                for (int c = 0; c < channels; ++c)
                    dst[size_t(i) * channels + c] = src[size_t(i) * hc + map[c]];
        }
        done += run;
    }
    readPos.store(rd + n, std::memory_order_relaxed);
    // Each split ends only after draining its own backlog, so a slower one still delivers buffered
    // frames after the source has ended.
    if (n == 0 && h->sourceEnded)
        return -1;
    return n;
}

} // namespace snd::detail
