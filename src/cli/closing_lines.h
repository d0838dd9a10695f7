// The lines that close a window the program has to itself, in the player's
// words: what the run did to the folder, what failed and why, what to do
// about each package that could not be unpacked, and where the files are.
// They are shown in that window alone; the report stays as it is.
#pragma once

#include <string>
#include <string_view>

#include "package/run_tally.h"

namespace s3unpack {

// After a run: "s3unpack VERSION"; how many new files were written, how
// many older files were replaced and how many failed, or "No file was
// written."; each package with anything to tell (at most ten, then the rest
// counted, with a line for each kind of problem among them), with what was
// wrong with it and what to do, each failed entry with why and what to do,
// and each entry that replaced an older file (at most eight of each, the
// rest counted); each name written more than once, in all its spellings,
// with the packages it came in, whose file was replaced and how to keep it;
// and "The files are in FOLDER." when any was written. Every name, package
// and the folder is shown as shown_text.h says, a name or a package in
// quotes when it holds a colon. Every line ends with a line break.
std::string closing_lines(const RunTally& tally, std::string_view folder, std::string_view version);

// After the usage line, for a double click: the version, how a Send to
// shortcut puts a download's files into the game's Mods\Packages folder,
// where a drop puts them, and where a run from a terminal does.
std::string usage_lines(std::string_view version);

}  // namespace s3unpack
