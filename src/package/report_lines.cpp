/*
 * Builds the report's texts and prints none of them itself. Lines that carry outside text are new
 * strings made through with_shown, while the fixed lines are views of string literals, which stay
 * valid for the whole run. package_line chooses among these by a package's outcome.
 */
#include "report_lines.h"

#include "shown_text.h"

namespace s3unpack {

namespace {

// `before`, the outside `text` as it is shown, then `after`.
std::string with_shown(std::string_view before, std::string_view text, std::string_view after) {
    // Only the outside text is escaped: a line feed inside a path comes out as a backslash and an
    // n, while the one in `after` still ends the line.
    std::string line(before);
    append_shown(line, text);
    return line.append(after);
}

}  // namespace

std::string usage_line(const char* program_name) {
    const std::string_view name = program_name != nullptr && program_name[0] != '\0' ? program_name : "s3unpack";
    return with_shown("usage: ", name, " a.Sims3Pack [b.Sims3Pack ...]\n");
}

std::string unreadable_line(std::string_view path) { return with_shown("Couldn't stat ", path, "\n"); }

std::string not_a_package_line(std::string_view path) { return with_shown("", path, ": Not a Sims3Pack?\n"); }

std::string_view offset_not_found_line() { return "Offset not found!\n"; }

std::string_view length_not_found_line() { return "Length not found!\n"; }

std::string_view nonterminating_line() { return "Nonterminating File Package!\n"; }

void compose_progress(std::string& out, std::string_view name) {
    // Assigning drops the previous entry's text, which the caller's reused string still holds.
    out.assign("Extracting ");
    append_shown(out, name);
    out.append("...");
}

std::string_view result_line(const EntryOutcome& entry) {
    return entry.failure == Failure::none ? "success!\n" : "FAIL!\n";
}

std::string package_line(std::string_view path, PackageProblem problem) {
    switch (problem) {
        case PackageProblem::folder:
        case PackageProblem::unreadable:
        case PackageProblem::first_bytes_unread:
            return unreadable_line(path);
        case PackageProblem::zip:
        case PackageProblem::package_file:
        case PackageProblem::picture:
        case PackageProblem::damaged:
        case PackageProblem::not_a_package:
        case PackageProblem::manifest_out_of_memory:
            return not_a_package_line(path);
        case PackageProblem::cut_short:
            return std::string(nonterminating_line());
        // These have no line of their own; the empty string returned below tells tell_package to
        // report nothing.
        case PackageProblem::none:
        case PackageProblem::manifest_unread:
        case PackageProblem::no_files:
            break;
    }
    return {};
}

}  // namespace s3unpack
