// Tables of cases run as parameterized tests, one test a row: each row's
// name, made from the words that say what the row is.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

namespace s3unpack::testing {

// `words` as a test's name: its letters and digits, each run of other
// characters (spaces, punctuation) one '_' between them.
inline std::string test_name(std::string_view words) {
    std::string name;
    bool apart = false;
    for (const char c : words) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            apart = !name.empty();
            continue;
        }
        if (apart) {
            name += '_';
            apart = false;
        }
        name += c;
    }
    return name;
}

// A signal's name, such as SIGINT or SIGRTMIN.
inline std::string signal_name(int signal) {
    if (signal == SIGRTMIN || signal == SIGRTMAX) {
        return signal == SIGRTMIN ? "SIGRTMIN" : "SIGRTMAX";
    }
    const char* const abbreviation = sigabbrev_np(signal);
    return abbreviation ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal);
}

// A row as a test's messages show it: its `how`. A file whose rows are in
// an unnamed namespace names it there, for the messages to find it:
// `using s3unpack::testing::operator<<;`.
template <typename Row>
auto operator<<(std::ostream& os, const Row& row) -> decltype(os << row.how) {
    return os << row.how;
}

// Names a row by its `how`, the words that say what the row is.
struct NamedByHow {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
        return test_name(info.param.how);
    }
};

}  // namespace s3unpack::testing
