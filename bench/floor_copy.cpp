// The benchmark's floor for small files: the least work that still leaves,
// after a kill at any moment, each name with nothing or with all its bytes.
// Each entry is written to a file with no name (O_TMPFILE in the current
// folder), once, and linked in under its name only when complete:
//
//   openat(".", O_TMPFILE), pread, write, linkat, close
//
// and nothing else: positions and lengths are given up front, so there is no
// header or manifest to read and no name to check, and nothing looks at the
// folder first. An entry larger than the one fixed buffer is copied through
// it a piece at a time, so the memory stays bounded. Where a name is taken
// (a folder that holds an older version of the files), the link refuses it,
// and from then on each file is linked under a temporary name, exchanged
// with the old file in one step and the old file removed:
//
//   openat(".", O_TMPFILE), pread, write, linkat, renameat2, unlinkat, close
//
// Linux only.
//
//   floor_copy LIST
// LIST lines (the baseline copier's): "package PATH" opens a package;
// "POSITION LENGTH NAME" copies an entry of the last opened package into NAME.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

// As large as the tool's own copy buffer.
constexpr std::size_t buffer_size = std::size_t{1} << 20;
char buffer[buffer_size];

[[noreturn]] void fail(const std::string& what) {
    std::perror(what.c_str());
    std::exit(1);
}

// Cleared once the kernel refused a link through the descriptor itself,
// which older kernels allow only with a capability.
bool empty_path_links = true;

// Links the complete unnamed `file` in as `name`: through the descriptor
// itself, or through /proc where that is refused. 0 or the error.
int link_in(int file, const char* name) {
    if (empty_path_links) {
        if (linkat(file, "", AT_FDCWD, name, AT_EMPTY_PATH) == 0) {
            return 0;
        }
        if (errno != ENOENT && errno != EPERM) {
            return errno;
        }
        empty_path_links = false;
    }
    char own_path[32];
    std::snprintf(own_path, sizeof own_path, "/proc/self/fd/%d", file);
    return linkat(AT_FDCWD, own_path, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// Set once a name was found taken: from then on every file is linked in
// under a temporary name and exchanged with the old one in one step, and the
// old file removed (renaming over the old file would make ext4 force the new
// file's blocks out to disk at once).
bool replacing = false;

// Gives the complete unnamed `file` the name `name`; false on an error.
bool name_file(int file, const std::string& name) {
    if (!replacing) {
        const int error = link_in(file, name.c_str());
        if (error != EEXIST) {
            return error == 0;
        }
        replacing = true;
    }
    static const std::string temporary = ".floor-" + std::to_string(getpid()) + ".tmp";
    if (link_in(file, temporary.c_str()) != 0) {
        return false;
    }
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, name.c_str(), RENAME_EXCHANGE) == 0) {
        return unlinkat(AT_FDCWD, temporary.c_str(), 0) == 0;
    }
    // The name is free after all.
    return errno == ENOENT &&
           renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0;
}

void copy_entry(int package, std::uint64_t position, std::uint64_t length, const std::string& name) {
    const int file = openat(AT_FDCWD, ".", O_TMPFILE | O_WRONLY, 0666);
    if (file < 0) {
        fail("unnamed file for " + name);
    }
    while (length > 0) {
        const std::size_t wanted = length < buffer_size ? static_cast<std::size_t>(length) : buffer_size;
        const ssize_t got = pread(package, buffer, wanted, static_cast<off_t>(position));
        if (got <= 0 || write(file, buffer, static_cast<std::size_t>(got)) != got) {
            fail("copy of " + name);
        }
        position += static_cast<std::uint64_t>(got);
        length -= static_cast<std::uint64_t>(got);
    }
    if (!name_file(file, name) || close(file) != 0) {
        fail("link of " + name);
    }
}

// The number at the start of `rest`, which then starts after it and the
// blanks that follow.
std::uint64_t take_number(std::string_view& rest) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (error != std::errc{}) {
        std::fprintf(stderr, "not a number: %.*s\n", static_cast<int>(rest.size()), rest.data());
        std::exit(1);
    }
    rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LIST\n", argv[0]);
        return 2;
    }
    std::ifstream list_file(argv[1], std::ios::binary);
    if (!list_file) {
        fail(argv[1]);
    }
    const std::string list{std::istreambuf_iterator<char>(list_file), std::istreambuf_iterator<char>()};
    constexpr std::string_view package_tag = "package ";
    int package = -1;
    for (std::size_t start = 0; start < list.size();) {
        std::size_t end = list.find('\n', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        std::string_view line(list.data() + start, end - start);
        start = end + 1;
        if (line.empty()) {
            continue;
        }
        if (line.starts_with(package_tag)) {
            const std::string path(line.substr(package_tag.size()));
            if (package >= 0) {
                close(package);
            }
            package = open(path.c_str(), O_RDONLY);
            if (package < 0) {
                fail(path);
            }
            continue;
        }
        const std::uint64_t position = take_number(line);
        const std::uint64_t length = take_number(line);
        if (package < 0) {
            std::fprintf(stderr, "an entry before any package\n");
            return 1;
        }
        copy_entry(package, position, length, std::string(line));
    }
    if (package >= 0) {
        close(package);
    }
    return 0;
}
