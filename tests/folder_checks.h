// What the fault tests look for in a folder after a fault: the same files
// (told apart by size when not), the tool's temporary files, and what a kill
// or an interrupt in the middle of a run may leave.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace s3unpack::testing {

// Large enough that writing it takes a while, so a test can catch the tool
// in the middle of it.
constexpr std::size_t large_entry = std::size_t{256} << 20;

// A large entry for a test that holds the tool in its copy at one of its
// reads or writes: sixteen pieces of the copy, so that the tool is held a
// few pieces in and has many still to come.
constexpr std::size_t held_entry = std::size_t{16} << 20;

#ifdef S3UNPACK_PORTABLE
constexpr bool stages_under_temporary_names = true;  // no unnamed files in the portable writer
#else
constexpr bool stages_under_temporary_names = false;
#endif

// Whether the writer under test stages new files unnamed, for the tests that
// run only where it does.
inline bool stages_unnamed_files() { return !stages_under_temporary_names; }

// Whether the writer opens a folder part for reading, as the portable one
// does where the system offers no O_SEARCH: such a folder then needs read
// permission as well as write and search permission.
#if defined(S3UNPACK_PORTABLE) && !defined(O_SEARCH)
constexpr bool folder_parts_need_reading = true;
#else
constexpr bool folder_parts_need_reading = false;
#endif

// The entries that each way of writing is tried with: a new name and a
// replacement, small and `large`, the replacements of `replaced_files`.
std::vector<FixtureEntry> new_and_replacing(const std::string& large);
inline const Files replaced_files = {{"old.package", "old"}, {"old-large.package", "old"}};

// Each file's size, to compare trees that hold large files without
// printing them.
std::map<std::string, std::size_t> sizes(const Files& files);

// Whether `got` holds exactly the files of `wanted`; when not, the sizes of
// both, so that large files are not printed whole.
::testing::AssertionResult same_files(const Files& got, const Files& wanted);

// Whether `name` (a path in a listing) is one of the tool's temporary files.
bool is_temporary(const std::string& name);

// The temporary files in a folder's listing, taken out of it.
std::vector<std::string> take_temporaries(Files& files);

// What is wrong with a folder after a kill or an interrupt in the middle of a
// run; empty when nothing is. Every name holds its bytes in `before` or all
// of its bytes in `complete` (a new name may also be absent), no name of
// `before` is missing, and of the temporary files at most `temporaries`
// stay, each holding bytes that `stray_allowed` accepts.
std::string folder_faults(const Files& after, const Files& before, const Files& complete, std::size_t temporaries,
                          const std::function<bool(const std::string&)>& stray_allowed);

}  // namespace s3unpack::testing
