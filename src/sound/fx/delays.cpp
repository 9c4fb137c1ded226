// Delay-based effects: echo, flanger, chorus and reverb.

#include "sound/fx/effects.h"

namespace snd::fx {

using detail::clampv;
using detail::flush;
using detail::selected;
using snd::fx::bitsOf;

namespace {
// Level-type parameters glide with this time constant.
constexpr double LevelGlide = 0.01;
}

// ---- Echo ---------------------------------------------------------------------------

Echo::Echo(int sampleRate, int maxChannels)
    : TypedEffect(Type::Echo, sampleRate, maxChannels), maxDelay_(std::max(sampleRate, 20000))
{
    // The ring is rounded up to a power of two with at least four frames to spare. At 48000 Hz
    // maxDelay_ is 48000, so each channel gets 65536 floats and the longest tap cannot wrap round
    // onto the slot being written.
    line_.allocate(maxChannels, std::size_t(maxDelay_) + 1);
    // With 0.01 s at 48000 Hz a level has covered about 63 percent of a change after 480 frames.
    level_.setup(sampleRate, LevelGlide);
    feedback_.setup(sampleRate, LevelGlide);
    // The defaults are snapped, not set as targets, so that the first block starts at these levels
    // instead of gliding up from zero.
    const EchoParams d;
    delay_ = fromDelay_ = clampv(d.delay, 1, maxDelay_);
    level_.snap(d.level);
    feedback_.snap(d.feedback);
}

// Effect::process limits channels to what the lines were allocated for, while stride stays the
// channel count of the buffer. Channels of the buffer beyond the limit therefore pass through
// untouched.
void Echo::run(float* buf, int frames, int stride, int channels)
{
    bool snap = false;
    if (const EchoParams* p = pickUp(&snap)) {
        const int d = clampv(p->delay, 1, maxDelay_);
        level_.setTarget(clampv(double(p->level), 0.0, 1.0));
        // The ceiling below 1 makes every pass round the line weaker than the last, so the echoes
        // die away.
        feedback_.setTarget(clampv(double(p->feedback), 0.0, 0.95));
        mask_ = p->channels;
        if (snap) {
            level_.snap(level_.target());
            feedback_.snap(feedback_.target());
            delay_ = fromDelay_ = d;
            fade_ = 0;
            // Delays are clamped to at least 1, which leaves -1 free to mean that no change is
            // waiting.
            pendingDelay_ = -1;
        } else if (d != delay_ || fade_ > 0) {
            // A change that arrives during a fade waits here until the fade ends, and a later one
            // replaces it. Even a request for the current delay_ has to be stored then, since it
            // may cancel another that is still waiting.
            pendingDelay_ = d;
        }
    }

    // A new delay is reached by cross-fading the old tap into the new one.
    auto nextFrame = [this] {
        // A new fade starts only when the last one is over, because there are just two taps to
        // blend; starting early would drop the old tap while it is still audible.
        if (fade_ == 0 && pendingDelay_ >= 0) {
            if (pendingDelay_ != delay_) {
                fromDelay_ = delay_;
                delay_ = pendingDelay_;
                fade_ = FadeFrames;
            }
            pendingDelay_ = -1;
        }
        // The first frame of a fade has fade_ equal to FadeFrames and gives 0, the old tap alone.
        // The weight then rises by 1/FadeFrames a frame and reaches 1 on the frame after the fade
        // has run out.
        const float mixNew = fade_ > 0 ? 1.0f - float(fade_) / FadeFrames : 1.0f;
        if (fade_ > 0)
            --fade_;
        return mixNew;
    };

    // Silence into a line of zeros: every tap reads +0.0, x + fb e writes +0.0 and
    // x + level e gives +0.0; only the fade and the glides move on.
    if (silentInput() && line_.quiet()) {
        for (int i = 0; i < frames; ++i) {
            nextFrame();
            level_.step();
            feedback_.step();
        }
        // The ring already holds zeros, so moving the position is enough to leave the line as the
        // full loop would.
        line_.advance(std::size_t(frames));
        line_.noteWritten(0, std::size_t(frames), channels);
        tookShortWay();
        return;
    }

    // Collects the bits of all samples fed to the line. flush turns -0.0 into +0.0, so the result
    // is zero only if every one of them was +0.0, which is what noteWritten needs to know.
    std::uint32_t written = 0;
    for (int i = 0; i < frames; ++i) {
        const float mixNew = nextFrame();
        const float level = float(level_.step());
        const float fb = float(feedback_.step());
        float* frame = buf + std::size_t(i) * stride;
        for (int ch = 0; ch < channels; ++ch) {
            if (!selected(mask_, ch)) {
                // A channel left out of the mask still has to write its slot. Otherwise the ring
                // would keep old sound and play it when the channel is selected again.
                line_.write(ch, 0.0f);
                continue;
            }
            float e = line_.read(ch, std::size_t(delay_));
            if (mixNew < 1.0f)
                e = e * mixNew + line_.read(ch, std::size_t(fromDelay_)) * (1.0f - mixNew);
            const float x = frame[ch];
            // The line takes input plus feedback, while level scales only what is heard. With
            // delay 3, feedback 0.5 and level 1, a single 1.0 comes out as 1.0 at frame 0, 1.0 at
            // frame 3 and 0.5 at frame 6.
            const float w = flush(x + fb * e);
            written |= bitsOf(w);
            line_.write(ch, w);
            frame[ch] = x + level * e;
        }
        // All channels share one position, so it moves once a frame, after the last channel has
        // been read and written.
        line_.advance();
    }
    line_.noteWritten(written, std::size_t(frames), channels);
}

void Echo::clearState()
{
    line_.clear();
    // Both taps now read silence, so there is nothing left to blend. delay_ already holds the new
    // delay, and a waiting change is kept and taken up on the next frame.
    fade_ = 0;
}

// ---- Flanger ------------------------------------------------------------------------

Flanger::Flanger(int sampleRate, int maxChannels)
    : TypedEffect(Type::Flanger, sampleRate, maxChannels)
{
    // The added 1.0 keeps the tap at least one frame back; a delay below 1 would touch the slot
    // that this frame has yet to write. At 48000 Hz the sweep runs from 5.8 to 241 frames.
    minDelay_ = 0.0001 * sampleRate + 1.0;
    maxDelay_ = 0.005 * sampleRate + 1.0;
    delay_ = minDelay_;
    // The extra frames leave room for the second sample that readFrac takes at delay + 1.
    line_.allocate(maxChannels, std::size_t(maxDelay_) + 2);
    wet_.setup(sampleRate, LevelGlide);
    feedback_.setup(sampleRate, LevelGlide);
    const FlangerParams d;
    wet_.snap(d.wetDry);
    feedback_.snap(d.feedback);
    speed_ = d.speed;
}

void Flanger::run(float* buf, int frames, int stride, int channels)
{
    bool snap = false;
    if (const FlangerParams* p = pickUp(&snap)) {
        speed_ = clampv(double(p->speed), 0.0, 10.0);
        wet_.setTarget(clampv(double(p->wetDry), 0.0, 1.0));
        feedback_.setTarget(clampv(double(p->feedback), 0.0, 0.9));
        mask_ = p->channels;
        if (snap) {
            wet_.snap(wet_.target());
            feedback_.snap(feedback_.target());
        }
    }
    // A sweep of twice the span ends where it began, so whole round trips can be dropped. At 1000
    // Hz the span is 4.9 frames, and a speed of 10 becomes a move of 0.2.
    const double span = maxDelay_ - minDelay_;
    // Triangle sweep, reflected at both ends (a speed beyond the span just bounces).
    const double move = std::fmod(speed_, 2.0 * span);
    auto sweep = [this, move] {
        delay_ += dir_ * move;
        if (delay_ > maxDelay_) {
            delay_ = 2 * maxDelay_ - delay_;
            dir_ = -1;
        }
        // Tested after the upper end and not as its alternative, since one move can hit both. At
        // 1000 Hz, from 5 with a move of 8: 13 reflects at 6 to -1, then at 1.1 to 3.2, going up
        // again.
        if (delay_ < minDelay_) {
            delay_ = 2 * minDelay_ - delay_;
            dir_ = 1;
        }
        // A downward move reflected at the bottom can come out above the top, which has been
        // tested by then; the clamp keeps the tap inside the allocated line.
        delay_ = clampv(delay_, minDelay_, maxDelay_);
    };

    // Silence into a line of zeros: the taps read +0.0, the line is written +0.0 and
    // (1 - w) x + w d is +0.0 (1 - w >= 0); the sweep and the glides move on.
    if (silentInput() && line_.quiet()) {
        for (int i = 0; i < frames; ++i) {
            sweep();
            wet_.step();
            feedback_.step();
        }
        line_.advance(std::size_t(frames));
        line_.noteWritten(0, std::size_t(frames), channels);
        tookShortWay();
        return;
    }

    std::uint32_t written = 0;
    for (int i = 0; i < frames; ++i) {
        sweep();
        const float w = float(wet_.step());
        const float fb = float(feedback_.step());
        float* frame = buf + std::size_t(i) * stride;
        for (int ch = 0; ch < channels; ++ch) {
            if (!selected(mask_, ch)) {
                line_.write(ch, 0.0f);
                continue;
            }
            const float x = frame[ch];
            const float d = line_.readFrac(ch, delay_);
            const float v = flush(x + fb * d);
            written |= bitsOf(v);
            line_.write(ch, v);
            frame[ch] = (1.0f - w) * x + w * d;
        }
        line_.advance();
    }
    line_.noteWritten(written, std::size_t(frames), channels);
}

void Flanger::clearState()
{
    line_.clear();
    // A reset also restarts the sweep, from the shortest delay and going up, but leaves levels and
    // speed as they are.
    delay_ = minDelay_;
    dir_ = 1;
}

// ---- Chorus -------------------------------------------------------------------------

Chorus::Chorus(int sampleRate, int maxChannels)
    : TypedEffect(Type::Chorus, sampleRate, maxChannels)
{
    line_.allocate(maxChannels, std::size_t(MaxSweepMs * 0.001 * sampleRate) + 4);
    for (detail::Smoother* s : {&dry_, &wet_, &feedback_})
        s->setup(sampleRate, LevelGlide);
    // Sweep limits glide slowly: a jump of the delay would click.
    minMs_.setup(sampleRate, 0.05);
    maxMs_.setup(sampleRate, 0.05);
    const ChorusParams d;
    dry_.snap(d.dryMix);
    wet_.snap(d.wetMix);
    feedback_.snap(d.feedback);
    minMs_.snap(d.minSweep);
    maxMs_.snap(d.maxSweep);
    rate_ = d.rate;
}

void Chorus::run(float* buf, int frames, int stride, int channels)
{
    bool snap = false;
    if (const ChorusParams* p = pickUp(&snap)) {
        dry_.setTarget(clampv(double(p->dryMix), 0.0, 2.0));
        wet_.setTarget(clampv(double(p->wetMix), 0.0, 2.0));
        // Unlike in the echo and the flanger, feedback may be negative, which inverts the signal
        // on each pass; its size still stays below 1.
        feedback_.setTarget(clampv(double(p->feedback), -0.9, 0.9));
        double lo = clampv(double(p->minSweep), 0.0, MaxSweepMs);
        double hi = clampv(double(p->maxSweep), 0.0, MaxSweepMs);
        // Limits given in the wrong order are exchanged: 30 and 10 ms sweep from 10 to 30.
        if (lo > hi)
            std::swap(lo, hi);
        minMs_.setTarget(lo);
        maxMs_.setTarget(hi);
        rate_ = clampv(double(p->rate), 0.0, 1000.0);
        mask_ = p->channels;
        if (snap)
            for (detail::Smoother* s : {&dry_, &wet_, &feedback_, &minMs_, &maxMs_})
                s->snap(s->target());
    }
    const double framesPerMs = 0.001 * sampleRate();
    const double inc = rate_ / sampleRate();
    // readAt also takes the sample one frame beyond the delay, so the limit stays short of the
    // line's capacity.
    const double maxDelay = double(line_.capacity() - 2);

    // Silence into a line of zeros: the taps read +0.0, the line is written +0.0 and
    // dry x + wet d is +0.0 unless both levels are -0.0; the oscillator and the glides
    // move on.
    const bool negativeZero = (std::signbit(dry_.value()) || std::signbit(dry_.target()))
        && (std::signbit(wet_.value()) || std::signbit(wet_.target()));
    // clampv lets a level of -0.0 through, as -0.0 < 0.0 is false, and with both levels negative
    // zero the full loop would turn silence into -0.0. Such a block has to take the long way.
    if (silentInput() && line_.quiet() && !negativeZero) {
        for (int i = 0; i < frames; ++i) {
            phase_ += inc;
            phase_ -= std::floor(phase_);
            minMs_.step(1e-6);
            maxMs_.step(1e-6);
            dry_.step();
            wet_.step();
            feedback_.step();
        }
        line_.advance(std::size_t(frames));
        line_.noteWritten(0, std::size_t(frames), channels);
        tookShortWay();
        return;
    }

    std::uint32_t written = 0;
    for (int i = 0; i < frames; ++i) {
        phase_ += inc;
        // Keeps the phase within one cycle, so that it does not lose precision as it runs on.
        phase_ -= std::floor(phase_);
        const double lo = minMs_.step(1e-6), hi = maxMs_.step(1e-6);
        const float dry = float(dry_.step()), wet = float(wet_.step()), fb = float(feedback_.step());
        // Odd channels sweep a quarter turn apart for width.
        std::size_t whole[2];
        float frac[2];
        for (int k = 0; k < 2; ++k) {
            const double ph = phase_ + k * 0.25;
            // With limits of 10 and 30 ms and phase 0, even channels get 20 ms and odd ones 30 ms,
            // which is 960 and 1440 frames at 48000 Hz.
            const double ms = lo + (hi - lo) * (0.5 + 0.5 * std::sin(2.0 * detail::Pi * ph));
            // A sweep limit may be 0 ms, so the delay is raised to one frame, the newest sample
            // already written.
            const double delay = clampv(ms * framesPerMs, 1.0, maxDelay);
            const double fl = std::floor(delay);
            whole[k] = std::size_t(fl);
            frac[k] = float(delay - fl);
        }
        float* frame = buf + std::size_t(i) * stride;
        for (int ch = 0; ch < channels; ++ch) {
            if (!selected(mask_, ch)) {
                line_.write(ch, 0.0f);
                continue;
            }
            const float x = frame[ch];
            const float d = line_.readAt(ch, whole[ch & 1], frac[ch & 1]);
            const float v = flush(x + fb * d);
            written |= bitsOf(v);
            line_.write(ch, v);
            frame[ch] = dry * x + wet * d;
        }
        line_.advance();
    }
    line_.noteWritten(written, std::size_t(frames), channels);
}

void Chorus::clearState()
{
    line_.clear();
    phase_ = 0;
}

// ---- Reverb -------------------------------------------------------------------------

namespace {
// Fractions of the room delay, one for each comb: a delay of 1000 frames gives taps at 1000, 891,
// 787 and 713, so their echoes do not fall together. The lines are sized for the largest ratio,
// 1.0.
constexpr double CombRatio[4] = {1.0, 0.891, 0.787, 0.713};
constexpr double AllPassAt44k[2] = {556.0, 441.0};
constexpr double AllPassGain = 0.5;
}

Reverb::Reverb(int sampleRate, int maxChannels)
    : TypedEffect(Type::Reverb, sampleRate, maxChannels), maxDelay_(std::max(sampleRate / 2, 10000))
{
    spread_ = std::max(1, int(23.0 * sampleRate / 44100.0));
    for (auto& c : combs_)
        c.allocate(maxChannels, std::size_t(maxDelay_ + spread_) + 4);
    for (int a = 0; a < AllPasses; ++a) {
        // The lengths are given for 44100 Hz and scaled to keep their time: 556 frames become 605
        // at 48000 Hz.
        allPassLen_[a] = std::max(1, int(AllPassAt44k[a] * sampleRate / 44100.0));
        allPasses_[a].allocate(maxChannels, std::size_t(allPassLen_[a] + spread_) + 2);
    }
    level_.setup(sampleRate, LevelGlide);
    decay_.setup(sampleRate, LevelGlide);
    damping_.setup(sampleRate, LevelGlide);
    const ReverbParams d;
    delay_ = targetDelay_ = clampv(d.delay, 100, maxDelay_);
    level_.snap(d.level);
    decay_.snap(d.decay);
    damping_.snap(d.damping);
}

void Reverb::run(float* buf, int frames, int stride, int channels)
{
    bool snap = false;
    if (const ReverbParams* p = pickUp(&snap)) {
        // With the lower limit of 100 the shortest comb still reads 71 frames back, well clear of
        // the slot being written.
        targetDelay_ = clampv(p->delay, 100, maxDelay_);
        level_.setTarget(clampv(double(p->level), 0.0, 1.0));
        decay_.setTarget(clampv(double(p->decay), 0.0, 0.98));
        damping_.setTarget(clampv(double(p->damping), 0.0, 1.0));
        mask_ = p->channels;
        if (snap) {
            delay_ = targetDelay_;
            for (detail::Smoother* s : {&level_, &decay_, &damping_})
                s->snap(s->target());
        }
    }
    // The room size moves at most 0.25 frames per frame: the tail bends in pitch a
    // little instead of jumping.
    constexpr double Slew = 0.25;
    auto slew = [this] {
        // At 0.25 a frame, going from 1000 to 1100 takes 400 frames. The last step lands exactly
        // on the target, which ends the slew.
        if (delay_ != targetDelay_)
            delay_ = std::fabs(targetDelay_ - delay_) <= Slew ? targetDelay_
                                                              : delay_ + (targetDelay_ > delay_ ? Slew : -Slew);
    };

    // Silence into a tail of zeros (every comb, every all-pass and the damping at zero):
    // each line reads and is written +0.0 and the output is x + level wet = +0.0; the
    // room size and the glides move on.
    if (silentInput()) {
        bool quiet = true;
        for (const auto& c : combs_)
            quiet = quiet && c.quiet();
        for (const auto& a : allPasses_)
            quiet = quiet && a.quiet();
        // Quiet lines alone do not prove an empty tail. With decay at 0 the combs are written
        // zeros while the damping state may still hold a value, which would be heard once decay
        // rises.
        for (const auto& d : damp_)
            for (int ch = 0; ch < channels && quiet; ++ch)
                quiet = d[std::size_t(ch)] == 0.0f;
        if (quiet) {
            for (int i = 0; i < frames; ++i) {
                slew();
                level_.step();
                decay_.step();
                damping_.step();
            }
            for (auto& c : combs_) {
                c.advance(std::size_t(frames));
                c.noteWritten(0, std::size_t(frames), channels);
            }
            for (auto& a : allPasses_) {
                a.advance(std::size_t(frames));
                a.noteWritten(0, std::size_t(frames), channels);
            }
            tookShortWay();
            return;
        }
    }

    std::uint32_t written = 0;
    for (int i = 0; i < frames; ++i) {
        slew();
        const float level = float(level_.step());
        const double fbD = decay_.step();
        const float fb = float(fbD);
        const float damp = float(damping_.step());
        // Lowers the input as the feedback grows, so that a long tail does not become much louder:
        // 0.866 at decay 0.5 and about 0.2 at 0.98. The limit on decay also keeps the root real.
        const float inGain = float(std::sqrt(1.0 - fbD * fbD));
        std::size_t whole[Combs];
        float frac[Combs];
        for (int c = 0; c < Combs; ++c) {
            const double d = delay_ * CombRatio[c];
            const double fl = std::floor(d);
            whole[c] = std::size_t(fl);
            frac[c] = float(d - fl);
        }
        float* frame = buf + std::size_t(i) * stride;
        for (int ch = 0; ch < channels; ++ch) {
            if (!selected(mask_, ch)) {
                for (auto& c : combs_)
                    c.write(ch, 0.0f);
                for (auto& a : allPasses_)
                    a.write(ch, 0.0f);
                continue;
            }
            const float x = frame[ch];
            // Odd channels read every comb and all-pass a little further back, 25 frames at 48000
            // Hz, so that the tails of a stereo pair differ.
            const std::size_t spread = (ch & 1) ? std::size_t(spread_) : 0;
            float wet = 0.0f;
            for (int c = 0; c < Combs; ++c) {
                const float y = combs_[c].readAt(ch, whole[c] + spread, frac[c]);
                float& z = damp_[c][ch];
                // A one-pole low-pass inside the loop, so high tones fade sooner on each pass.
                // Damping 0 passes the tap unchanged and 1 holds the old state; in between it is a
                // weighted mean and adds no gain to the loop.
                z = flush(y * (1.0f - damp) + z * damp);
                const float v = flush(x * inGain + fb * z);
                written |= bitsOf(v);
                combs_[c].write(ch, v);
                // The output takes the tap before damping; only what goes back into the comb is
                // damped.
                wet += y;
            }
            wet *= 0.5f;
            for (int a = 0; a < AllPasses; ++a) {
                const float bo = allPasses_[a].read(ch, std::size_t(allPassLen_[a]) + spread);
                const float v = flush(wet + float(AllPassGain) * bo);
                written |= bitsOf(v);
                allPasses_[a].write(ch, v);
                // The stages run in series, each fed by the one before. A single 1.0 comes out of
                // a stage as -1.0 at once, then 1.0 and 0.5 at one and two lengths.
                wet = bo - wet;
            }
            frame[ch] = x + level * wet;
        }
        for (auto& c : combs_)
            c.advance();
        for (auto& a : allPasses_)
            a.advance();
    }
    // One or for all lines: a line counts as quiet only once every line wrote zeros alone.
    for (auto& c : combs_)
        c.noteWritten(written, std::size_t(frames), channels);
    for (auto& a : allPasses_)
        a.noteWritten(written, std::size_t(frames), channels);
}

void Reverb::clearState()
{
    for (auto& c : combs_)
        c.clear();
    for (auto& a : allPasses_)
        a.clear();
    // The damping state has to go with the lines. Effect::process also calls this after output
    // that is not finite, and a NaN left here would go straight back into the combs.
    for (auto& d : damp_)
        d.fill(0.0f);
}

} // namespace snd::fx
