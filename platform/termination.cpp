// The signals that ask a program to end (SIGTERM from a session or a kill,
// SIGINT from Ctrl+C, SIGHUP when the terminal goes away). Left to their
// default action they would end the game in the middle of a frame, with its
// shut-down never run; caught, they are noted here and the window's pump
// reports them as a closed window, so the game leaves by its own way out.
#include <signal.h>

#include "platform/backend.h"
#include "platform/platform.h"

namespace {

constexpr int terminationSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int signalCount = int(sizeof terminationSignals / sizeof terminationSignals[0]);

struct Catching {
    struct sigaction previous[signalCount];
    bool caught[signalCount];
};
Catching catching;

volatile sig_atomic_t arrivedSignal = 0;

void noteSignal(int signal) {
    if (arrivedSignal == 0) arrivedSignal = signal;
}

}  // namespace

void catchTerminationSignals() {
    for (int i = 0; i < signalCount; ++i) {
        if (catching.caught[i]) continue;
        struct sigaction action {};
        action.sa_handler = noteSignal;
        sigemptyset(&action.sa_mask);
        // Any thread may take the signal; the calls it interrupts there
        // (the audio thread's, the X connection's) carry on as if it had
        // not come. The game's own waits are short and look at the note.
        action.sa_flags = SA_RESTART;
        if (sigaction(terminationSignals[i], nullptr, &catching.previous[i]) != 0) continue;
        // A signal ignored when the program started stays ignored: nohup
        // starts a program with SIGHUP ignored so that it outlives the
        // terminal.
        if (catching.previous[i].sa_handler == SIG_IGN) continue;
        catching.caught[i] = sigaction(terminationSignals[i], &action, nullptr) == 0;
    }
}

void releaseTerminationSignals() {
    for (int i = 0; i < signalCount; ++i) {
        if (catching.caught[i]) sigaction(terminationSignals[i], &catching.previous[i], nullptr);
        catching.caught[i] = false;
    }
}

int terminationSignal() { return arrivedSignal; }

int finishProgram(int exitCode) {
    const int signal = arrivedSignal;
    if (signal == 0) return exitCode;
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    return exitCode;
}
