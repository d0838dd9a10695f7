// Which entry names the tool may write: pure rules over the name's bytes.
#pragma once

#include <string>
#include <string_view>

#include "platform/failure.h"

namespace s3unpack {

// The file-name rules of a platform. Both sets are plain functions of the
// name, so each can be checked on any platform; the program uses its own.
enum class NameRules { posix, windows };

#ifdef _WIN32
inline constexpr NameRules native_name_rules = NameRules::windows;
#else
inline constexpr NameRules native_name_rules = NameRules::posix;
#endif

// True when `name`, taken as a path relative to the working directory, may
// be written: it names a file inside that folder. Refused: a leading slash
// or backslash, a drive letter and colon, a ".." component (either separator
// counts), and a last component that is empty or "." (the name of a folder;
// the separators are those of the rules: only '/' under POSIX). Under the
// Windows rules a name that Windows would not store as written is refused
// too (see is_reserved_on_windows).
bool may_write_name(std::string_view name, NameRules rules = native_name_rules);

// Why `name` may not be written: leaves_folder for a name outside the
// working directory, name_not_allowed for the name of a folder or one that
// Windows refuses (under the Windows rules); Failure::none when it may.
Failure name_failure(std::string_view name, NameRules rules = native_name_rules);

// The file that `name` (a name that may be written) names, as the system
// resolves it: the name's components, split at the rules' separators,
// without the empty and "." ones, joined by '/'. "sub//./a" is "sub/a", and
// under the Windows rules "sub\a" is too. Letter case stays as it is.
std::string resolved_path(std::string_view name, NameRules rules = native_name_rules);

// True when Windows would not store `name` under exactly that name: it is
// not valid UTF-8 (such as a Latin-1 "\xE9"), so that no name on disk is the
// one reported; or some component, split at '/' and '\', ends with a dot or
// a space (other than "." and ".."), holds a byte 0x01 to 0x1F (DEL and the
// C1 controls are ordinary characters to Windows) or one of " * : < > ? |,
// or is a device name such as CON, NUL.txt or COM1 (the part before the
// first dot, trailing spaces removed, in any letter case).
bool is_reserved_on_windows(std::string_view name);

}  // namespace s3unpack
