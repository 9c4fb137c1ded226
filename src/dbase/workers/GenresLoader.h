#pragma once
// The genre list of the in-memory library. Minimal stand-in for the library workers'
// genre list provider, to be replaced by the full worker.

#include <QStringList>

namespace dj {
namespace dbase {

class GenresLoader {
public:
    // The distinct non-empty genres of the library, sorted.
    QStringList GetGenres() const;
};

} // namespace dbase
} // namespace dj
