// Runs the whole package procedure on each input, taken as a package file,
// in a private working directory that is emptied after every input.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "package/extract_package.h"

namespace fs = std::filesystem;

namespace {

fs::path private_dir;  // holds only work/ between inputs
fs::path work_dir;     // the tool's working directory

void remove_private_dir() {
    std::error_code ignored;
    fs::remove_all(private_dir, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (fs::temp_directory_path() / "s3unpack-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    private_dir = pattern;
    work_dir = private_dir / "work";
    fs::create_directory(work_dir);
    std::atexit(remove_private_dir);
    if (chdir(work_dir.c_str()) != 0 || std::freopen("/dev/null", "w", stdout) == nullptr) {
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* package = "input.Sims3Pack";
    if (std::FILE* file = std::fopen(package, "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    s3unpack::RunState run;
    run.tally.emplace();  // what a window of the program's own counts, fuzzed too
    s3unpack::extract_package(package, run);
    std::fflush(stdout);

    // A name that climbed out of the working directory lands beside it.
    for (const fs::directory_entry& entry : fs::directory_iterator(private_dir)) {
        if (entry.path() != work_dir) {
            std::fprintf(stderr, "file written outside the working directory: %s\n", entry.path().c_str());
            std::abort();
        }
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(work_dir)) {
        fs::remove_all(entry.path());
    }
    return 0;
}
