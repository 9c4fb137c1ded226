// Tracing, the scope tracer's lines and the sound-layer error line.
#include "app/trace.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>

namespace {

QStringList g_messages;

// qInstallMessageHandler takes a plain function pointer, which cannot carry state, so the messages
// land in the global list.
void collect(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_messages.append(message);
}

// Lives as a named local for the whole test. Construction empties the shared list before hooking
// in, and destruction puts the earlier handler back even when an ASSERT leaves the test early.
struct CaptureMessages {
    QtMessageHandler previous;
    CaptureMessages() { g_messages.clear(); previous = qInstallMessageHandler(collect); }
    ~CaptureMessages() { qInstallMessageHandler(previous); }
};

TEST(Trace, FormatsIntoABoundedBufferAndWritesNothing)
{
    CaptureMessages capture;
    // The result is the length of the formatted text: "12 tracks in Crate" has 18 characters.
    EXPECT_EQ(TRACE("%d tracks in %s", 12, "Crate"), 18);
    const std::string longText(20000, 'x');
    // Text longer than the buffer reports the buffer size, not the 20000 characters asked for.
    EXPECT_EQ(TRACE("%s", longText.c_str()), TRACE_BUFFER_SIZE);
    EXPECT_EQ(TRACE(LOG_CHANNEL_3, "%s", longText.c_str()), TRACE_BUFFER_SIZE);
    // Outside text that looks like a format goes in as an argument and stays inert.
    EXPECT_EQ(TRACE("%s", "%s%s%n%x"), 8);
    // A lone QString is the text itself and not a format, so its 10 characters count as they
    // stand.
    EXPECT_EQ(TRACE(QStringLiteral("100% %s %n")), 10);
    EXPECT_EQ(TRACE(LOG_CHANNEL_1, QString::fromStdString(longText)), TRACE_BUFFER_SIZE);
    EXPECT_TRUE(g_messages.isEmpty());
    EXPECT_NE(Logger::getInstance(), nullptr);
    EXPECT_EQ(Logger::getInstance(), Logger::getInstance());
}

TEST(Trace, LoggerConfiguration)
{
    Logger* logger = Logger::getInstance();
    EXPECT_TRUE(logger->isChannelOpen(LOG_CHANNEL_2));
    EXPECT_TRUE(logger->isChannelToFile(LOG_CHANNEL_0));
    EXPECT_FALSE(logger->isChannelToFile(LOG_CHANNEL_1));
    logger->_CloseChannel(LOG_CHANNEL_2);
    EXPECT_FALSE(logger->isChannelOpen(LOG_CHANNEL_2));
    TRACE_OPEN_CHANNEL(LOG_CHANNEL_2, true);
    EXPECT_TRUE(logger->isChannelOpen(LOG_CHANNEL_2));
    EXPECT_TRUE(logger->isChannelToFile(LOG_CHANNEL_2));

    // The third argument is the reverse of appends(): false here means that the file is appended
    // to.
    TRACE_INIT(QStringLiteral("/nonexistent/trace.log"), false, false);
    EXPECT_EQ(Logger::logFile(), QStringLiteral("/nonexistent/trace.log"));
    EXPECT_FALSE(Logger::savesToFile());
    EXPECT_TRUE(Logger::appends());
}

TEST(Block, ClosingLine)
{
    // The delay wording is chosen on the unrounded time, so 4.999 prints as 5s without it while
    // 5.0 gets it. Times print with two significant digits: 0.0123 gives 0.012 and 3.456 gives
    // 3.5.
    EXPECT_EQ(Block::endText(QString(), "void f()", 4.999),
              QStringLiteral("kelvra: END__: void f() - Took 5s"));
    EXPECT_EQ(Block::endText(QString(), "void f()", 5.0),
              QStringLiteral("kelvra: END__: void f() - DELAY Took (quite long) 5s"));
    EXPECT_EQ(Block::endText("  ", "g", 0.0123), QStringLiteral("kelvra:   END__: g - Took 0.012s"));
    EXPECT_EQ(Block::endText(QString(), "g", 3.456), QStringLiteral("kelvra: END__: g - Took 3.5s"));
    EXPECT_EQ(Block::endText(QString(), "g", 12.3),
              QStringLiteral("kelvra: END__: g - DELAY Took (quite long) 12s"));
}

TEST(Block, ElapsedBorrowsASecond)
{
    // 12 - 10 seconds and 100000 - 900000 microseconds make 2 - 0.8 = 1.2.
    EXPECT_DOUBLE_EQ(Block::elapsed({10, 900000}, {12, 100000}), 1.2);
    EXPECT_DOUBLE_EQ(Block::elapsed({10, 100000}, {10, 350000}), 0.25);
}

TEST(Block, BlocksShareOneIndentChild)
{
    {
        Block first("first %s %n");  // a "%" in a name is harmless
        Block second("second");
    }
    // Built after the first two blocks have ended, so a holder left by them must be found again
    // and not added a second time.
    Block third("third");
    const auto holders = QCoreApplication::instance()->findChildren<Indent*>(
        QStringLiteral("DEBUG_indent"), Qt::FindDirectChildrenOnly);
    EXPECT_EQ(holders.size(), 1);
    EXPECT_EQ(Block::indentHolder(), holders.value(0));
}

int fiveCode()
{
    return 5;
}

TEST(BassError, LineLayout)
{
    EXPECT_EQ(dj::audio::bassErrorText("close", "BassStream.cpp", 796, 5),
              QStringLiteral("\"close\" Bass Error  \"BassStream.cpp\" ( 796 ): 5 "));

    CaptureMessages capture;
    dj::audio::setLastErrorReader(&fiveCode);
    dj::audio::PrintBassError("close", "BassStream.cpp", 796);
    // Without a reader the line still prints, with code 0, as the second message shows.
    dj::audio::setLastErrorReader(nullptr);
    dj::audio::PrintBassError("open", "basscircularbuffer.cpp", 12);
    dj::audio::PrintBassAsioError("start");
    // Stops the test here on a wrong count, since the lines below index the list.
    ASSERT_EQ(g_messages.size(), 3);
    EXPECT_EQ(g_messages[0], QStringLiteral("\"close\" Bass Error  \"BassStream.cpp\" ( 796 ): 5 "));
    EXPECT_EQ(g_messages[1],
              QStringLiteral("\"open\" Bass Error  \"basscircularbuffer.cpp\" ( 12 ): 0 "));
    EXPECT_EQ(g_messages[2], QStringLiteral("\"start\" Bass Asio Error:"));
}

} // namespace
