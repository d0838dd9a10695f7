#include "closing_lines.h"

#include <iterator>
#include <span>

#include "package/shown_text.h"

namespace s3unpack {

namespace {

// How many packages, and how many names written more than once, are named;
// the rest are counted.
constexpr std::size_t packages_named = 10;
constexpr std::size_t names_again_named = 10;

// What the window says of each failure of an entry and each problem of a
// package, by value, in the order of Failure and of PackageProblem, none
// first.
constexpr std::string_view failure_reasons[] = {
    "",
    "its name would put it outside the folder",
    "Windows does not allow that name for a file: ask the package's creator for a fixed package",
    "the package is cut short or damaged there: download it again",
    "the disk that holds the package could not be read there: check the disk, or copy the package to another one",
    "that name is the package itself",
    "another program has the file open: close the game or its launcher, then drop the package again",
    "the file or its folder is read-only, or not yours",
    "the disk is full",
    "a folder in its name is missing, or is a file",
    "a folder has that name",
    "Windows refused to write it",
};
static_assert(std::size(failure_reasons) == static_cast<std::size_t>(Failure::other) + 1);
constexpr std::string_view problem_reasons[] = {
    "",
    "a folder, not a package: open it and drop the packages inside it",
    "it could not be opened or read",
    "its disk could not be read: check the disk, or copy the package to another one",
    "a .zip archive: unzip it first, then drop the .Sims3Pack files from it",
    "already a .package file: it needs no unpacking, put it in Mods\\Packages as it is",
    "a picture, such as a thumbnail: it needs no unpacking, put it in Mods\\Packages as it is",
    "a Sims3Pack that is cut short or damaged: download it again",
    "not a Sims3Pack: only .Sims3Pack files can be unpacked",
    "it could not be opened or read",
    "its disk could not be read: check the disk, or copy the package to another one",
    "its list of files breaks off, so the files after the break are missing: download it again",
    "it holds no files, so there is nothing to unpack",
};
static_assert(std::size(problem_reasons) == static_cast<std::size_t>(PackageProblem::no_files) + 1);

std::string_view why(Failure failure) { return failure_reasons[static_cast<std::size_t>(failure)]; }

std::string_view why(PackageProblem problem) { return problem_reasons[static_cast<std::size_t>(problem)]; }

// A package as the player knows it: the name of its file, without folders.
std::string package_name(std::string_view path) {
    const std::size_t separator = path.find_last_of("/\\");
    return shown(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

// "1 WHAT" or "N WHATs".
std::string counted(std::size_t count, std::string_view what) {
    return std::to_string(count).append(" ").append(what).append(count == 1 ? "" : "s");
}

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
        lines.append("  and ").append(counted(package.failed - package.failures.size(), "more file"));
        lines.append(" that failed.\n");
    }
    for (const std::string& name : package.replacements) {
        lines.append("  ").append(shown(name)).append(": replaced an older file of that name.\n");
    }
    if (package.replaced > package.replacements.size()) {
        lines.append("  and ").append(counted(package.replaced - package.replacements.size(), "more file"));
        lines.append(" that replaced an older file.\n");
    }
    return lines;
}

// "And N more packages", what their files came to, and how many of them
// could not be unpacked whole or hold no files.
std::string more_packages_line(std::span<const PackageTally> more) {
    std::size_t failed = 0;
    std::size_t replaced = 0;
    std::size_t not_whole = 0;
    std::size_t empty = 0;
    for (const PackageTally& package : more) {
        failed += package.failed;
        replaced += package.replaced;
        not_whole += package.problem != PackageProblem::none && package.problem != PackageProblem::no_files;
        empty += package.problem == PackageProblem::no_files;
    }
    std::string line = "And " + counted(more.size(), "more package");
    if (failed != 0 || replaced != 0) {
        line.append(", in which ");
        if (failed != 0) {
            line.append(counted(failed, "file")).append(" failed");
        }
        if (replaced != 0) {
            line.append(failed != 0 ? " and " : "").append(counted(replaced, "file"));
            line.append(" replaced an older file");
        }
    }
    line.append(".");
    if (not_whole != 0) {
        line.append(" ").append(std::to_string(not_whole)).append(" of these could not be unpacked whole.");
    }
    if (empty != 0) {
        line.append(" ").append(std::to_string(empty)).append(" of these ").append(empty == 1 ? "holds" : "hold");
        line.append(" no files.");
    }
    return line.append("\n");
}

// A name written more than once: its spellings, how often, and which one
// the file holds.
std::string written_again_line(const WrittenAgain& again) {
    std::string line;
    for (std::size_t i = 0; i < again.spellings.size(); ++i) {
        if (i != 0) {
            line.append(i + 1 == again.spellings.size() ? " and " : ", ");
        }
        append_shown(line, again.spellings[i]);
    }
    const std::string times = std::to_string(again.times).append(" times");
    if (again.spellings.size() == 1) {
        line.append(" was written ").append(times).append(": it holds the last one, from ");
    } else {
        line.append(" name one file, written ").append(times).append(": it holds the last one, ");
        append_shown(line, again.last_spelling);
        line.append(" from ");
    }
    return line.append(package_name(again.last_package)).append(".\n");
}

}  // namespace

std::string closing_lines(const RunTally& tally, std::string_view folder, std::string_view version) {
    std::string lines = std::string("\ns3unpack ").append(version).append("\n");
    const std::size_t written = tally.added + tally.replaced;
    if (written == 0) {
        lines.append("No file was written.");
    }
    if (tally.added != 0) {
        lines.append(counted(tally.added, "new file")).append(" written.");
    }
    if (tally.replaced != 0) {
        lines.append(tally.added != 0 ? " " : "").append(counted(tally.replaced, "older file")).append(" replaced.");
    }
    if (tally.failed != 0) {
        lines.append(" ").append(counted(tally.failed, "file")).append(" failed.");
    }
    lines.append("\n");
    for (std::size_t i = 0; i < tally.packages.size() && i < packages_named; ++i) {
        lines.append(package_lines(tally.packages[i]));
    }
    if (tally.packages.size() > packages_named) {
        lines.append(more_packages_line(std::span(tally.packages).subspan(packages_named)));
    }
    for (std::size_t i = 0; i < tally.written_again.size() && i < names_again_named; ++i) {
        lines.append(written_again_line(tally.written_again[i]));
    }
    if (tally.written_again.size() > names_again_named) {
        const std::size_t more = tally.written_again.size() - names_again_named;
        lines.append("And ").append(counted(more, "more name"));
        lines.append(more == 1 ? " was" : " were").append(" written more than once.\n");
    }
    if (written != 0) {
        lines.append("The files are in ");
        append_shown(lines, folder);
        lines.append(".\n");
    }
    return lines;
}

std::string usage_lines(std::string_view version) {
    return std::string("\ns3unpack ")
        .append(version)
        .append("\n"
                "Drop one or more .Sims3Pack files onto s3unpack.exe to unpack them.\n"
                "Their files land beside them: Explorer starts s3unpack in their folder.\n"
                "To unpack into the game's Mods\\Packages folder instead, with Send to:\n"
                "  1. Right-click s3unpack.exe and create a shortcut to it.\n"
                "  2. In the shortcut's Properties, set Start in to your Mods\\Packages folder.\n"
                "  3. Press Win+R, type shell:sendto and press Enter; move the shortcut there.\n"
                "Then right-click a .Sims3Pack and choose Send to, then the shortcut.\n"
                "Run from a terminal, s3unpack unpacks into the current folder.\n");
}

}  // namespace s3unpack
