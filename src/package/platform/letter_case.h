// Names as the system's file names match them. Windows takes names that
// differ only in letter case for one name, in every script its case table
// covers (windows/letter_case.cpp); POSIX systems match names byte for byte
// (posix/letter_case.cpp).
#pragma once

#include <string>
#include <string_view>

namespace s3unpack {

// `name` (UTF-8) in the one letter case that every spelling the system takes
// for the same name shares: on Windows each character in upper case, as the
// system maps it; on POSIX systems the name as it is. A name that is not
// UTF-8 stays as it is. (A macOS volume that ignores letter case is not
// told apart: what the run counts of its names is shown only in the window
// on Windows.)
std::string in_one_case(std::string_view name);

}  // namespace s3unpack
