#pragma once
// What a skin may hold. A skin comes from other people, and every number in it sizes
// pictures, frame lists or widgets of the window: a skin past one of these bounds is
// refused with the reason while it is read, before any window is built from it.
//
// The bounds follow from the texture, where every picture of a skin is cut from: a texture
// holds at most kTexturePixels (8192 x 8192) pixels, 16384 at most a side.
//  - The window (the skin's width and height) and each element are at most kMaxSide
//    pixels a side and kMaxArea pixels in all: half a texture, room for an 8K screen.
//  - A strip of frames (a knob's frames, an indicator's frames) holds at most kMaxFrames
//    frames, and its frames together at most a whole texture.
//  - All elements together, each counted as its area times its frames, come to at most
//    kMaxPixels: one texture's worth of pictures (the default skin needs about 1/60 of it).
//  - At most kMaxElements elements, kMaxSkinFrames frames in all, nested at most
//    kMaxElementDepth levels (the skin element counting 1), so that what is read can be
//    written again: the models add two levels of their own below an element.

#include "app/xml_reader.h"

#include <QString>

namespace dj::model {

class control;

namespace bounds {

inline constexpr qint64 kTexturePixels = qint64(8192) * 8192;
inline constexpr int kMaxSide = 8192;
inline constexpr qint64 kMaxArea = qint64(8192) * 4096;
inline constexpr int kMaxFrames = 4096;
inline constexpr qint64 kMaxSkinFrames = 65536;
inline constexpr qint64 kMaxPixels = kTexturePixels;
inline constexpr int kMaxElements = 10000;
inline constexpr int kMaxElementDepth = xml::kMaxDepth - 2;

// What the elements read so far add up to.
struct budget {
    int elements = 0;
    qint64 pixels = 0;
    qint64 frames = 0;
};

// Why a window of width x height is refused; empty when it is within the bounds.
QString window_size_error(int width, int height);
// Why an element (its kind, its model and the line of its tag) is refused; empty when it
// and the skin so far stay within the bounds. Adds the element to the budget.
QString element_error(int kind, const control* model, int line, budget& sum);

} // namespace bounds
} // namespace dj::model
