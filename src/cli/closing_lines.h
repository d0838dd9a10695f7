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
// written."; each package with anything to tell (at most ten, the rest
// counted), with what was wrong with it and what to do, each failed entry
// and why, and each entry that replaced an older file (at most eight of
// each, the rest counted); each name written more than once, in all its
// spellings, with the one the file holds and its package; and "The files
// are in FOLDER." when any was written. Every name, package and the folder
// is shown as shown_text.h says. Every line ends with a line break.
std::string closing_lines(const RunTally& tally, std::string_view folder, std::string_view version);

// After the usage line, for a double click: the version, how to drop
// packages, where their files land, and how a Send to shortcut puts them
// into the game's Mods\Packages folder.
std::string usage_lines(std::string_view version);

}  // namespace s3unpack
