// Prints "name value unit" lines: the time a deck's effect stack (three EQ bands, the
// low-pass filter switched on, the post-filtering limiter) takes per 512-frame block,
// with the knobs at rest and while every EQ knob glides (frame-by-frame processing).

#include "audio/effects/CAudioEffectZPEffect.h"
#include "audio/effects/effect_descriptions.h"

#include <QCoreApplication>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using dj::audio::CAudioEffectZPEffect;

namespace {
std::unique_ptr<CAudioEffectZPEffect> make(const char* file, const char* name, const char* eqType = nullptr)
{
    QDomDocument doc;
    dj::audio::loadEffectDescription(QLatin1String(file), doc);
    const QDomElement parent = eqType ? dj::audio::findEqElement(doc, QLatin1String(eqType)) : doc.documentElement();
    auto e = std::make_unique<CAudioEffectZPEffect>(100);
    e->LoadConfig(dj::audio::findNamedChild(parent, QLatin1String(name)), false);
    return e;
}

double run(std::vector<std::unique_ptr<CAudioEffectZPEffect>>& stack, bool glide, int blocks)
{
    std::vector<float> buf(512 * 2);
    double phase = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int b = 0; b < blocks; ++b) {
        for (int i = 0; i < 512; ++i, phase += 0.0625)
            buf[size_t(2 * i)] = buf[size_t(2 * i + 1)] = float(0.5 * std::sin(phase));
        if (glide && b % 200 == 0)
            for (int k = 0; k < 3; ++k)
                stack[size_t(k)]->ModifyParam(0, (b / 200) % 2 ? 0.f : 1000.f);
        for (auto& e : stack)
            e->processBuffer(buf.data(), 512, 2);
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return s / blocks * 1e6;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<std::unique_ptr<CAudioEffectZPEffect>> stack;
    for (const char* band : {"LowEQ", "MidEQ", "HighEQ"})
        stack.push_back(make("eq.xml", band, "normal"));
    stack.push_back(make("filter.xml", "LowPassFilter"));
    stack.push_back(make("post-filtering.xml", "PostFiltering"));
    stack[3]->setOnTransitionTime(0);
    stack[3]->ActivateEffect(true, 0);
    stack[3]->ModifyParam(0, 300);
    run(stack, false, 200); // settle the switch-on ramps
    std::printf("effects_stack_block_steady %.2f us\n", run(stack, false, 4000));
    std::printf("effects_stack_block_gliding %.2f us\n", run(stack, true, 4000));
    std::printf("effects_stack_realtime_factor_steady %.1f x\n", 512.0 / 44100.0 * 1e6 / run(stack, false, 4000));
    return 0;
}
