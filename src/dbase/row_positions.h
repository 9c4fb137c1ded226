#pragma once
// Row numbers a view hands to a table model for removal: the positions inside the table,
// each once and in ascending order; and the random orders of the tables' shuffles.

#include <QDateTime>
#include <QList>
#include <QRandomGenerator>
#include <QVector>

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

// The pseudo-random sequence of the calling thread (the GUI thread's for the tables):
// values 0 to 2147483647, seeded from the clock on first use, reseeded by whoever asks.
class ThreadSequence {
public:
    void seed(quint32 value) { m_generator.seed(value); }
    quint32 next31() { return m_generator.generate() & 0x7FFFFFFFu; }

private:
    QRandomGenerator m_generator{quint32(QDateTime::currentMSecsSinceEpoch())};
};

inline ThreadSequence& guiSequence()
{
    thread_local ThreadSequence sequence;
    return sequence;
}

// The order in which entries 0 to n - 1 leave a pool when each time the entry at position
// draw(k) of the k entries left is taken out (the pool keeping its order): the result's
// entry i is the original position of the i-th entry taken. Counts the entries left with
// a Fenwick tree, so a long list costs n log n, not n squared.
template <typename Draw>
QVector<int> drawnOrder(int n, Draw draw)
{
    QVector<int> tree(n + 1, 0);
    for (int i = 1; i <= n; ++i) {
        tree[i] += 1;
        const int parent = i + (i & -i);
        if (parent <= n)
            tree[parent] += tree[i];
    }
    int top = 1;
    while (top * 2 <= n)
        top *= 2;
    QVector<int> order;
    order.reserve(n);
    for (int left = n; left > 0; --left) {
        const int p = qBound(0, int(draw(left)), left - 1);
        // The (p + 1)-th entry still in the pool.
        int at = 0;
        int want = p + 1;
        for (int step = top; step > 0; step /= 2)
            if (at + step <= n && tree[at + step] < want) {
                at += step;
                want -= tree[at];
            }
        order.append(at); // position at + 1 of the tree, entry `at` of the list
        for (int i = at + 1; i <= n; i += i & -i)
            tree[i] -= 1;
    }
    return order;
}

} // namespace dbase
} // namespace dj
