// The reasons that a window of the program's own gives, as the tests expect
// them: why an entry failed or a package was not unpacked, and what to do.
// Written out here once, not taken from the tool, so that a test fails when
// the tool says something else; one reason a line, as the window says it
// before its lines are fitted to its width.
#pragma once

#include <string>
#include <string_view>

namespace s3unpack::testing::window {

// Why an entry failed, and what to do.
inline constexpr std::string_view leaves_folder = "its name would put it outside the folder: ask the package's creator for a fixed package";
inline constexpr std::string_view name_not_allowed = "Windows does not allow that name for a file, so the game cannot load it either: ask the package's creator for a fixed package";
inline constexpr std::string_view not_in_package = "the package is cut short or damaged there: download it again";
inline constexpr std::string_view package_unread = "the disk that holds the package could not be read there: copy the package to another disk, then unpack it from there";
inline constexpr std::string_view is_the_package = "that name is the package itself, which is kept: move the package to another folder, then unpack it again";
inline constexpr std::string_view in_use = "another program has the file open: close the game and its launcher, then unpack the package again";
inline constexpr std::string_view not_writable = "the file or its folder is read-only, or not yours: clear Read-only in its Properties, then unpack the package again";
inline constexpr std::string_view disk_full = "the disk is full: make room on it, then unpack the package again";
inline constexpr std::string_view no_folder = "a folder in its name is missing, or is a file: make that folder, then unpack the package again";
inline constexpr std::string_view folder_in_the_way = "a folder has that name: move that folder away, then unpack the package again";
inline constexpr std::string_view refused = "Windows refused to write it: unpack the package again, or into another folder";

// Why a package was not unpacked, and what to do.
inline constexpr std::string_view folder = "a folder, not a package: open it and unpack the packages inside it";
inline constexpr std::string_view unreadable = "it could not be opened or read: if it is still there, close any program that has it open, then unpack it again";
inline constexpr std::string_view disk_unread = "its disk could not be read: copy it to another disk, then unpack it from there";
inline constexpr std::string_view zip = "a .zip archive: unzip it first, then unpack the .Sims3Pack files from it";
inline constexpr std::string_view package_file = "already a .package file: it needs no unpacking, put it in Mods\\Packages as it is";
inline constexpr std::string_view picture = "a picture, such as a thumbnail: the game does not load pictures, so leave it out of Mods\\Packages";
inline constexpr std::string_view pictures = "pictures, such as thumbnails: the game does not load pictures, so leave them out of Mods\\Packages";
inline constexpr std::string_view damaged = "a Sims3Pack that is cut short or damaged: download it again";
inline constexpr std::string_view not_a_package = "not a Sims3Pack: only .Sims3Pack files can be unpacked";
inline constexpr std::string_view out_of_memory = "there was not enough memory for its list of files: close other programs, then unpack it again";
inline constexpr std::string_view cut_short = "its list of files breaks off, so the files after the break are missing: download it again";
inline constexpr std::string_view no_files = "it holds no files, so there is nothing to unpack";
inline constexpr std::string_view without_files = "they hold no files, so there is nothing to unpack";

// "  NAME: REASON.\n", an entry's line under its package.
inline std::string entry_line(std::string_view name, std::string_view reason) {
    return std::string("  ").append(name).append(": ").append(reason).append(".\n");
}

// "NAME: REASON.\n", a package's line.
inline std::string package_line(std::string_view name, std::string_view reason) {
    return std::string(name).append(": ").append(reason).append(".\n");
}

}  // namespace s3unpack::testing::window
