#pragma once

namespace s3unpack {

// Prints the one usage line, naming the program as it was started.
void print_usage(const char* program_name);

}  // namespace s3unpack
