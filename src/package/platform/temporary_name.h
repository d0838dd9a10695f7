// The temporary names that the writers of every platform give their staged
// files beside the target: ".s3unpack-PID-N.tmp". A run gives one name again
// and again, since each staged file takes its own name in the end (or goes)
// and leaves the temporary one free; only a name found taken (a file left
// there, or another program's) makes N count up to the next. No two runs
// share a name, and no two files of a run at once.
#pragma once

#include <string>

namespace s3unpack {

// How many temporary names are tried before giving up when each is taken.
inline constexpr int temporary_name_attempts = 100;

inline std::string temporary_name(unsigned long process_id, unsigned long number) {
    return ".s3unpack-" + std::to_string(process_id) + "-" + std::to_string(number) + ".tmp";
}

// What one try to give a temporary name came to.
enum class NameTry {
    given,
    taken,     // the name is taken: the next one is tried
    unusable,  // the name was free but this try could not keep it: the next one is tried
    failed,
};

// Tries `give(name)` with the run's temporary name `number`, and with the
// next while a try says so, until one is given, a try fails, or the attempts
// run out (which counts as failed). `number` is left at the last name tried.
template <typename Give>
NameTry give_temporary_name(unsigned long process_id, unsigned long& number, Give give) {
    for (int tries_left = temporary_name_attempts; tries_left != 0; --tries_left, ++number) {
        const NameTry tried = give(temporary_name(process_id, number));
        if (tried != NameTry::taken && tried != NameTry::unusable) {
            return tried;
        }
    }
    return NameTry::failed;
}

}  // namespace s3unpack
