#include "closing_lines.h"

#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "package/shown_text.h"

namespace s3unpack {

namespace {

// How many packages, and how many names written more than once, are named;
// the rest are counted.
constexpr std::size_t packages_named = 10;
constexpr std::size_t names_again_named = 10;

// What the window says of each failure of an entry, by value, in the order
// of Failure, none first: why, and what to do, in words that fit a drop and
// a Send to alike.
constexpr std::string_view failure_reasons[] = {
    "",
    "its name would put it outside the folder: ask the package's creator for a fixed package",
    "Windows does not allow that name for a file, so the game cannot load it either: ask the package's creator "
    "for a fixed package",
    "the package is cut short or damaged there: download it again",
    "the disk that holds the package could not be read there: copy the package to another disk, then unpack it "
    "from there",
    "that name is the package itself, which is kept: move the package to another folder, then unpack it again",
    "another program has the file open: close the game and its launcher, then unpack the package again",
    "the file or its folder is read-only, or not yours: clear Read-only in its Properties, then unpack the "
    "package again",
    "the disk is full: make room on it, then unpack the package again",
    "a folder in its name is missing, or is a file: make that folder, then unpack the package again",
    "a folder has that name: move that folder away, then unpack the package again",
    "Windows refused to write it: unpack the package again, or into another folder",
};
static_assert(std::size(failure_reasons) == static_cast<std::size_t>(Failure::other) + 1);

// What the window says of each problem of a package, by value, in the order
// of PackageProblem, none first: of one package, and of several at once.
struct ProblemText {
    std::string_view one;
    std::string_view many;
};
constexpr ProblemText problem_texts[] = {
    {"", ""},
    {"a folder, not a package: open it and unpack the packages inside it",
     "folders, not packages: open them and unpack the packages inside them"},
    {"it could not be opened or read: if it is still there, close any program that has it open, then unpack it "
     "again",
     "they could not be opened or read: if they are still there, close any program that has them open, then "
     "unpack them again"},
    {"its disk could not be read: copy it to another disk, then unpack it from there",
     "their disk could not be read: copy them to another disk, then unpack them from there"},
    {"a .zip archive: unzip it first, then unpack the .Sims3Pack files from it",
     ".zip archives: unzip them first, then unpack the .Sims3Pack files from them"},
    {"already a .package file: it needs no unpacking, put it in Mods\\Packages as it is",
     "already .package files: they need no unpacking, put them in Mods\\Packages as they are"},
    {"a picture, such as a thumbnail: the game does not load pictures, so leave it out of Mods\\Packages",
     "pictures, such as thumbnails: the game does not load pictures, so leave them out of Mods\\Packages"},
    {"a Sims3Pack that is cut short or damaged: download it again",
     "Sims3Packs that are cut short or damaged: download them again"},
    {"not a Sims3Pack: only .Sims3Pack files can be unpacked",
     "not Sims3Packs: only .Sims3Pack files can be unpacked"},
    {"there was not enough memory for its list of files: close other programs, then unpack it again",
     "there was not enough memory for their lists of files: close other programs, then unpack them again"},
    {"its disk could not be read: copy it to another disk, then unpack it from there",
     "their disk could not be read: copy them to another disk, then unpack them from there"},
    {"its list of files breaks off, so the files after the break are missing: download it again",
     "their lists of files break off, so the files after the breaks are missing: download them again"},
    {"it holds no files, so there is nothing to unpack", "they hold no files, so there is nothing to unpack"},
};
static_assert(std::size(problem_texts) == static_cast<std::size_t>(PackageProblem::no_files) + 1);

std::string_view why(Failure failure) { return failure_reasons[static_cast<std::size_t>(failure)]; }

const ProblemText& why(PackageProblem problem) { return problem_texts[static_cast<std::size_t>(problem)]; }

// Outside text as the window names it: shown as the report shows it, and in
// quotes when it holds a colon, which would read as the end of the name.
std::string named(std::string_view text) {
    std::string name = shown(text);
    return name.find(':') == std::string::npos ? name : "\"" + name + "\"";
}

// "A", "A and B", "A, B and C".
std::string joined(std::span<const std::string> words) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i != 0) {
            out.append(i + 1 == words.size() ? " and " : ", ");
        }
        out.append(words[i]);
    }
    return out;
}

