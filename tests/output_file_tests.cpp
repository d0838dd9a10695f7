// The platform's writer called directly, with ranges that the scan would
// never hand it: a package that shrank after it was measured.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "package/output_file.h"
#include "package_builder.h"
#include "tool_runner.h"

namespace s3unpack::testing {
namespace {

namespace fs = std::filesystem;

// Runs the writer in a child process in `cwd`, with `refusals` in force
// there, and tells whether it reported success.
bool put_in_child(const fs::path& cwd, const fs::path& package, const std::string& name, std::uint64_t position,
                  std::uint64_t length, unsigned refusals) {
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(cwd.c_str()) != 0 || !install_refusals(refusals)) {
            _exit(126);
        }
        std::FILE* file = std::fopen(package.c_str(), "rb");
        const bool put = file != nullptr && put_output_file(name, SourceRange{file, position, length});
        _exit(put ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << "the child could not run the writer";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(OutputFile, ARangePastThePackageEndFailsAndLeavesTheFolderAsItWas) {
    constexpr std::uint64_t mib = 1 << 20;
    const WorkDir work;
    const std::string bytes = random_bytes(3 * mib, 5);
    const fs::path package = work.path() / "p.Sims3Pack";
    write_file(package, bytes);
    struct Row {
        const char* how;
        unsigned refusals;
    };
    const Row paths[] = {{"as the platform copies", 0}, {"through the buffer", refuse_range_copy}};
    struct Case {
        const char* what;
        Files before;
    };
    const Case cases[] = {
        {"a new name", {}},
        {"replacing a small file", {{"a.package", "old bytes"}}},
        {"replacing a large file", {{"a.package", std::string(2 * mib, 'o')}}},
    };
    for (const Row& path : paths) {
        if (path.refusals != 0 && !refusals_supported()) {
            continue;
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(path.how) + ", " + c.what);
            const fs::path cwd = work.path() / "cwd";
            fs::remove_all(cwd);
            fs::create_directory(cwd);
            put_files(cwd, c.before);

            // 3 MiB from 1 MiB on: the package ends 1 MiB short.
            EXPECT_FALSE(put_in_child(cwd, package, "a.package", mib, 3 * mib, path.refusals));
            EXPECT_TRUE(read_tree(cwd) == c.before) << "the folder changed";

            // The same range, within the package, is written whole.
            EXPECT_TRUE(put_in_child(cwd, package, "a.package", mib, 2 * mib, path.refusals));
            EXPECT_TRUE(read_tree(cwd) == (Files{{"a.package", bytes.substr(mib)}})) << "not the range's bytes";
        }
    }
}

}  // namespace
}  // namespace s3unpack::testing
