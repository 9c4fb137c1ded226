/*
 * Builds track records from column texts, puts them in the database's map, and reads record lists
 * and models back as plain strings that a test can compare. It also gathers the complaints of Qt's
 * model tester by standing in as the message handler of the whole process. That handler, its list
 * of failures and the count of watches are shared by all ContractWatch objects, so failures() does
 * not tell one watch's model from another's. A watch sees only what happens between its
 * construction and its destruction.
 */
#include "models_support.h"

#include "resources/resources.h"

#include <QAbstractItemModelTester>
#include <QMutex>

using namespace dj::dbase;

namespace mt {

namespace {

// Guards the list and the count below, since Qt calls a message handler on whichever thread logs.
QMutex g_logMutex;
QStringList g_failures;
QtMessageHandler g_previous = nullptr;
int g_watches = 0;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // The tester marks a failed check with this text. The lock ends with the block, so the
    // previous handler runs without it and may log again.
    if (text.contains(QLatin1String("FAIL!"))) {
        QMutexLocker lock(&g_logMutex);
        g_failures << text;
    }
    if (g_previous)
        g_previous(type, context, text);
}

} // namespace

void initResources()
{
    kelvra::initResources();
}

TrackPtr track(const QString& path, std::initializer_list<std::pair<int, QString>> columns)
{
    TrackPtr t(new Track(QFileInfo(path), false, false));
    for (const auto& [c, text] : columns)
        t->columns[c] = text;
    // Comes after the loop so that it works on the texts given here.
    t->SetDates();
    return t;
}

TrackList fixture(const QString& folder)
{
    struct Row {
        const char* title;
        const char* artist;
        const char* bpm;
        const char* key;
        const char* rating;
        const char* length;
        const char* genre;
        const char* lastPlayed;
    };
    // The rows mix ordinary values with awkward ones: titles equal but for case, an empty title,
    // tempo "abc", "120" beside "120.0", a key of "-1" and a date that cannot be read.
    static const Row rows[] = {
        {"Beta", "Anna", "128", "3", "5", "245.9", "House", "Mon Jan 4 10:00:00 2021"},
        {"alpha", "anna", "127.456", "0", "4", "200", "Deep House", "Tue Jan 5 11:00:00 2021"},
        {"Alpha", "Bob", "0", "", "", "3.7", "Techno", ""},
        {"", "Carl", "abc", "12", "3", "3.7", "", "Wed Jan 6 12:00:00 2021"},
        {"gamma", "Dora", "", "23", "0", "", "Rock", "not a date"},
        {"Delta", "Eve", "96", "24", "2", "3725", "Progressive Rock", "Thu Jan 7 13:00:00 2021"},
        {"delta", "Eve", "160", "-1", "1", "61.5", "Pop", "Fri Jan 8 14:00:00 2021"},
        {"Epsilon", "Finn", "95.9", "21", "5", "300", "80s", "Sat Jan 9 15:00:00 2021"},
        {"Zeta", "Gus", "160.1", "5", "4", "301.2", "Blues", "Sun Jan 10 16:00:00 2021"},
        {"eta", "Hal", "64", "7", "3", "99", "Tech-house", "Mon Jan 11 17:00:00 2021"},
        {"Theta", "Ivy", "256", "2", "", "150", "House", "Tue Jan 12 18:00:00 2021"},
        {"iota", "Jon", "128.9", "14", "2", "180.25", "Ambient", ""},
        {"Kappa", "Kim", "129", "15", "1", "420", "Disco", "Wed Jan 13 19:00:00 2021"},
        {"lambda", "Lou", "127.99", "8", "0", "12", "Deep House", "Thu Jan 14 20:00:00 2021"},
        {"Mu", "Max", "120", "9", "5", "88.8", "House", "Fri Jan 15 21:00:00 2021"},
        {"nu", "Ned", "120.0", "10", "4", "77", "Techno", "Sat Jan 16 22:00:00 2021"},
        {"Xi", "O'Neil \"x\"", "140", "11", "3", "66", "Dubstep", "Sun Jan 17 23:00:00 2021"},
        {"omicron", "Pia", "175", "16", "2", "55", "Drum and Bass", "Mon Jan 18 09:00:00 2021"},
        {"Pi", "Quin", "90", "17", "1", "44", "Hip Hop", "Tue Jan 19 08:00:00 2021"},
        {"rho", "Ray", "100", "18", "5", "33", "House", "Wed Jan 20 07:00:00 2021"},
    };
    TrackList out;
    int n = 0;
    for (const Row& r : rows) {
        // The two-digit number keeps paths distinct where titles differ only in case: row 1
        // becomes "01 track alpha.mp3", row 2 "02 track Alpha.mp3". `folder` must hold no place
        // marker such as %2, because the arguments are filled in one after another.
        const QString path = QStringLiteral("%1/%2 track %3.mp3").arg(folder).arg(n, 2, 10, QLatin1Char('0')).arg(r.title);
        out << track(path, {{Title, r.title},
                            {Artist, r.artist},
                            {Bpm, r.bpm},
                            {Key, r.key},
                            {Rating, r.rating},
                            {Length, r.length},
                            {Genre, r.genre},
                            {LastPlayed, r.lastPlayed},
                            {Year, QString::number(1990 + n)},
                            {Tracknumber, QString::number(n % 7)},
                            {Album, QStringLiteral("Album %1").arg(n % 3)},
                            {FileSize, QString::number(1000 + 25 * n)}});
        ++n;
    }
    return out;
}

void insertAll(VPlaylistDatabase* db, const TrackList& tracks)
{
    for (const TrackPtr& t : tracks)
        db->m_allTracksInsert(t->columns[AbsolutePath], t);
}

QStringList column(const TrackList& tracks, int c)
{
    QStringList out;
    // A null record gets a text of its own, to tell it from an empty column.
    for (const TrackPtr& t : tracks)
        out << (t ? t->columns[c] : QStringLiteral("<null>"));
    return out;
}

QStringList shown(const QAbstractItemModel& model, int c, int role)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r) {
        const QVariant v = model.index(r, 0).data(role);
        // Under Qt::UserRole the text comes from the record's own column `c`; under other roles
        // the cell in column `c` is asked for what it shows.
        if (role == Qt::UserRole) {
            const TrackPtr t = v.value<TrackPtr>();
            out << (t ? t->columns[c] : QString());
        } else {
            out << model.index(r, c).data(role).toString();
        }
    }
    return out;
}

ContractWatch::ContractWatch(QAbstractItemModel* model)
{
    {
        QMutexLocker lock(&g_logMutex);
        // Only the first watch installs the handler. A second installation would store collect()
        // as its own predecessor, and it would then call itself without end.
        if (g_watches++ == 0)
            g_previous = qInstallMessageHandler(collect);
        // A new watch also discards what an earlier one still alive has gathered.
        g_failures.clear();
    }
    // Made once the handler is in place and the lock released: the tester checks the model at
    // once, and a failure reported then needs the same mutex in collect().
    m_tester = std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Warning);
}

ContractWatch::~ContractWatch()
{
    // The tester goes first, while its messages are still collected; the last watch then puts the
    // former handler back.
    m_tester.reset();
    QMutexLocker lock(&g_logMutex);
    if (--g_watches == 0)
        qInstallMessageHandler(g_previous);
}

QStringList ContractWatch::failures() const
{
    QMutexLocker lock(&g_logMutex);
    return g_failures;
}

} // namespace mt
