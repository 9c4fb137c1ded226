#pragma once
// Direct pixel writes into 32-bit premultiplied images for the waveform widgets, which
// build their pictures column by column: colours are given as plain (not premultiplied)
// ARGB values and stored premultiplied; everything outside the image is skipped.

#include <QImage>
#include <QtGlobal>

#include <algorithm>

namespace dj::view::waveform_pixels {

// Pixels y0 to y1 (inclusive, in either order) of column x.
inline void vline(QImage& image, int x, int y0, int y1, unsigned int argb)
{
    if (x < 0 || x >= image.width())
        return;
    if (y0 > y1)
        std::swap(y0, y1);
    y0 = std::max(y0, 0);
    y1 = std::min(y1, image.height() - 1);
    const QRgb px = qPremultiply(argb);
    const qsizetype stride = image.bytesPerLine() / 4;
    QRgb* p = reinterpret_cast<QRgb*>(image.bits()) + qsizetype(y0) * stride + x;
    for (int y = y0; y <= y1; ++y, p += stride)
        *p = px;
}

inline void point(QImage& image, int x, int y, unsigned int premultipliedArgb)
{
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return;
    reinterpret_cast<QRgb*>(image.scanLine(y))[x] = premultipliedArgb;
}

// Each byte of prev moved halfway towards the same byte of next.
inline unsigned int mixHalfway(unsigned int prev, unsigned int next)
{
    unsigned int out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = int((prev >> shift) & 0xFFu), b = int((next >> shift) & 0xFFu);
        const int m = std::min(255, int(a + (b - a) * 0.5));
        out |= unsigned(m) << shift;
    }
    return out;
}

// The played part's colour: red less 110, green less 30, blue less 20, none below 0.
inline unsigned int darkened(unsigned int argb)
{
    const int r = std::max(0, qRed(argb) - 110), g = std::max(0, qGreen(argb) - 30), b = std::max(0, qBlue(argb) - 20);
    return qRgba(r, g, b, qAlpha(argb));
}

// An opaque colour at opacity 0 to 1, premultiplied.
inline unsigned int withOpacity(unsigned int argb, float opacity)
{
    const int a = std::clamp(int(opacity * 255.0f), 0, 255);
    return qPremultiply(qRgba(qRed(argb), qGreen(argb), qBlue(argb), a));
}

} // namespace dj::view::waveform_pixels
