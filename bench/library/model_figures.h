#pragma once
// The track table models on the benchmark's library of 100,000 tracks.

class QString;
namespace dj {
namespace dbase {
class VPlaylistDatabase;
}
} // namespace dj

// Prints model_search_ms, model_take_ms, model_sort_stall_ms, model_sort_ms,
// remove_1000_ms, playlist_open_ms and playlist_table_sort_ms. `scratch` is a folder for
// the playlist benchmark's files.
void modelFigures(dj::dbase::VPlaylistDatabase* db, const QString& scratch);
