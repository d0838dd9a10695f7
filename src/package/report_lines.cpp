#include "report_lines.h"

#include "shown_text.h"

namespace s3unpack {

namespace {

// `before`, the outside `text` as it is shown, then `after`.
std::string with_shown(std::string_view before, std::string_view text, std::string_view after) {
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
    out.assign("Extracting ");
    append_shown(out, name);
    out.append("...");
}

std::string_view result_line(bool written) { return written ? "success!\n" : "FAIL!\n"; }

}  // namespace s3unpack
