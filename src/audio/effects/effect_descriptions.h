#pragma once
// The effect descriptions the program carries under ":/config/": the decks' EQ bands
// ("eq.xml"), their low- and high-pass filters ("filter.xml"), their post-filtering
// ("post-filtering.xml"), the outputs' master limiter ("master-limiter.xml") and the
// custom effects ("fx.xml").

#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <QStringList>

namespace dj::audio {

class CAudioEffectZPEffect;

// Makes sure the embedded descriptions are registered (safe to call repeatedly).
void initEffectDescriptions();

// Reads ":/config/<file>" under the limits of an effect description and parses it; false
// when it cannot be read or is refused.
bool loadEffectDescription(const QString& file, QDomDocument& doc);
// The same as the decks and the outputs read their fixed descriptions: the text up to its
// first zero byte; a file that cannot be opened gives false silently, one that does not
// parse logs `parseFailure` with the parser's message (in double quotes), line and column.
bool readEffectDescription(const QString& file, QDomDocument& doc, const char* parseFailure);
// The parsing part of it, on the bytes of a description.
bool parseEffectDescription(QByteArray data, QDomDocument& doc, const char* parseFailure);

// The child element of `parent` whose attribute "name" equals `name`; null when none.
QDomElement findNamedChild(const QDomElement& parent, const QString& name);

// The `eq` element of an EQ description whose name equals `typeName` ignoring case,
// else the first `eq` element.
QDomElement findEqElement(const QDomDocument& eqDoc, const QString& typeName);

// The names of the deck EQ types 0..3.
QStringList eqTypeNames();

// Builds an effect at `priority` from the child named `effectName` of the root of
// ":/config/<file>" (read by readEffectDescription) and loads it (panes off). Null when the
// file or the effect is missing; the caller attaches the effect and owns it.
CAudioEffectZPEffect* createBuiltinEffect(const QString& file, const QString& effectName, int priority,
                                          const char* parseFailure);

} // namespace dj::audio
