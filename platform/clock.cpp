// currentMilliseconds and Sleep, on the clock a backend chose or the
// machine's.
#include <time.h>

#include <cerrno>

#include "platform/backend.h"
#include "platform/platform.h"

namespace {

int32_t machineMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t milliseconds = uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000;
    return int32_t(milliseconds & 0x7FFFFFFF);
}

// A signal must not cut a wait short: the rest is slept.
void machineSleep(uint32_t milliseconds) {
    timespec left{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// Constant-initialised, so it holds before any backend's state is built.
constinit PlatformClock activeClock = {machineMilliseconds, machineSleep};

}  // namespace

void usePlatformClock(const PlatformClock& clock) { activeClock = clock; }

int32_t currentMilliseconds() { return activeClock.milliseconds(); }

void Sleep(uint32_t milliseconds) { activeClock.sleep(milliseconds); }
