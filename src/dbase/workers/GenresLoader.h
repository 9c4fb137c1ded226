#pragma once
// Which genres the library's tracks carry: the distinct, non-empty genre texts of every
// record in memory (songs, samples and recordings alike), compared exactly. Nothing is
// kept between calls.

#include <QStringList>

namespace dj {
namespace dbase {

class GenresLoader {
public:
    GenresLoader() = default;
    // The genres, sorted; empty while the library has none.
    QStringList GetGenres() const;
};

} // namespace dbase
} // namespace dj
