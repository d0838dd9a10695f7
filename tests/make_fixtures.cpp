// Writes the packages that the repository ships or feeds to other tools:
//   make_fixtures demo FILE        the demo package
//   make_fixtures check-demo FILE  fails unless FILE is the current demo
//   make_fixtures seeds DIR        a seed corpus for the fuzz targets
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "package_builder.h"

using namespace s3unpack::testing;

namespace {

// check-demo builds this package again and compares it byte for byte, so every run must give the
// same result. The second arguments of random_bytes are therefore fixed numbers; changing a name,
// a size or the order of the entries makes an existing demo file out of date.
std::string demo_package() {
    return realistic_package({
        {"0x5a1b2c3d4e5f6071.package", random_bytes(12000, 11)},
        {"0x0123456789abcdef.package", random_bytes(48000, 12)},
        {"0x5a1b2c3d4e5f6071.png", random_bytes(1500, 13)},
    });
}

// One valid package of each layout, and each broken form the tests know.
std::vector<std::pair<std::string, std::string>> seeds() {
    const std::vector<FixtureEntry> entries = {{"a.package", "HELLO"}, {"b.png", "WORLD!"}, {"e.package", ""}};
    // The entry claims 5 of the 10 data bytes, so "WORLD" belongs to no entry.
    const std::string one = package_bytes(packaged_file("a.package", "0", "5"), "HELLOWORLD");
    std::string other_case = one;
    // Alters the fifth byte of a copy, so that "short_header" is still cut from the unaltered
    // package.
    other_case[4] = 't';
    return {
        {"lines", realistic_package(entries, Layout::lines)},
        {"one_line", realistic_package(entries, Layout::one_line)},
        {"short_header", one.substr(0, 15)},
        {"other_case_magic", other_case},
        {"negative_manifest_length", package_header(-5) + "<PackagedFile>"},
        {"huge_manifest_length", package_header(2'000'000'000) + packaged_file("a.package", "0", "4")},
        {"huge_entry_length", package_bytes(packaged_file("b.package", "0", "2000000000"), "tiny")},
        {"negative_entry", package_bytes(packaged_file("c.package", "-30", "-1"), "tiny")},
        {"zero_byte", package_bytes(packaged_file("a.package", "0", "1") + '\0' + packaged_file("b", "0", "1"), "x")},
        {"unterminated", package_bytes("<PackagedFile><Name>a</Name><Offset>1<Length>2", "xyz")},
        {"escaping_names", package_bytes(packaged_file("../x", "0", "1") + packaged_file("C:\\x", "0", "1") +
                                             packaged_file("sub/../../x", "0", "1"), "x")},
    };
}

}  // namespace

// Exits with 0 on success, 1 when check-demo finds a difference, and 2 for a wrong argument count
// or mode, so a calling script can tell an outdated demo from a mistaken call.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s demo|check-demo FILE | seeds DIR\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const std::filesystem::path target = argv[2];
    if (mode == "demo") {
        write_file(target, demo_package());
    } else if (mode == "check-demo") {
        // Builds the expected package in memory and writes nothing, so a failed check leaves the
        // file as it was for comparison.
        if (read_file(target) != demo_package()) {
            std::fprintf(stderr, "%s is not the current demo package; run: make_fixtures demo %s\n", argv[2], argv[2]);
            return 1;
        }
    } else if (mode == "seeds") {
        // Succeeds when the folder already exists, so the corpus can be written again into the
        // same place. Each row's first string becomes its file name, so those strings must stay
        // distinct.
        std::filesystem::create_directories(target);
        for (const auto& [name, bytes] : seeds()) {
            write_file(target / name, bytes);
        }
    } else {
        std::fprintf(stderr, "unknown mode %s\n", argv[1]);
        return 2;
    }
    return 0;
}
