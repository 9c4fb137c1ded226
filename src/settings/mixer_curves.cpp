/*
 * Supplies the crossfader curves in editor coordinates, turns them into text attributes and back,
 * and scales them down for the engine.
 */
#include "settings/mixer_curves.h"

#include <QStringList>

namespace dj::mixer_curves {

void preset(int type, QPolygonF& deckA, QPolygonF& deckB)
{
    // Deck A stays at full level up to x = 171 and falls to silence at 200; deck B climbs from
    // silence to full level by x = 28. Hamster uses the same two curves with the decks swapped.
    const QPolygonF scratchA{{0, 0}, {100, 0}, {171, 0}, {200, 200}};
    const QPolygonF scratchB{{0, 200}, {28, 0}, {100, 0}, {200, 0}};
    switch (type) {
    case Mix:
        deckA = QPolygonF{{0, 0}, {120, 0}, {166, 200}, {200, 200}};
        deckB = QPolygonF{{0, 200}, {33, 200}, {80, 0}, {200, 0}};
        break;
    case Scratch:
        deckA = scratchA;
        deckB = scratchB;
        break;
    case Hamster:
        deckA = scratchB;
        deckB = scratchA;
        break;
    default:
        deckA = QPolygonF{{0, 0}, {100, 0}, {186, 0}, {200, 200}};
        deckB = QPolygonF{{0, 200}, {13, 0}, {100, 0}, {200, 0}};
        break;
    }
}

bool editable(int type)
{
    return type != Mix && type != Scratch && type != Hamster;
}

QMap<QString, QString> toAttributes(const QPolygonF& curve, const QString& prefix)
{
    QMap<QString, QString> map;
    for (int i = 0; i < curve.size(); ++i)
        map.insert(prefix + QString::number(i),
                   QString::number(curve.at(i).x(), 'g', 6) + QLatin1Char(',') + QString::number(curve.at(i).y(), 'g', 6));
    return map;
}

int fromAttributes(const QMap<QString, QString>& attributes, const QString& prefix, QPolygonF& curve)
{
    int appended = 0;
    // The bound counts the whole map, which may hold both decks. With L0, L1, R0 and R1 the index
    // runs from 0 to 3; L2 and L3 are absent, split into a single part and are skipped.
    for (int i = 0; i < attributes.size(); ++i) {
        const QStringList parts = attributes.value(prefix + QString::number(i)).split(QLatin1Char(','));
        if (parts.size() < 2)
            continue;
        bool okX = false, okY = false;
        const int x = parts.at(0).toInt(&okX, 10);
        const int y = parts.at(1).toInt(&okY, 10);
        if (!okX || !okY)
            continue;
        curve << QPointF(x, y);
        ++appended;
    }
    return appended;
}

QList<QPointF> halved(const QPolygonF& curve)
{
    QList<QPointF> out;
    out.reserve(curve.size());
    // Point (171, 0) becomes (85.5, 0); the halves stay fractional.
    for (const QPointF& p : curve)
        out << QPointF(p.x() / 2, p.y() / 2);
    return out;
}

} // namespace dj::mixer_curves
