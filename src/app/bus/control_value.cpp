/*
 * Converts control values to text and back. Writing picks a form by kind and then appends the
 * temporary marker; reading strips that marker first and then tries keyword, signed step, plain
 * number and range in turn, with string as the fallback. The recognised flag links these stages:
 * the first that fits sets it, and whatever is still unset at the end becomes a string. Numbers
 * are written with limited precision, so a round trip can round them.
 */
#include "app/bus/control_value.h"

#include <QStringList>

#include <cmath>

namespace dj {

namespace {

QString numberText(double n, int digits)
{
    // %g: the shorter of fixed and exponent notation, C locale.
    return QString::number(n, 'g', digits);
}

// A decimal floating-point reading; infinities and NaN count as invalid so that no
// non-finite number reaches a parameter.
double readDouble(const QString& text, bool* ok)
{
    bool valid = false;
    const double d = text.toDouble(&valid);
    if (!valid || !std::isfinite(d)) {
        *ok = false;
        return 0;
    }
    *ok = true;
    return d;
}

float readFloat(const QString& text, bool* ok)
{
    bool valid = false;
    const float f = text.toFloat(&valid);
    // The finite test is needed because Qt also parses "inf" and "nan" successfully.
    if (!valid || !std::isfinite(f)) {
        *ok = false;
        return 0;
    }
    *ok = true;
    return f;
}

} // namespace

QString get_string_value_by_value(const control_value& value)
{
    QString s;
    switch (value.kind) {
    case VALUE_reset:
    case VALUE_auto:
    case VALUE_cut:
    case VALUE_boost:
        s = QLatin1String(UIValues[size_t(value.kind)].token);
        break;
    case VALUE_increment:
        // The sign carries the direction and the number the size of the step: an increment of 2.5
        // becomes "+2.5".
        s = QLatin1Char('+') + numberText(value.number, 6);
        break;
    case VALUE_decrement:
        s = QLatin1Char('-') + numberText(value.number, 6);
        break;
    case VALUE_set:
        s = numberText(value.number, 6);
        break;
    // Leaves the base text empty. With the flag set the result is " temporary", which reads back
    // as a temporary set to 0.
    case VALUE_temporary:
        break;
    case VALUE_string:
        s = value.text;
        break;
    case VALUE_range:
        s = QStringLiteral("range:") + numberText(value.range_low, 3) + QLatin1Char('-')
            + numberText(value.range_high, 3);
        break;
    default:
        break;
    }
    if (value.temporary)
        s += QStringLiteral(" temporary");
    return s;
}

control_value get_value_by_string_value(const QString& input)
{
    control_value v;
    QString text = input;

    // 1. The temporary marker: the first of the four forms present is removed everywhere.
    static const char* const markers[] = {"_temporary", "temporary_", "temporary ", " temporary"};
    bool marked = false;
    // Each form includes its separator, so "temporary_+5" leaves "+5" and the sign test below
    // still sees the sign first.
    for (const char* m : markers) {
        const QLatin1String marker(m);
        if (text.contains(marker)) {
            v.temporary = true;
            text.remove(marker);
            marked = true;
            break;
        }
    }
    // The bare word has no separator and so matches none of the forms above.
    if (!marked && text == QLatin1String("temporary")) {
        v.temporary = true;
        text.clear();
    }

    // 2. Nothing left: a set to 0.
    if (text.isEmpty()) {
        v.kind = VALUE_set;
        v.number = 0;
        v.recognised = true;
    } else {
        // 3. Keywords, optionally followed by ":" and an integer.
        const QStringList parts = text.split(QLatin1Char(':'));
        bool keyword = false;
        for (int k = VALUE_reset; k <= VALUE_boost; ++k) {
            if (parts.first() == QLatin1String(UIValues[size_t(k)].token)) {
                v.kind = UIValueEnum(k);
                v.recognised = true;
                if (parts.size() > 1) {
                    bool ok = false;
                    const int n = parts.at(1).toInt(&ok, 10);
                    // Only a whole number counts: after a keyword, ":3" gives 3, while ":2.5" or
                    // ":x" gives 0 and the keyword still stands.
                    v.number = ok ? n : 0;
                }
                keyword = true;
                break;
            }
        }

        if (!keyword) {
            // 4. A sign makes a step; otherwise a plain number is a set.
            bool ok = false;
            if (text.startsWith(QLatin1Char('+'))) {
                v.kind = VALUE_increment;
                text.remove(QLatin1Char('+'));
                v.number = readDouble(text, &ok);
                if (ok)
                    v.recognised = true;
            } else if (text.startsWith(QLatin1Char('-'))) {
                // The kind is provisional until the number parses. "-0.5" yields a decrement with
                // number 0.5, so a leading minus never produces a negative set.
                v.kind = VALUE_decrement;
                text.remove(QLatin1Char('-'));
                v.number = readDouble(text, &ok);
                if (ok)
                    v.recognised = true;
            } else {
                v.number = readDouble(text, &ok);
                if (ok) {
                    v.kind = VALUE_set;
                    v.recognised = true;
                }
            }

            // 5. A range of two numbers.
            if (text.startsWith(QLatin1String("range:"))) {
                text.remove(QLatin1String("range:"));
                const QStringList bounds = text.split(QLatin1Char('-'));
                // "range:0.2-0.8" splits into 0.2 and 0.8. A bound with a minus of its own gives
                // more than two pieces, and the input ends up as a string.
                if (bounds.size() == 2) {
                    bool okLow = false;
                    bool okHigh = false;
                    v.range_low = readFloat(bounds.at(0), &okLow);
                    v.range_high = readFloat(bounds.at(1), &okHigh);
                    if (okLow && okHigh) {
                        v.kind = VALUE_range;
                        v.recognised = true;
                    }
                }
            }
        }
    }

    // 6. Whatever fits no kind is a string.
    if (!v.recognised) {
        v.kind = VALUE_string;
        v.recognised = true;
    }
    // Stores what is left after stripping, not the input: "+5 temporary" leaves "5", while a
    // keyword keeps its ":" part.
    v.text = text;
    return v;
}

} // namespace dj
