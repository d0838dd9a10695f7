#include "closing_lines.h"

#include <iterator>

#include "package/shown_text.h"

namespace s3unpack {

namespace {

// How many packages are named with their failures; the rest are counted.
constexpr std::size_t packages_named = 10;

std::string_view why(Failure failure) {
    // By the failure's value, in the order of Failure, none first.
    constexpr std::string_view failures[] = {
        "",
        "its name would put it outside the folder",
        "Windows does not allow that name for a file",
        "the package is cut short or damaged there",
        "that name is the package itself",
        "another program has the file open: close the game or its launcher, then drop the package again",
        "the file or its folder is read-only, or not yours",
        "the disk is full",
        "a folder in its name is missing, or is a file",
        "a folder has that name",
        "Windows refused to write it",
    };
    static_assert(std::size(failures) == static_cast<std::size_t>(Failure::other) + 1);
    return failures[static_cast<std::size_t>(failure)];
}

std::string_view why(PackageProblem problem) {
    if (problem == PackageProblem::unreadable) {
        return "it could not be opened or read";
    }
    if (problem == PackageProblem::not_a_package) {
        return "it is not a Sims3Pack, or it is cut short";
    }
    return "its list of files breaks off, so the files after the break are missing";
}

// A package as the player knows it: the name of its file, without folders.
std::string package_name(std::string_view path) {
    const std::size_t separator = path.find_last_of("/\\");
    return shown(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

// "1 file" or "N files".
std::string files(std::size_t count) { return std::to_string(count).append(count == 1 ? " file" : " files"); }

std::string package_lines(const PackageTally& package) {
    std::string lines = package_name(package.path).append(":");
    if (package.problem != PackageProblem::none) {
        lines.append(" ").append(why(package.problem)).append(".");
    }
    lines.append("\n");
    for (const FailedEntry& entry : package.failures) {
        lines.append("  ").append(shown(entry.name)).append(": ").append(why(entry.failure)).append(".\n");
    }
    if (package.failed > package.failures.size()) {
        const std::size_t more = package.failed - package.failures.size();
        lines.append("  and ").append(std::to_string(more)).append(more == 1 ? " more file" : " more files");
        lines.append(" that failed.\n");
    }
    return lines;
}

}  // namespace

std::string closing_lines(const RunTally& tally, std::string_view folder, std::string_view version) {
    std::string lines = std::string("\ns3unpack ").append(version).append("\n");
    lines.append(tally.written == 0 ? "No file was written." : files(tally.written).append(" written."));
    if (tally.failed != 0) {
        lines.append(" ").append(files(tally.failed)).append(" failed.");
    }
    lines.append("\n");
    for (std::size_t i = 0; i < tally.troubled.size() && i < packages_named; ++i) {
        lines.append(package_lines(tally.troubled[i]));
    }
    if (tally.troubled.size() > packages_named) {
        lines.append("And ")
            .append(std::to_string(tally.troubled.size() - packages_named))
            .append(" more packages with a failure: the report above names them.\n");
    }
    if (tally.written != 0) {
        lines.append("The files are in ").append(folder).append(".\n");
    }
    return lines;
}

std::string usage_lines(std::string_view version) {
    return std::string("\ns3unpack ")
        .append(version)
        .append("\nDrop one or more .Sims3Pack files onto s3unpack.exe, or run it in a terminal.\n");
}

}  // namespace s3unpack
