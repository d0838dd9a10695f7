/*
 * Polls conditions against a steady-clock deadline and words the result for a test's failure
 * message. wait_for runs its checks inside wait_until and keeps the outcome; why_not combines that
 * outcome with the finished run's result.
 */
#include "wait_until.h"

#include <thread>

#include "child_process.h"
#include "rows.h"

namespace s3unpack::testing {

bool wait_until(std::chrono::steady_clock::duration limit, const std::function<bool()>& condition,
                std::chrono::steady_clock::duration pause) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        // The clock is read only after a failed check, so a condition that holds counts even past
        // the deadline, and a zero limit still gives one check.
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(pause);
    }
    return true;
}

Waited wait_for(const RunningTool& tool, std::string moment, const std::function<bool()>& came,
                const std::function<bool()>& gone, std::chrono::steady_clock::duration limit) {
    // Starting as timed_out lets wait_until's own result be ignored: the outcome changes only when
    // a poll below settles it.
    Waited waited{Waited::timed_out, std::move(moment)};
    wait_until(limit, [&] {
        // The end is looked at first: what `came` saw is then the last that
        // the tool left, and it is asked once more.
        const bool ended = has_ended(tool.pid);
        if (came()) {
            waited.outcome = Waited::came;
        } else if (ended || (gone && gone())) {
            // `gone` is tested for being set first, since calling an empty std::function throws.
            waited.outcome = Waited::gone;
        }
        return waited.outcome != Waited::timed_out;
    });
    return waited;
}

std::string how_it_ended(const RunResult& run) {
    // A nonzero signal takes precedence; the exit status is then left out.
    const std::string status = run.signal != 0 ? "was ended by " + signal_name(run.signal)
                                               : "exited with status " + std::to_string(run.exit_status);
    return "the tool " + status + " after printing \"" + run.out + "\"";
}

std::string why_not(const Waited& waited, const RunResult& run) {
    switch (waited.outcome) {
        case Waited::came:
            return {};
        case Waited::gone:
            return waited.moment + " can no longer come: " + how_it_ended(run);
        case Waited::timed_out:
            break;
    }
    return "no sign within a minute of " + waited.moment + " (the tool may hang): " + how_it_ended(run);
}

}  // namespace s3unpack::testing
