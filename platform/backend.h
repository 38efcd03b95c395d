// What a device backend asks of the platform's core, and nothing else
// includes: the clock it may put in place of the machine's, and the file
// layer that its start and stop bring up and take down. Internal to
// platform/.
#pragma once

#include <cstdint>

// The clock behind currentMilliseconds and Sleep. The machine's monotonic
// clock serves until a backend puts its own in place (the headless backend's
// virtual one); the choice holds for the rest of the process.
struct PlatformClock {
    int32_t (*milliseconds)();
    void (*sleep)(uint32_t milliseconds);
};
void usePlatformClock(const PlatformClock& clock);

// startPlatform calls the first once its own start has succeeded, and
// stopPlatform the second after a start that succeeded: the file layer that
// the program named with setFileLayer, if any.
void startFileLayer();
void stopFileLayer();

// SIGTERM, SIGINT and SIGHUP (each unless it was ignored when the program
// started) are noted from catchTerminationSignals on, instead of ending the
// process at once; releaseTerminationSignals hands them back to what took
// them before. terminationSignal is the first one that arrived, or 0: a
// backend's pump reports it as a closed window, and its message boxes close.
void catchTerminationSignals();
void releaseTerminationSignals();
int terminationSignal();
