#include "audio/device/ConsoleDetect.h"

#include "sound/core/sound.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

namespace dj::audio {

namespace {

QMutex g_lock;
QStringList g_patterns; // none known for this build
QString g_root = QStringLiteral("/");
ConsoleDetect::MidiSource g_midi;

bool findInfo(const QString& uid, snd::DeviceInfo& out)
{
    if (uid.isEmpty())
        return false;
    const std::string id = uid.toStdString();
    for (int i = 1; snd::outputDeviceInfo(i, out); ++i)
        if (out.id == id)
            return true;
    for (int i = 0; snd::inputDeviceInfo(i, out); ++i)
        if (out.id == id)
            return true;
    return false;
}

quint32 hexPart(const QStringList& parts, int i)
{
    if (i >= parts.size())
        return 0;
    bool ok = false;
    const quint32 v = parts[i].trimmed().toUInt(&ok, 16);
    return ok ? v : 0;
}

} // namespace

QStringList ConsoleDetect::identityPatterns()
{
    QMutexLocker lock(&g_lock);
    return g_patterns;
}

void ConsoleDetect::setIdentityPatterns(const QStringList& patterns)
{
    QMutexLocker lock(&g_lock);
    g_patterns = patterns;
}

void ConsoleDetect::setSystemRoot(const QString& root)
{
    QMutexLocker lock(&g_lock);
    g_root = root.isEmpty() ? QStringLiteral("/") : root;
}

QString ConsoleDetect::systemRoot()
{
    QMutexLocker lock(&g_lock);
    return g_root;
}

void ConsoleDetect::setMidiSource(MidiSource source)
{
    QMutexLocker lock(&g_lock);
    g_midi = std::move(source);
}

QVector<int> ConsoleDetect::cardsWithUsbId(quint32 vendor, quint32 product)
{
    QVector<int> cards;
    const QDir asound(QDir(systemRoot()).filePath(QStringLiteral("proc/asound")));
    static const QRegularExpression cardName(QStringLiteral("^card(\\d+)$"));
    for (const QString& entry : asound.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QRegularExpressionMatch m = cardName.match(entry);
        if (!m.hasMatch())
            continue;
        QFile file(asound.filePath(entry + QStringLiteral("/usbid")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QStringList parts = QString::fromLatin1(file.readLine(64)).trimmed().split(QLatin1Char(':'));
        if (parts.size() != 2)
            continue;
        bool okV = false, okP = false;
        const quint32 v = parts[0].toUInt(&okV, 16), p = parts[1].toUInt(&okP, 16);
        if (okV && okP && v == vendor && p == product)
            cards.append(m.captured(1).toInt());
    }
    return cards;
}

bool ConsoleDetect::identityMatches(const QString& identity, const QStringList& patterns)
{
    for (const QString& pattern : patterns) {
        if (pattern.size() != identity.size() || pattern.isEmpty())
            continue;
        bool match = true;
        for (int i = 0; i < pattern.size() && match; ++i)
            match = pattern[i] == QLatin1Char('?') || pattern[i] == identity[i];
        if (match)
            return true;
    }
    return false;
}

bool ConsoleDetect::isConsolePresent(const QString& usbIds)
{
    const QStringList entries = usbIds.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (entries.isEmpty())
        return false;
    const QStringList patterns = identityPatterns();
    if (patterns.isEmpty())
        return false;
    MidiSource source;
    {
        QMutexLocker lock(&g_lock);
        source = g_midi;
    }
    const QVector<MidiIdentity> midi = source ? source() : QVector<MidiIdentity>();
    for (const QString& entry : entries) {
        // A piece that is missing or does not read as hexadecimal looks for 0.
        const QStringList parts = entry.split(QLatin1Char(':'));
        const quint32 vendor = hexPart(parts, 0), product = hexPart(parts, 1);
        if (cardsWithUsbId(vendor, product).isEmpty())
            continue;
        // Any MIDI device answering as one of the maker's controllers confirms it.
        for (const MidiIdentity& m : midi)
            if (identityMatches(m.identity, patterns))
                return true;
    }
    return false;
}

QString GetModelUIDfromDeviceUID(const QString& deviceUid)
{
    snd::DeviceInfo info;
    if (!findInfo(deviceUid, info) || info.model.empty())
        return QString();
    return QString::fromStdString(info.model);
}

bool are_devices_related(const QString& uid1, const QString& uid2)
{
    snd::DeviceInfo a, b;
    if (!findInfo(uid1, a) || !findInfo(uid2, b))
        return false;
    if (uid1 == uid2)
        return true;
    return a.card >= 0 && a.card == b.card;
}

} // namespace dj::audio
