/*
 * Turns the numbers of a skin into a refusal sentence, or an empty string when they fit. Element
 * checks run from the cheapest to the cumulative: element count, each picture size, each frame
 * strip, then the totals for the skin so far. Those totals live in the caller's budget, so one
 * budget has to accompany all elements of one skin and start fresh for the next.
 */
#include "model/skin_bounds.h"

#include "model/control.h"
#include "model/panel.h"
#include "model/rhythm.h"
#include "model/slider.h"
#include "model/slider2d.h"
#include "model/songpos.h"
#include "model/tables.h"
#include "model/visual.h"

#include <QSize>

#include <algorithm>
#include <vector>

namespace dj::model::bounds {

namespace {

// Compared with a slider's orientation; the two below are compared with a visual's type. Only
// these cases add frame strips.
constexpr int kRoundSlider = 3;
constexpr int kCustomVisual = 4;
constexpr int kLengthVisual = 5;

// A zero or negative side gives 0, so such a size never lowers a total. The product is formed in
// 64 bits.
qint64 area(QSize s)
{
    return s.width() > 0 && s.height() > 0 ? qint64(s.width()) * s.height() : 0;
}

// Why a picture size is too large; empty when it fits.
QString sizeError(QSize s)
{
    // Both tests matter: 8192 x 4096 just fits, while 8192 x 8192 passes the side test and fails
    // on area.
    if (s.width() > kMaxSide || s.height() > kMaxSide || area(s) > kMaxArea)
        return QStringLiteral("is %1 x %2 pixels; it may be at most %3 pixels a side and %4 pixels in all")
            .arg(s.width())
            .arg(s.height())
            .arg(kMaxSide)
            .arg(kMaxArea);
    return QString();
}

struct Strip {
    const char* name; // the attribute that counts the frames
    int count;
    QSize frame;
};

QString stripError(const Strip& strip)
{
    if (strip.count > kMaxFrames)
        return QStringLiteral("has %1 frames in \"%2\"; a strip may have at most %3")
            .arg(strip.count)
            .arg(QLatin1String(strip.name))
            .arg(kMaxFrames);
    // A negative count weighs nothing. With frames of 200 x 200 pixels, 1677 fit and 1678 are
    // refused.
    if (qint64(std::max(strip.count, 0)) * area(strip.frame) > kTexturePixels)
        return QStringLiteral("has %1 frames of %2 x %3 pixels in \"%4\", more than a texture of %5 pixels holds")
            .arg(strip.count)
            .arg(strip.frame.width())
            .arg(strip.frame.height())
            .arg(QLatin1String(strip.name))
            .arg(kTexturePixels);
    return QString();
}

} // namespace

QString window_size_error(int width, int height)
{
    // Needs its own test, since sizeError only looks for sizes that are too large. Zero is
    // accepted.
    if (width < 0 || height < 0)
        return QStringLiteral("the skin's size %1 x %2 is negative").arg(width).arg(height);
    const QString e = sizeError(QSize(width, height));
    return e.isEmpty() ? e : QStringLiteral("the skin ") + e;
}

QString element_error(int kind, const control* model, int line, budget& sum)
{
    // Ends in a space because the reasons appended to it start with a verb.
    const QString where = QStringLiteral("the %1 element at line %2 ").arg(element_tag(kind)).arg(line);
    // Counted before the model test, so elements without a model use up the limit too.
    if (++sum.elements > kMaxElements)
        return QStringLiteral("the skin holds more than the %1 elements a skin may have").arg(kMaxElements);
    if (!model)
        return QString();

    // The model's own size must stay first: the pixel sum below skips index 0 for an undrawn
    // container.
    std::vector<QSize> sizes{model->size};
    std::vector<Strip> strips;
    if (const auto* s = dynamic_cast<const slider*>(model)) {
        sizes.push_back(s->thumb_size);
        if (s->orientation == kRoundSlider) {
            strips.push_back({"nb-normal", s->nb_normal, s->size});
            strips.push_back({"nb-hover", s->nb_hover, s->size});
        }
    } else if (const auto* v = dynamic_cast<const visual*>(model)) {
        if (v->type == kCustomVisual)
            strips.push_back({"nb", v->nb, v->size});
        if (v->type == kLengthVisual) {
            sizes.push_back(v->length_size);
            strips.push_back({"nb-length", v->nb_length, v->length_size});
            strips.push_back({"nb-loop", v->nb_loop, v->length_size});
        }
    } else if (const auto* r = dynamic_cast<const rhythm*>(model)) {
        for (int d = 0; d < 2; ++d)
            sizes.insert(sizes.end(), {r->cbg[d].cbg_size, r->cbg[d].cbg_deck_mask_size, r->cue_size[d]});
        sizes.push_back(r->pos_indicator_size);
    } else if (const auto* p = dynamic_cast<const songpos*>(model)) {
        sizes.insert(sizes.end(), {p->cue_size, p->pos_indicator_size});
    } else if (const auto* pad = dynamic_cast<const slider2d*>(model)) {
        sizes.push_back(pad->thumb_size);
    }

    // Sizes go before strips, which keeps every frame area small enough for the 64-bit products
    // that follow.
    for (const QSize& s : sizes) {
        const QString e = sizeError(s);
        if (!e.isEmpty())
            return where + e;
    }
    qint64 frames = 0;
    qint64 pixels = 0;
    for (const Strip& strip : strips) {
        const QString e = stripError(strip);
        if (!e.isEmpty())
            return where + e;
        frames += std::max(strip.count, 0);
        pixels += qint64(std::max(strip.count, 0)) * area(strip.frame);
    }
    // A container holds no picture of its own unless it draws one.
    const auto* box = dynamic_cast<const panel*>(model);
    const bool drawn = kind != ELEMENT_group && kind != ELEMENT_skin
        && (!box || box->normal.x() >= 0 || box->hidden_graphic.x() >= 0);
    // Strip pixels come on top of the plain size: a 100 x 100 round slider with 10 normal and 10
    // hover frames adds 200000 + 10000, plus its thumb.
    for (size_t i = drawn ? 0 : 1; i < sizes.size(); ++i)
        pixels += area(sizes[i]);
    // Added before the tests, so once a total is exceeded it stays exceeded for later elements.
    sum.frames += frames;
    sum.pixels += pixels;
    if (sum.frames > kMaxSkinFrames)
        return where + QStringLiteral("takes the skin past the %1 frames a skin may have").arg(kMaxSkinFrames);
    if (sum.pixels > kMaxPixels)
        return where + QStringLiteral("takes the skin's pictures past the %1 pixels of a texture").arg(kMaxPixels);
    return QString();
}

} // namespace dj::model::bounds
