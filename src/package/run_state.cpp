/*
 * Passes each event of a run to the report first, then to the tally if the run keeps one.
 */
#include "run_state.h"

#include "name_rules.h"
#include "platform/letter_case.h"
#include "platform/report.h"
#include "report_lines.h"

namespace s3unpack {

void tell_started(RunState& run, std::string_view name) {
    compose_progress(run.progress, name);
    report(run.progress);
}

void tell_entry(RunState& run, std::string_view package, const EntryOutcome& entry) {
    report(result_line(entry));
    if (run.tally) {
        count_entry(*run.tally, package, entry, in_one_case(resolved_path(entry.name)));
    }
}

void tell_package(RunState& run, std::string_view package, PackageProblem problem) {
    if (const std::string line = package_line(package, problem); !line.empty()) {
        report(line);
    }
    // The tally also takes problems that have no report line, such as no_files; count_problem
    // skips none.
    if (run.tally) {
        count_problem(*run.tally, package, problem);
    }
}

}  // namespace s3unpack
