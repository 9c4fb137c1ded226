#pragma once
// Fixtures of the model tests: a temporary library holding twenty tracks of varied texts,
// numbers and dates, and a watch on Qt's model tester.

#include "library_support.h"

#include "dbase/VPlaylistDatabase.h"

#include <QAbstractItemModel>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <utility>

class QAbstractItemModelTester;

namespace mt {

// Starts the embedded pictures once (the library loads its images from them).
void initResources();

// A record for a path with the given columns set (the others keep their defaults).
dj::dbase::TrackPtr track(const QString& path, std::initializer_list<std::pair<int, QString>> columns);

// Twenty records under `folder` (files not created): titles with case variants and an
// empty one, BPMs, keys (one outside 0 to 23), ratings, lengths, dates, genres, artists.
dj::dbase::TrackList fixture(const QString& folder);

// Stores the records in the library's map.
void insertAll(dj::dbase::VPlaylistDatabase* db, const dj::dbase::TrackList& tracks);

// The texts of one column of a list, in list order.
QStringList column(const dj::dbase::TrackList& tracks, int column);
// The texts of one column of the rows a model shows.
QStringList shown(const QAbstractItemModel& model, int column, int role = Qt::UserRole);

// Watches a model with QAbstractItemModelTester and collects what it finds wrong.
class ContractWatch {
public:
    explicit ContractWatch(QAbstractItemModel* model);
    ~ContractWatch();
    QStringList failures() const;

private:
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

} // namespace mt
