// The benchmark's plain-copy yardstick: for each entry the simplest copy
// there is (one seek, one read of the whole entry into one buffer, one
// write), with positions and lengths given up front, no manifest to read and
// no care for the folder it writes into.
//
//   baseline_copy LIST
// LIST lines: "package PATH" opens a package; "POSITION LENGTH NAME" copies an
// entry of the last opened package into NAME.
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LIST\n", argv[0]);
        return 2;
    }
    std::ifstream list(argv[1]);
    std::FILE* package = nullptr;
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::string first;
        fields >> first;
        if (first == "package") {
            std::string path;
            std::getline(fields >> std::ws, path);
            if (package != nullptr) {
                std::fclose(package);
            }
            package = std::fopen(path.c_str(), "rb");
            if (package == nullptr) {
                std::perror(path.c_str());
                return 1;
            }
            continue;
        }
        long long position = std::stoll(first);
        std::size_t length = 0;
        std::string name;
        fields >> length;
        std::getline(fields >> std::ws, name);
        const auto data = std::make_unique_for_overwrite<char[]>(length);
        if (package == nullptr || fseeko(package, position, SEEK_SET) != 0 ||
            std::fread(data.get(), 1, length, package) != length) {
            std::fprintf(stderr, "cannot read %s\n", name.c_str());
            return 1;
        }
        std::FILE* out = std::fopen(name.c_str(), "wb");
        if (out == nullptr || std::fwrite(data.get(), 1, length, out) != length || std::fclose(out) != 0) {
            std::fprintf(stderr, "cannot write %s\n", name.c_str());
            return 1;
        }
    }
    if (package != nullptr) {
        std::fclose(package);
    }
    return 0;
}
