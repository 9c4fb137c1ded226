#pragma once
// Driving the whole program's window as a DJ does, for the end-to-end tests and the
// benchmarks that run the program: the engine asked on its own thread, the skin's widgets
// found by their action, buttons clicked and pitch faders moved until the deck reads the
// pitch asked for.

#include "program_rig.h"

#include "audio/BassControl.h"
#include "audio/deck/BassStream.h"
#include "view/button_view.h"
#include "view/slider_view.h"

#include <QWidget>
#include <QtTest/QTest>

#include <algorithm>
#include <cmath>
#include <functional>

namespace rig::drive {

template <typename T>
T fromEngine(const std::function<T()>& f)
{
    T r{};
    rig::onEngine([&] { r = f(); });
    return r;
}

inline dj::audio::BassStream* deck(int n)
{
    auto* e = dj::audio::BassControl::getInstance();
    return n == 1 ? e->deck1() : e->deck2();
}

template <typename W, typename Pred>
W* findWidget(QWidget* root, Pred pred)
{
    for (W* w : root->findChildren<W*>())
        if (pred(w))
            return w;
    return nullptr;
}

// The visible skin button of `action` on `channel`.
inline dj::view::button_view* button(QWidget* window, dj::UIActionEnum action, int channel)
{
    return findWidget<dj::view::button_view>(window, [&](auto* b) {
        return b->getDefaultAction() == action && b->channel() == channel && b->isVisible();
    });
}

inline void click(dj::view::button_view* b)
{
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
}

inline double pitchOf(int n)
{
    return fromEngine<double>([n] { return double(deck(n)->getPitch()); });
}

// Deck n's pitch once three reads in a row agree.
inline double settledPitch(int n)
{
    double last = pitchOf(n);
    for (int same = 0, tries = 0; same < 3 && tries < 200; ++tries) {
        QTest::qWait(20);
        const double now = pitchOf(n);
        same = now == last ? same + 1 : 0;
        last = now;
    }
    return last;
}

// Deck n's pitch fader moved until the deck reads `percent` within `tolerance`.
inline bool movePitch(QWidget* window, int n, double percent, double tolerance)
{
    auto* fader = findWidget<dj::view::slider_view>(window, [&](auto* s) {
        return s->getDefaultAction() == dj::UI_pitch && s->channel() == n && s->isVisible();
    });
    if (!fader)
        return false;
    fader->setValue(fader->minimum());
    const double atMin = settledPitch(n);
    fader->setValue(fader->maximum());
    const double atMax = settledPitch(n);
    if (atMin == atMax)
        return false;
    int v = int(std::lround(fader->minimum() + (percent - atMin) / (atMax - atMin) * (fader->maximum() - fader->minimum())));
    for (int i = 0; i < 60; ++i) {
        fader->setValue(std::clamp(v, fader->minimum(), fader->maximum()));
        const double now = settledPitch(n);
        if (std::fabs(now - percent) < tolerance)
            return true;
        v += (now < percent) == (atMax > atMin) ? 1 : -1;
    }
    return false;
}

} // namespace rig::drive
