/*
 * Formats trace text and drops it, times scopes, and writes sound-layer errors to Qt's debug
 * stream. The TRACE forms end in traceDropped, which creates the logger and measures the text;
 * channel flags are stored and can be queried, but do not alter what TRACE does. Block reads the
 * wall clock at both ends of a scope and sends its BEGIN and END__ lines through TRACE, indented
 * by text kept on a child of the application object. The static file settings share one lock and
 * the channel flags another.
 */
#include "app/trace.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QIODevice>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

Logger* Logger::m_LoggerInstance = nullptr;
QString Logger::m_file;
int Logger::m_append = int(QIODevice::WriteOnly | QIODevice::Text);
bool Logger::m_savetofile = false;

namespace {

std::once_flag g_loggerOnce;

// The static members are guarded by this lock (the instance lock does not exist
// before the instance).
QMutex& staticLock()
{
    // Constructed at the first call, which C++ makes thread-safe, so no start-up order has to be
    // arranged for the lock.
    static QMutex lock;
    return lock;
}

int formatDropped(const char* format, va_list args)
{
    // The extra byte holds the terminating zero, leaving room for TRACE_BUFFER_SIZE characters.
    char buffer[TRACE_BUFFER_SIZE + 1];
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (n < 0)
        return 0;
    // vsnprintf returns the length the uncut text would have had: for 10000 characters the buffer
    // holds 8191, and 8191 is returned.
    return n > TRACE_BUFFER_SIZE ? TRACE_BUFFER_SIZE : n;
}

} // namespace

Logger::Logger()
{
    // Every channel starts open, but only channel 0 starts with its file flag set.
    for (int i = 0; i < 6; ++i) {
        m_open[i] = true;
        m_toFile[i] = (i == 0);
    }
}

Logger* Logger::getInstance()
{
    // Concurrent first callers wait for the one construction, so they all get the same pointer.
    std::call_once(g_loggerOnce, [] { m_LoggerInstance = new Logger; });
    return m_LoggerInstance;
}

void Logger::setLogFile(QString& file, bool saveToFile, bool append)
{
    QMutexLocker locker(&staticLock());
    m_file = file;
    // The flag is only ever added: a later call with append false leaves it set.
    if (append)
        m_append |= int(QIODevice::Append);
    m_savetofile = saveToFile;
}

void Logger::_OpenChannel(LogChannels channel, bool toFile)
{
    // An enum can carry a cast integer outside 0 to 5, which would index past the six-element
    // arrays; such a channel is ignored.
    if (channel < 0 || channel > 5)
        return;
    QMutexLocker locker(&m_lock);
    m_open[channel] = true;
    m_toFile[channel] = toFile;
}

void Logger::_CloseChannel(LogChannels channel)
{
    if (channel < 0 || channel > 5)
        return;
    QMutexLocker locker(&m_lock);
    // The file flag keeps its value, so isChannelToFile can still be true for a closed channel.
    m_open[channel] = false;
}

bool Logger::isChannelOpen(LogChannels channel) const
{
    if (channel < 0 || channel > 5)
        return false;
    QMutexLocker locker(&m_lock);
    return m_open[channel];
}

bool Logger::isChannelToFile(LogChannels channel) const
{
    if (channel < 0 || channel > 5)
        return false;
    QMutexLocker locker(&m_lock);
    return m_toFile[channel];
}

QString Logger::logFile()
{
    QMutexLocker locker(&staticLock());
    return m_file;
}

bool Logger::savesToFile()
{
    QMutexLocker locker(&staticLock());
    return m_savetofile;
}

bool Logger::appends()
{
    QMutexLocker locker(&staticLock());
    return (m_append & int(QIODevice::Append)) != 0;
}

void Logger::_traceArgList(const char* format, ...)
{
    char buffer[TRACE_BUFFER_SIZE + 1];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        buffer[0] = '\0';
    const char* reason = std::strerror(errno);
    // The formatted text goes in as an argument, so a percent sign it contains is not read as a
    // format again.
    qCritical("%s (%s)", buffer, reason);
}

namespace {
// The body of the two TRACE forms: the logger exists, the text is formatted and dropped.
int traceDropped(const char* format, va_list args)
{
    Logger::getInstance();
    // A null format gives 0 and leaves the arguments unread.
    return format ? formatDropped(format, args) : 0;
}
} // namespace

int TRACE(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = traceDropped(format, args);
    va_end(args);
    return n;
}

int TRACE(LogChannels /*channel*/, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = traceDropped(format, args);
    va_end(args);
    return n;
}

int TRACE(const QString& text)
{
    // The named array keeps the pointer from constData valid until TRACE returns.
    const QByteArray bytes = text.toUtf8();
    return TRACE("%s", bytes.constData());
}

int TRACE(LogChannels channel, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return TRACE(channel, "%s", bytes.constData());
}

