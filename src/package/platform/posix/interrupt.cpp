// Interrupt cleanup on POSIX systems. Every signal that would end the tool
// and may be caught (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1 and the like)
// removes the armed name and then ends the process by the signal's default
// action (for SIGQUIT and SIGXCPU a core dump, where enabled). A signal that
// arrives inside a hold only records itself, and is acted on when the last
// hold ends.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

#include "package/platform/interrupt.h"
#include "posix.h"

namespace s3unpack {

namespace {

// The signals whose default action ends the process and that a program may
// catch: each gets the cleanup. Left to their default are the signals of a
// crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT), which
// end the tool like a kill, and SIGPIPE and SIGXFSZ are ignored.
constexpr int interrupt_signals[] = {
    SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGPOLL
    SIGPOLL,  // SIGIO on Linux, which ends the process there; other systems ignore SIGIO
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// The flags that the handler shares with the code it interrupts. Lock-free
// atomics may be used in a signal handler, and their order (sequentially
// consistent) keeps the name's bytes written before it is armed, and the
// hold taken before the work it guards.
static_assert(std::atomic<int>::is_always_lock_free);

// The name to remove, valid while armed.
int armed_folder = AT_FDCWD;
char armed_leaf[NAME_MAX + 1];
std::atomic<int> armed = 0;

std::atomic<int> holds = 0;  // how many holds live
std::atomic<int> pending_signal = 0;

// Only async-signal-safe calls.
[[noreturn]] void end_by_signal(int signal_number) {
    if (armed) {
        unlinkat(armed_folder, armed_leaf, 0);
    }
    signal(signal_number, SIG_DFL);
    // The default action of each of these signals ends the process. The
    // handler does not block the signal it runs for (SA_NODEFER), so it
    // is delivered here as anywhere else.
    for (;;) {
        raise(signal_number);
    }
}

void on_interrupt(int signal_number) {
    if (holds != 0) {
        pending_signal = signal_number;
        return;
    }
    end_by_signal(signal_number);
}

}  // namespace

void install_interrupt_cleanup() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    action.sa_flags = SA_RESTART | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    // A program started in the background may have SIGINT ignored, and it
    // stays so.
    const auto install = [&action](int signal_number) {
        struct sigaction previous {};
        if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            sigaction(signal_number, &action, nullptr);
        }
    };
    for (const int signal_number : interrupt_signals) {
        install(signal_number);
    }
#ifdef SIGRTMIN
    // The real-time signals end the process too.
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
        install(signal_number);
    }
#endif
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

InterruptHold::InterruptHold() { ++holds; }

InterruptHold::~InterruptHold() {
    if (--holds != 0) {
        return;
    }
    if (const int signal_number = pending_signal; signal_number != 0) {
        end_by_signal(signal_number);
    }
}

void arm_removal(int folder, const char* leaf) {
    armed = 0;
    const std::size_t size = std::min(std::strlen(leaf), sizeof armed_leaf - 1);
    std::memcpy(armed_leaf, leaf, size);
    armed_leaf[size] = '\0';
    armed_folder = folder;
    armed = 1;
}

void disarm_removal() { armed = 0; }

void remove_armed(int folder, const char* leaf) {
    unlinkat(folder, leaf, 0);
    armed = 0;
}

}  // namespace s3unpack
