// Waiting for something that another process brings about: until it holds,
// or until it can no longer come, with a time limit only as the last resort
// against a process that hangs.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "tool_runner.h"

namespace s3unpack::testing {

// How long a wait for a moment of a run may last before it gives up: only a
// process that hangs takes it, as every wait also ends when its answer can
// no longer come.
constexpr auto last_resort = std::chrono::minutes(1);

// Asks `condition` until it holds or `limit` has passed, `pause` apart, and
// always at least once: whether it held.
bool wait_until(std::chrono::steady_clock::duration limit, const std::function<bool()>& condition,
                std::chrono::steady_clock::duration pause = std::chrono::milliseconds(1));

// How a wait for a moment of the tool's run ended, and which moment it was.
struct Waited {
    enum Outcome { came, gone, timed_out };  // gone: the tool ended, or the moment can no longer come
    Outcome outcome = timed_out;
    std::string moment;  // the event waited for, in words
    explicit operator bool() const { return outcome == came; }
};

// Waits until `came` holds, or until it can no longer come: the process
// `tool` started as has ended (for a tool started through a tracer, the
// tracer), or `gone` holds. `limit` is the last resort.
Waited wait_for(const RunningTool& tool, std::string moment, const std::function<bool()>& came,
                const std::function<bool()>& gone = {}, std::chrono::steady_clock::duration limit = last_resort);

// Why a wait that did not come failed: the moment it waited for, and how the
// tool ended and what it printed (`run`, as finish_tool gave it), or that it
// did not end in time. Empty for a wait that came.
std::string why_not(const Waited& waited, const RunResult& run);

// How a run ended, in words: its exit status or signal, and its report.
std::string how_it_ended(const RunResult& run);

}  // namespace s3unpack::testing
