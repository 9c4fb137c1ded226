#pragma once
// Row numbers a view hands to a table model for removal: the positions inside the table,
// each once and in ascending order, and the blocks of adjacent rows they form.

#include <QList>
#include <QPair>

#include <algorithm>

namespace dj {
namespace dbase {

inline QList<int> distinctRows(const QList<int>& rows, qsizetype size)
{
    QList<int> out;
    out.reserve(rows.size());
    for (int r : rows)
        if (r >= 0 && r < size)
            out.append(r);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// (first, last) of each run of adjacent positions; positions ascending and distinct.
inline QList<QPair<int, int>> rowBlocks(const QList<int>& positions)
{
    QList<QPair<int, int>> blocks;
    for (int p : positions) {
        if (!blocks.isEmpty() && blocks.last().second + 1 == p)
            blocks.last().second = p;
        else
            blocks.append({p, p});
    }
    return blocks;
}

// Removal of more blocks than this resets the table instead of announcing each block.
inline constexpr int kMaxAnnouncedBlocks = 32;

} // namespace dbase
} // namespace dj
