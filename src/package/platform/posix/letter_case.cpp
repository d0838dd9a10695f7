// POSIX file names match byte for byte: every letter case is a name of its own.
#include "package/platform/letter_case.h"

namespace s3unpack {

std::string in_one_case(std::string_view name) { return std::string(name); }

}  // namespace s3unpack
