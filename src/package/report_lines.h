// Every text of the report, the tool's lines on standard output, composed in
// one place. Outside text (a path, a name, the program's name) is shown as
// shown_text.h says; every line but the progress text ends with '\n'.
#pragma once

#include <string>
#include <string_view>

#include "outcome.h"

namespace s3unpack {

// "usage: PROGRAM a.Sims3Pack [b.Sims3Pack ...]", PROGRAM as the program
// was started, or "s3unpack" when it was started without a name.
std::string usage_line(const char* program_name);

// "Couldn't stat PATH": the package cannot be opened or read.
std::string unreadable_line(std::string_view path);

// "PATH: Not a Sims3Pack?": the file is not a package, or its header or
// manifest cannot be taken.
std::string not_a_package_line(std::string_view path);

// "Offset not found!" and "Length not found!": an entry's field without its
// closing tag.
std::string_view offset_not_found_line();
std::string_view length_not_found_line();

// "Nonterminating File Package!": an element without its closing tag, which
// ends the package.
std::string_view nonterminating_line();

// Makes `out` the progress text of an entry, "Extracting NAME...", without a
// line end: the result completes the line. `out` keeps its storage from
// entry to entry.
void compose_progress(std::string& out, std::string_view name);

// "success!" when the entry was written, else "FAIL!": the end of its
// progress line.
std::string_view result_line(const EntryOutcome& entry);

// What the report says of the package at `path` once it is done with:
// "Couldn't stat PATH" when it could not be opened or its first bytes read,
// "PATH: Not a Sims3Pack?" when it is not a package or its list of files
// cannot be taken, "Nonterminating File Package!" when that list breaks
// off, and nothing else.
std::string package_line(std::string_view path, PackageProblem problem);

}  // namespace s3unpack
