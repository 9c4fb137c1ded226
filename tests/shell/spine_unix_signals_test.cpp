/*
 * Raises SIGTERM and SIGINT in the test process itself and checks that the watcher reports them
 * through its Qt signal, in the order raised, once the event loop runs.
 */
#include <gtest/gtest.h>

#include "shell/UnixSignalWatcher.h"
#include "testkit/testkit.h"

#include <csignal>

using dj::main::UnixSignalWatcher;
using kt::waitFor;

TEST(SpineUnixSignals, TerminationSignalsArriveOnTheEventLoopInsteadOfEndingTheProcess)
{
    UnixSignalWatcher watcher;
    // This must hold before anything is raised: with no handler installed, the default action of
    // SIGTERM would end the whole test run.
    ASSERT_TRUE(watcher.isActive());
    QList<int> received;
    QObject::connect(&watcher, &UnixSignalWatcher::terminationRequested, [&](int s) { received << s; });

    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_EQ(::raise(SIGINT), 0);
    // Nothing is delivered from inside the handler.
    EXPECT_TRUE(received.isEmpty());
    ASSERT_TRUE(waitFor([&] { return received.size() == 2; }, 2000));
    EXPECT_EQ(received, (QList<int>{SIGTERM, SIGINT}));
}