void TRACE_OPEN_CHANNEL(LogChannels channel, bool toFile)
{
    Logger::getInstance()->_OpenChannel(channel, toFile);
}

void TRACE_INIT(const QString& file, bool saveToFile, bool append)
{
    Logger::getInstance();
    // setLogFile takes a non-const reference, so the const argument has to be copied first.
    QString name = file;
    // The append flag is added whatever append says; only the deletion below obeys it.
    Logger::setLogFile(name, saveToFile, true);
    if (saveToFile && !append && !file.isEmpty())
        QFile::remove(file);
}

Indent::Indent()
    : QObject(QCoreApplication::instance())
{
    setObjectName(QStringLiteral("DEBUG_indent"));
}

Indent* Block::indentHolder()
{
    // Other threads never walk the application's children: they only see the holder
    // once the application's thread has found or created it.
    static QMutex lock;
    // QPointer turns null when the application deletes the holder, so a later call searches again
    // instead of returning a dangling pointer.
    static QPointer<Indent> holder;
    QMutexLocker locker(&lock);
    if (holder)
        return holder;
    QCoreApplication* app = QCoreApplication::instance();
    // A QObject must live in its parent's thread, so other threads get null until the holder
    // exists; callers then use an empty indentation.
    if (!app || app->thread() != QThread::currentThread())
        return nullptr;
    holder = app->findChild<Indent*>(QStringLiteral("DEBUG_indent"), Qt::FindDirectChildrenOnly);
    if (!holder)
        holder = new Indent;
    return holder;
}

double Block::elapsed(const timeval& start, const timeval& end)
{
    long sec = long(end.tv_sec - start.tv_sec);
    long usec = long(end.tv_usec - start.tv_usec);
    // Borrows one second when the microseconds go negative: from 10.9 s to 12.1 s gives 2 s and
    // -800000 us, which becomes 1 s and 200000 us, or 1.2.
    if (usec < 0) {
        --sec;
        usec += 1000000;
    }
    return double(sec) + double(usec) / 1000000.0;
}

QString Block::endText(const QString& indent, const char* name, double seconds)
{
    // Exactly 5.0 seconds already counts as long. The duration below is printed with two
    // significant digits, so 0.1234 reads "0.12s".
    const QString took = seconds < 5.0 ? QStringLiteral(" - Took ")
                                       : QStringLiteral(" - DELAY Took (quite long) ");
    return QStringLiteral("kelvra: ") + indent + QStringLiteral("END__: ")
        + QString::fromUtf8(name ? name : "") + took + QString::number(seconds, 'g', 2)
        + QLatin1Char('s');
}

Block::Block(const char* name)
    : m_name(name)
{
    if (gettimeofday(&m_start, nullptr) != 0)
        qDebug("Block - gettimeofday failed with ");
    else
        m_started = true;
    Indent* holder = indentHolder();
    const QString indent = holder ? holder->indent : QString();
    const QByteArray text = (QStringLiteral("kelvra: ") + indent + QStringLiteral("BEGIN: ")
                             + QString::fromUtf8(m_name ? m_name : "")).toUtf8();
    TRACE("%s", text.constData());
}

Block::~Block()
{
    timeval end{};
    // Without a valid start time there is no duration, so the closing line is left out.
    if (!m_started || gettimeofday(&end, nullptr) != 0)
        return;
    Indent* holder = indentHolder();
    const QString indent = holder ? holder->indent : QString();
    const QByteArray text = endText(indent, m_name, elapsed(m_start, end)).toUtf8();
    TRACE("%s", text.constData());
}

namespace dj::audio {

namespace {
std::atomic<LastErrorReader> g_lastErrorReader{nullptr};
}

void setLastErrorReader(LastErrorReader reader)
{
    // Release pairs with the acquire in PrintBassError: a thread that sees the new reader also
    // sees what the installing thread wrote before storing it.
    g_lastErrorReader.store(reader, std::memory_order_release);
}

QString bassErrorText(const QString& function, const QString& file, int line, int code)
{
    // The items are separated by single spaces; "Bass Error " keeps its own trailing
    // space, so two spaces follow "Error", and the line ends with a space.
    return QLatin1Char('"') + function + QStringLiteral("\" Bass Error  \"") + file
        + QStringLiteral("\" ( ") + QString::number(line) + QStringLiteral(" ): ")
        + QString::number(code) + QLatin1Char(' ');
}

void PrintBassError(const QString& function, const QString& file, int line)
{
    const LastErrorReader reader = g_lastErrorReader.load(std::memory_order_acquire);
    const int code = reader ? reader() : 0;
    // bassErrorText already places its quotes and spaces, so QDebug must not add its own.
    qDebug().noquote().nospace() << bassErrorText(function, file, line, code);
}

void PrintBassAsioError(const QString& function)
{
    qDebug().noquote().nospace() << '"' << function << "\" Bass Asio Error:";
}

} // namespace dj::audio
