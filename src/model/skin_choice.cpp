// The skin chosen at start-up: the remembered skin, else the resolution-named skin that
// best fits the screen, else the first skin file that loads with its texture.

#include "app/FileUtils.h"
#include "app/app_settings.h"
#include "app/settings_manager.h"
#include "model/skin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtMath>

namespace dj::model {

namespace {

const QString kPrefix = QStringLiteral("KELVRA_mac_");
const QString kGreenPrefix = QStringLiteral("KELVRA_GREEN_mac_");

QFileInfoList listSkinFiles(const QString& folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return {};
    return dir.entryInfoList({QStringLiteral("*.xml")},
                             QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                             QDir::Name | QDir::IgnoreCase);
}

void readCandidate(const QFileInfo& file, const QString& prefix,
                   QMap<QString, screen_resolution>& candidates)
{
    QString name = file.completeBaseName();
    if (!name.contains(prefix))
        return;
    name.remove(prefix);
    const QStringList pieces = name.split(QLatin1Char('X'), Qt::SkipEmptyParts);
    if (pieces.size() != 2)
        return;
    bool okW = false, okH = false;
    const int w = pieces[0].toInt(&okW, 10);
    const int h = pieces[1].toInt(&okH, 10);
    if (!okW || !okH)
        return;
    const QString path = file.absoluteFilePath();
    if (!candidates.contains(path))
        candidates.insert(path, screen_resolution{w, h});
}

} // namespace

double skin::get_distance(screen_resolution r, int w, int h)
{
    const double dx = double(r.width) - w;
    const double dy = double(r.height) - h;
    return qSqrt(dx * dx + dy * dy);
}

QString skin::get_preferred_resolution(const QMap<QString, screen_resolution>& candidates) const
{
    const QSize screen = screen_size();
    QString best;
    double bestDistance = 10000.0;
    QString fallback;
    int fallbackW = 10000, fallbackH = 10000;
    for (auto it = candidates.cbegin(); it != candidates.cend(); ++it) {
        const screen_resolution r = it.value();
        if (r.width <= screen.width() && r.height <= screen.height()) {
            const double d = get_distance(r, screen.width(), screen.height());
            if (d < bestDistance) {
                best = it.key();
                bestDistance = d;
            }
        }
        if (r.width <= fallbackW && r.height <= fallbackH) {
            fallback = it.key();
            fallbackW = r.width;
            fallbackH = r.height;
        }
    }
    return best.isEmpty() ? fallback : best;
}

void skin::adopt_deck_colors()
{
    settings_manager* store = settings_manager::instance();
    const QColor c1 = deck_default_color[0];
    const QColor c2 = deck_default_color[1];
    global_settings.update([&](app_settings_values& v) {
        v.deck_colors[0] = c1;
        v.deck_colors[1] = c2;
    });
    store->set_property(SETTINGS_SKIN, QStringLiteral("deck1-color"), c1.name());
    store->set_property(SETTINGS_SKIN, QStringLiteral("deck2-color"), c2.name());
}

bool skin::load_candidate(const QString& path, bool decoded)
{
    // A file that does not load is among the refused skins already, with its reason.
    if (!load_xml_impl(path, false, nullptr, nullptr, nullptr, false, false))
        return false;
    if (decoded ? texture_usable() : !texture_path.isEmpty())
        return true;
    refused_skins.append(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), texture_problem));
    return false;
}

bool skin::scan_folder(const QString& folder)
{
    for (const QFileInfo& f : listSkinFiles(folder)) {
        const QString path = f.absoluteFilePath();
        // A skin counts only with its own texture, never with one left by an earlier file.
        if (load_candidate(path, true)) {
            adopt_deck_colors();
            remember_skin(path);
            return true;
        }
    }
    return false;
}

QMap<QString, screen_resolution> skin::preferred_candidates() const
{
    const QString prefix = console_present() ? kGreenPrefix : kPrefix;
    QMap<QString, screen_resolution> candidates;
    for (const QString& folder : skin_search_folders())
        for (const QFileInfo& f : listSkinFiles(folder))
            readCandidate(f, prefix, candidates);
    if (candidates.isEmpty())
        for (const QFileInfo& f : listSkinFiles(skin_folder_path()))
            readCandidate(f, prefix, candidates);
    return candidates;
}

bool skin::load_skin_preferred()
{
    QMap<QString, screen_resolution> candidates = preferred_candidates();
    // A chosen file that does not load gives way to the next best one.
    while (!candidates.isEmpty()) {
        const QString chosen = get_preferred_resolution(candidates);
        if (chosen.isEmpty())
            return false;
        if (load_candidate(chosen, true)) {
            adopt_deck_colors();
            remember_skin(chosen);
            return true;
        }
        candidates.remove(chosen);
    }
    return false;
}

void skin::load_skin()
{
    settings_manager* store = settings_manager::instance();
    QString remembered = store->get_property(SETTINGS_SKIN, QStringLiteral("last-skin-xml"));
    const bool console = console_present();
    if (console && !remembered.isEmpty()) {
        remembered.remove(QStringLiteral("BLACK_"));
        remembered.remove(QStringLiteral("GREEN_"));
        remembered.replace(QStringLiteral("KELVRA_"), QStringLiteral("KELVRA_GREEN_"));
    }
    if (!remembered.isEmpty() && QFileInfo(remembered).isFile()) {
        // The remembered skin needs its texture file, not a texture that reads.
        if (load_candidate(remembered, false)) {
            remember_skin(remembered);
            return;
        }
    }
    if (load_skin_preferred())
        return;
    // Every search folder is scanned and the last one that yields a skin wins: the folders
    // are tried from the last, and the first that yields ends the scan. The application's
    // own skin folder only when none of them yields one.
    const QStringList folders = skin_search_folders();
    for (auto it = folders.crbegin(); it != folders.crend(); ++it)
        if (scan_folder(*it))
            return;
    const QString bundle = QDir::cleanPath(skin_folder_path());
    if (!folders.contains(bundle))
        scan_folder(bundle);
}

} // namespace dj::model
