#pragma once
// Tracing: TRACE formats printf-style and drops the text (the trace sink is off);
// Block traces the start and end of a scope with its duration; PrintBassError logs the
// sound layer's last error code with the place that noticed it.
//
// TRACE takes only a literal format. Outside text (paths, tags, mapping values) goes in
// as an argument through "%s", never as the format.

#include <QMutex>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <sys/time.h>

enum LogChannels { LOG_CHANNEL_0 = 0, LOG_CHANNEL_1, LOG_CHANNEL_2, LOG_CHANNEL_3,
                   LOG_CHANNEL_4, LOG_CHANNEL_5 };

inline constexpr int TRACE_BUFFER_SIZE = 8191;

class Logger : public QObject {
public:
    static Logger* getInstance();

    static void setLogFile(QString& file, bool saveToFile, bool append);
    void _OpenChannel(LogChannels channel, bool toFile);
    void _CloseChannel(LogChannels channel);
    void initialize() {}
    void _trace(const char*, LogChannels) {}
    void _trace(const QString&, LogChannels) {}
    // Formats into at most 8191 characters and writes it to the critical stream with the
    // text of the system's last error.
    void _traceArgList(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

    bool isChannelOpen(LogChannels channel) const;
    bool isChannelToFile(LogChannels channel) const;
    static QString logFile();
    static bool savesToFile();
    static bool appends();

private:
    Logger();
    mutable QMutex m_lock;
    bool m_open[6];
    bool m_toFile[6];

    static Logger* m_LoggerInstance;
    static QString m_file;
    static int m_append;  // QIODevice open mode of the log file
    static bool m_savetofile;
};

// Formats the arguments printf-style into a local buffer of 8191 characters (longer
// results are cut) and drops the text. Returns the number of characters kept.
int TRACE(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
int TRACE(LogChannels channel, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Traces a text as it stands; it is never read as a format.
int TRACE(const QString& text);
int TRACE(LogChannels channel, const QString& text);

void TRACE_OPEN_CHANNEL(LogChannels channel, bool toFile);
void TRACE_INIT(const QString& file, bool saveToFile, bool append);

// The holder of the trace indentation: one child of the application object named
// "DEBUG_indent".
class Indent : public QObject {
    Q_OBJECT
public:
    Indent();
    QString indent;
};

// Scope tracer. name must outlive the block (a string literal such as __PRETTY_FUNCTION__).
class Block {
public:
    explicit Block(const char* name);
    ~Block();
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    // The text of the closing line for a scope that took the given seconds.
    static QString endText(const QString& indent, const char* name, double seconds);
    // Elapsed seconds between two wall-clock readings.
    static double elapsed(const timeval& start, const timeval& end);
    // The indentation holder of the application, created on first use.
    static Indent* indentHolder();

private:
    timeval m_start{};
    bool m_started = false;
    const char* m_name;
};

namespace dj::audio {

// Reader of the calling thread's last error code of the sound layer. The sound layer
// installs it; until then the code reads as 0.
using LastErrorReader = int (*)();
void setLastErrorReader(LastErrorReader reader);

// The message PrintBassError writes.
QString bassErrorText(const QString& function, const QString& file, int line, int code);

// Reads the last error code first, then writes one line to the debug stream.
void PrintBassError(const QString& function, const QString& file, int line);
void PrintBassAsioError(const QString& function);

} // namespace dj::audio