// A package as the player knows it: the name of its file, without folders.
std::string package_name(std::string_view path) {
    const std::size_t separator = path.find_last_of("/\\");
    return named(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

// "1 WHAT" or "N WHATs".
std::string counted(std::size_t count, std::string_view what) {
    return std::to_string(count).append(" ").append(what).append(count == 1 ? "" : "s");
}

std::string package_lines(const PackageTally& package) {
    std::string lines = package_name(package.path).append(":");
    if (package.problem != PackageProblem::none) {
        lines.append(" ").append(why(package.problem).one).append(".");
    }
    lines.append("\n");
    for (const FailedEntry& entry : package.failures) {
        lines.append("  ").append(named(entry.name)).append(": ").append(why(entry.failure)).append(".\n");
    }
    if (package.failed > package.failures.size()) {
        lines.append("  and ").append(counted(package.failed - package.failures.size(), "more file"));
        lines.append(" that failed.\n");
    }
    for (const std::string& name : package.replacements) {
        lines.append("  ").append(named(name)).append(": replaced an older file of that name.\n");
    }
    if (package.replaced > package.replacements.size()) {
        lines.append("  and ").append(counted(package.replaced - package.replacements.size(), "more file"));
        lines.append(" that replaced an older file.\n");
    }
    return lines;
}

// How many names of packages a line of those past the tenth shows; the
// rest are counted.
constexpr std::size_t names_in_a_group = 3;

// "And N more packages", what their files came to, then a line for each
// kind of problem among them, in the order of PackageProblem: the packages
// of that kind by name, and what to do with them.
std::string more_packages_lines(std::span<const PackageTally> more) {
    std::size_t failed = 0;
    std::size_t replaced = 0;
    for (const PackageTally& package : more) {
        failed += package.failed;
        replaced += package.replaced;
    }
    std::string lines = "And " + counted(more.size(), "more package");
    if (failed != 0 || replaced != 0) {
        lines.append(", in which ");
        if (failed != 0) {
            lines.append(counted(failed, "file")).append(" failed");
        }
        if (replaced != 0) {
            lines.append(failed != 0 ? " and " : "").append(counted(replaced, "file"));
            lines.append(" replaced an older file");
        }
    }
    lines.append(".\n");
    std::size_t kind = 0;
    for (const ProblemText& text : problem_texts) {
        const auto problem = static_cast<PackageProblem>(kind++);
        if (problem == PackageProblem::none) {
            continue;  // a package with nothing wrong with it as a whole
        }
        std::vector<std::string> names;
        std::size_t count = 0;
        for (const PackageTally& package : more) {
            if (package.problem == problem && count++ < names_in_a_group) {
                names.push_back(package_name(package.path));
            }
        }
        if (count == 0) {
            continue;
        }
        if (count > names.size()) {
            names.push_back(std::to_string(count - names.size()) + " more");
        }
        lines.append("  ").append(joined(names)).append(": ").append(count == 1 ? text.one : text.many).append(".\n");
    }
    return lines;
}

// A name written more than once: by one package, which lists it again; or
// by several, each but the last of which lost its file to the next, with
// what to do to keep another one.
std::string written_again_lines(const WrittenAgain& again) {
    std::vector<std::string> spellings;
    for (const std::string& spelling : again.spellings) {
        spellings.push_back(named(spelling));
    }
    std::string line = spellings.front();
    if (spellings.size() > 1) {
        line.append(" (also spelt ").append(joined(std::span(spellings).subspan(1)));
        line.append(spellings.size() == 2 ? ", which names the same file)" : ", which name the same file)");
    }
    if (again.packages.size() == 1) {
        line.append(" is listed ").append(std::to_string(again.times)).append(" times in ");
        return line.append(package_name(again.packages.front())).append(": the file holds the last one.\n");
    }
    std::vector<std::string> packages;
    std::vector<std::string> lost;
    for (const std::string& package : again.packages) {
        packages.push_back(package_name(package));
        if (package != again.last_package) {
            lost.push_back(packages.back());
        }
    }
    line.append(" came in ").append(joined(packages)).append(". The file holds the one from ");
    line.append(package_name(again.last_package)).append(lost.size() == 1 ? ", and the one from " : ", and the ones from ");
    line.append(joined(lost));
    line.append(lost.size() == 1 ? " was" : " were").append(" replaced. To keep ");
    if (lost.size() == 1) {
        line.append("that one instead, unpack ").append(lost.front());
    } else {
        line.append("another one instead, unpack its package");
    }
    return line.append(" again on its own.\n");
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
        lines.append(more_packages_lines(std::span(tally.packages).subspan(packages_named)));
    }
    for (std::size_t i = 0; i < tally.written_again.size() && i < names_again_named; ++i) {
        lines.append(written_again_lines(tally.written_again[i]));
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
                "To unpack downloads into the game's Mods\\Packages folder, with Send to:\n"
                "  1. Right-click s3unpack.exe and create a shortcut to it.\n"
                "  2. In the shortcut's Properties, set Start in to your Mods\\Packages folder.\n"
                "  3. Press Win+R, type shell:sendto and press Enter; move the shortcut there.\n"
                "Then right-click a .Sims3Pack and choose Send to, then the shortcut.\n"
                "Dropped onto that shortcut, downloads unpack into Mods\\Packages too;\n"
                "dropped onto s3unpack.exe itself, they unpack beside the download,\n"
                "where the game does not look.\n"
                "Run from a terminal, s3unpack unpacks into the current folder.\n");
}

}  // namespace s3unpack
