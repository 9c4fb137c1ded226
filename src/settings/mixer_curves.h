#pragma once
// The crossfader curves of the mixer settings: the presets of the four crossfader types
// and the stored form of a curve. Curves here are in the editor's coordinates: 0..200 on
// both axes, y = 0 (top) full level and y = 200 silence.

#include <QMap>
#include <QPolygonF>
#include <QString>

namespace dj::mixer_curves {

enum CrossfaderType { Mix = 0, Scratch = 1, Custom = 2, Hamster = 3 };

// The preset curves of a type (any value other than 0, 1 and 3 is Custom).
void preset(int type, QPolygonF& deckA, QPolygonF& deckB);
// Whether the user may shape the curves of a type.
bool editable(int type);

// A curve as attributes: prefix ("L" for deck A, "R" for deck B) followed by the point's
// index, valued "x,y" (general notation, at most six significant digits).
QMap<QString, QString> toAttributes(const QPolygonF& curve, const QString& prefix);
// Appends to curve every point of the map's attributes prefix0 .. prefix(n-1), n being the
// number of attributes; a point whose text does not give two decimal integers is skipped
// (the editor holds a point outside its square at the nearest edge).
// Returns the number of points appended.
int fromAttributes(const QMap<QString, QString>& attributes, const QString& prefix, QPolygonF& curve);

// The value the engine receives: the editor's curve halved, 0..100 on both axes.
QList<QPointF> halved(const QPolygonF& curve);

} // namespace dj::mixer_curves
