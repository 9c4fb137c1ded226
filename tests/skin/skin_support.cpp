/*
 * Gives skin tests a disposable place to run and the files and models to run on. SkinEnv points
 * the process at a temporary home, application folder and working directory, then undoes this when
 * it is destroyed, so one should be alive while a test loads skins. The writers build on each
 * other: writeSkin formats XML, hands it to writeFile and draws its picture with writeTexture. For
 * comparisons, saved passes a model's element through canonical, which turns it into a plain
 * string.
 */
#include "skin_support.h"

#include "app/FileUtils.h"
#include "app/app_settings.h"
#include "app/settings_manager.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>

namespace skintest {

namespace {
// Runs at both ends of a SkinEnv, so a hook installed by one test does not carry over into the
// next.
void resetHooks()
{
    dj::model::skin::set_screen_size_provider({});
    dj::model::skin::set_console_probe({});
}
} // namespace

SkinEnv::SkinEnv() : home_(std::make_unique<kt::TempHome>())
{
    // The settings store is a process-wide singleton, so one left from earlier is let go before
    // the folders change under it.
    if (dj::settings_manager::exists())
        dj::settings_manager::instance()->release();
    QDir().mkpath(appDir());
    FileUtils::setAppDirOverride(appDir());
    // The program runs from its own folder: the skin search names start there.
    cwd_ = QDir::currentPath();
    QDir::setCurrent(appDir());
    dj::global_settings.resetToDefaults();
    resetHooks();
}

// home_ is destroyed only after this body, so the working directory and the override leave the
// temporary folder while it still exists.
SkinEnv::~SkinEnv()
{
    if (dj::settings_manager::exists())
        dj::settings_manager::instance()->release();
    FileUtils::setAppDirOverride(QString());
    QDir::setCurrent(cwd_);
    resetHooks();
}

QString SkinEnv::root() const
{
    return home_->path();
}

QString SkinEnv::appDir() const
{
    return home_->path() + QStringLiteral("/app/bin");
}

QString SkinEnv::userDir() const
{
    return dj::get_user_directory();
}

QDomElement element(const QString& xml)
{
    // Documents stay alive for the whole test program, so elements never dangle.
    static QList<QDomDocument> keep;
    QDomDocument doc;
    const bool ok = doc.setContent(xml);
    Q_ASSERT(ok);
    Q_UNUSED(ok);
    // QDomDocument is a shared handle: the copy in the list refers to the same tree, which
    // therefore outlives the local doc.
    keep.append(doc);
    return doc.documentElement();
}

// Only element children are visited, so text and comments do not count in a comparison. For
// example, <a y="2" x="1"><b/></a> becomes <a x="1" y="2"><b></b></a>.
QString canonical(const QDomElement& e)
{
    QStringList attrs;
    const QDomNamedNodeMap map = e.attributes();
    for (int i = 0; i < map.count(); ++i)
        attrs << map.item(i).nodeName() + QStringLiteral("=\"") + map.item(i).nodeValue() + QLatin1Char('"');
    attrs.sort();
    QString out = QLatin1Char('<') + e.tagName();
    for (const QString& a : attrs)
        out += QLatin1Char(' ') + a;
    out += QLatin1Char('>');
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        out += canonical(c);
    return out + QStringLiteral("</") + e.tagName() + QLatin1Char('>');
}

QString saved(const dj::model::control& m)
{
    QDomDocument doc;
    return canonical(m.save(doc));
}

bool writeTexture(const QString& path, QSize size)
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    const QColor colors[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    // At width 32 the squares start at x 0, 8, 16 and 24. At width 16 they wrap to 0, 8, 0, 8, so
    // blue and yellow cover red and green. qMax keeps the modulo from dividing by zero.
    for (int i = 0; i < 4; ++i)
        p.fillRect(i * 8 % qMax(1, size.width()), 0, 8, 8, colors[i]);
    p.end();
    QDir().mkpath(QFileInfo(path).absolutePath());
    return img.save(path, "PNG");
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(data) == data.size();
}

bool writeSkin(const QString& path, const QString& texture, bool writeTextureFile,
               const QString& extraRootAttributes, const QString& body)
{
    // The three-argument arg() substitutes in one pass, so a "%1" inside body stays as it is. The
    // texts go in unescaped and must already be valid XML.
    const QString xml = QStringLiteral(
                            "<skin title=\"t\" texture=\"%1\" width=\"32\" height=\"16\" %2>"
                            "<button action=\"play\"><size width=\"8\" height=\"8\"/><pos x=\"0\" y=\"0\"/></button>%3</skin>")
                            .arg(texture, extraRootAttributes, body);
    if (!writeFile(path, xml.toUtf8()))
        return false;
    if (writeTextureFile && !texture.isEmpty())
        return writeTexture(QFileInfo(path).absolutePath() + QLatin1Char('/') + texture, QSize(32, 24));
    return true;
}

QString installTestSkin(const QString& folder)
{
    QDir().mkpath(folder);
    const QString target = folder + QStringLiteral("/test_skin.xml");
    // QFile::copy refuses to overwrite, so an earlier copy has to go first.
    QFile::remove(target);
    if (!QFile::copy(kt::sourceDir() + QStringLiteral("/tests/skin/data/test_skin.xml"), target))
        return QString();
    // The copy takes over the source's permissions; a read-only source tree would otherwise leave
    // a file that tests cannot modify.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!writeTexture(folder + QStringLiteral("/test_skin.png"), QSize(64, 48)))
        return QString();
    return target;
}

QStringList defaultSkinFiles()
{
    QStringList found;
    const QStringList roots = {kt::binaryDir() + QStringLiteral("/skin"),
                               kt::sourceDir() + QStringLiteral("/src/resources/skins"),
                               kt::sourceDir() + QStringLiteral("/src/resources/skin"),
                               kt::sourceDir() + QStringLiteral("/tools/skingen")};
    for (const QString& r : roots) {
        QDirIterator it(r, {QStringLiteral("KELVRA_*.xml")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
    }
    // Duplicates are found by path text. A root that does not exist simply adds nothing.
    found.removeDuplicates();
    return found;
}

} // namespace skintest
