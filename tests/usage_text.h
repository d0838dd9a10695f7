// The text the tool prints on how to use it, as the tests expect it: the
// usage line, and the lines a double click shows after it. Written out here
// once, not taken from the tool, so that a test of either fails when the
// tool prints something else.
#pragma once

#include <string>
#include <string_view>

namespace s3unpack::testing {

// What the usage line says after the program's name.
inline constexpr std::string_view usage_arguments = " a.Sims3Pack [b.Sims3Pack ...]\n";

// The usage line of a program of that name, as shown.
inline std::string usage_of(std::string_view shown_name) {
    return std::string("usage: ").append(shown_name).append(usage_arguments);
}

// How to use the program from a window, and how to send its files to the
// game, after the version line that follows the usage line.
inline constexpr std::string_view how_to_use = R"(To unpack downloads into the game's Mods\Packages folder, with Send to:
  1. Right-click s3unpack.exe and create a shortcut to it.
  2. In the shortcut's Properties, set Start in to your Mods\Packages folder.
  3. Press Win+R, type shell:sendto and press Enter; move the shortcut there.
Then right-click a .Sims3Pack and choose Send to, then the shortcut.
Dropped onto that shortcut, downloads unpack into Mods\Packages too;
dropped onto s3unpack.exe itself, they unpack beside the download,
where the game does not look.
Run from a terminal, s3unpack unpacks into the current folder.
)";

}  // namespace s3unpack::testing
