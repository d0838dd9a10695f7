// The one argument that each probe of a Windows program takes: the path of
// that program.
#pragma once

#include <cstdio>

// Whether the probe was given exactly one argument; when not, says how to
// start `probe` on standard error, for it to exit with status 2.
inline bool given_one_program(int argc, const char* probe) {
    if (argc == 2) {
        return true;
    }
    std::fprintf(stderr, "usage: %s PROGRAM.exe\n", probe);
    return false;
}
