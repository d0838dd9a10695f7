// The temporary names that the writers of every platform give their staged
// files beside the target: ".s3unpack-PID-N.tmp", N counting up in this
// process, so that no two runs and no two files of a run share one.
#pragma once

#include <string>

namespace s3unpack {

// How many temporary names are tried before giving up when each is taken.
inline constexpr int temporary_name_attempts = 100;

inline std::string next_temporary_name(unsigned long process_id) {
    static unsigned long counter = 0;
    return ".s3unpack-" + std::to_string(process_id) + "-" + std::to_string(++counter) + ".tmp";
}

// What one try to give a temporary name came to.
enum class NameTry { given, taken, failed };

// Tries `give(name)` with fresh names until one is given, a try fails, or the
// attempts run out (which counts as failed).
template <typename Give>
NameTry give_temporary_name(unsigned long process_id, Give give) {
    for (int tries_left = temporary_name_attempts; tries_left != 0; --tries_left) {
        const NameTry tried = give(next_temporary_name(process_id));
        if (tried != NameTry::taken) {
            return tried;
        }
    }
    return NameTry::failed;
}

}  // namespace s3unpack
