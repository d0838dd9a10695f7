// What a file that is not a package is, for the player to be told what to do
// with it: told by its first bytes, and where they say nothing known, by the
// ending of its name. Pure: bytes and a name in, a verdict out.
#pragma once

#include <string_view>

#include "outcome.h"

namespace s3unpack {

// Why the file at `path`, whose first bytes are `head` (all of them when it
// is shorter than the header), is not a package it can unpack: a .zip
// archive ("PK\3\4" and the other zip signatures), a .package file ("DBPF"),
// a PNG or JPEG picture, a Sims3Pack cut short or damaged (the magic, or as
// much of it as the file holds, at its place), and failing those, by the
// name's ending, in any letter case: .zip, .package, .png, .jpg or .jpeg, and
// .Sims3Pack for a damaged one. Anything else is PackageProblem::not_a_package.
PackageProblem kind_of_other_file(std::string_view head, std::string_view path);

}  // namespace s3unpack
