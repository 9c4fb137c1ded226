#pragma once
// The built-in effects of the sound layer: the single include for users of snd::fx.
//
//   auto fx = snd::fx::create(snd::fx::Type::Biquad, 44100);
//   snd::fx::BiquadParams p = snd::fx::getAs<snd::fx::BiquadParams>(*fx);
//   p.kind = snd::fx::BiquadKind::HighPass;
//   p.centreHz = 250;
//   fx->setParams(p);              // any thread
//   fx->process(block, frames, 2); // render thread

#include "sound/fx/effect.h"
#include "sound/fx/params.h"
