// Termination signals: noted instead of obeyed while caught, and obeyed by
// finishProgram once the program has shut down. Each case runs in a child
// process, since it ends by a signal or changes the process's handlers.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "platform/backend.h"
#include "platform/platform.h"

namespace {

// Noted, the program runs on; then finishProgram ends it by that signal.
void noteThenFinish(int signal) {
    catchTerminationSignals();
    raise(signal);
    if (terminationSignal() != signal) _exit(1);
    releaseTerminationSignals();
    finishProgram(0);
    _exit(2);
}

TEST(TerminationTest, ASignalIsNotedAndEndsTheProgramOnlyAtItsFinish) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        EXPECT_EXIT(noteThenFinish(signal), testing::KilledBySignal(signal), "") << strsignal(signal);
    }
}

// nohup starts a program with SIGHUP ignored, so that it outlives the
// terminal; a program that has let its signals go is ended by them again.
TEST(TerminationTest, AnIgnoredSignalStaysIgnoredAndReleasedSignalsAreObeyed) {
    EXPECT_EXIT(
        {
            signal(SIGHUP, SIG_IGN);
            catchTerminationSignals();
            raise(SIGHUP);
            if (terminationSignal() != 0) _exit(1);
            releaseTerminationSignals();
            raise(SIGHUP);
            raise(SIGTERM);
            _exit(2);
        },
        testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
