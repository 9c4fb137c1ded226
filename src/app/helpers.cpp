/*
 * Gathers small helpers for object lookup, file names, paths, identifiers, platform tests and the
 * program's current alert. The alert is a single record that setAlert() overwrites and getAlert()
 * copies, both under one mutex, so they may run on different threads.
 */
#include "app/helpers.h"
#include "app/bus/UIDJError.h"

#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QScreen>

namespace dj {

QObject* findAncestor(QObject* object, const QString& name)
{
    for (QObject* o = object; o; o = o->parent()) {
        if (o->objectName() == name)
            return o;
    }
    return nullptr;
}

QValidator::State QFNameValidator::validate(QString& input, int& position) const
{
    // Walks backwards so that a removal shifts only characters already checked.
    for (qsizetype i = input.size() - 1; i >= 0; --i) {
        const QChar c = input.at(i);
        const ushort u = c.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')
            || (u >= '0' && u <= '9') || u == '.' || u == '_' || u == '-';
        if (!keep)
            input.remove(i, 1);
    }
    if (position > input.size())
        position = int(input.size());
    return Acceptable;
}

QString toUniversalSeparators(const QString& path)
{
    QString s = path;
    s.replace(QLatin1String("//"), QLatin1String("/"));
    return s;
}

QString foreignToUniversalSeparators(const QString& path)
{
    QString s = path;
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return toUniversalSeparators(s);
}

QString generateUID4String()
{
    // The identifier names this installation to online services, so it must not be
    // guessable: the digits come from the operating system's random source.
    QRandomGenerator* rng = QRandomGenerator::system();
    QString digits;
    digits.reserve(37);
    for (int i = 0; i < 16; ++i)
        digits += QStringLiteral("%1").arg(rng->generate() & 0xffu, 2, 16, QLatin1Char('0'));
    digits[12] = QLatin1Char('4');
    digits[16] = QLatin1Char('8');
    // Inserted from the back, so that each position still counts digits alone; from the front,
    // every dash would shift the later places.
    for (int pos : {24, 20, 16, 12, 8})
        digits.insert(pos, QLatin1Char('-'));
    return digits;
}

double getDpiYRatio()
{
    // Without a QGuiApplication, as in a console program, the cast gives null and no screen is
    // asked for.
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
        ? QGuiApplication::primaryScreen()
        : nullptr;
    if (!screen)
        return 1.0;
    const double dpi = screen->logicalDotsPerInchY();
    // At 96 dpi the result is 0.75.
    return dpi > 0 ? 72.0 / dpi : 1.0;
}

bool isMac()
{
#if defined(Q_OS_MACOS)
    return true;
#else
    return false;
#endif
}

bool isWinXp()
{
    return false;
}

bool dialogsAnswerThemselves()
{
    // An unset or non-numeric value reads as 0, so "yes" does not switch this on.
    return qEnvironmentVariableIntValue("KELVRA_AUTO_ANSWER_DIALOGS") != 0;
}

namespace {

QMutex& alertLock()
{
    static QMutex lock;
    return lock;
}

UIDJError& alertRecord()
{
    static UIDJError alert;
    return alert;
}

} // namespace

void setAlert(DJErrorEnum code, int priority, const QString& text)
{
    // The three fields change under one lock, so a reader never gets the code of one alert with
    // the text of another. The latest call wins whatever its priority.
    QMutexLocker locker(&alertLock());
    UIDJError& a = alertRecord();
    a.code = code;
    a.priority = priority;
    a.text = text;
}

UIDJError getAlert()
{
    QMutexLocker locker(&alertLock());
    return alertRecord();
}

} // namespace dj
