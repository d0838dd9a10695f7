// Whether what holds an entry's name is the package being unpacked, decided
// the same way on every platform from what each platform sees.
#pragma once

#include <utility>

#include "package_file.h"
#include "source_range.h"

namespace s3unpack {

// What holds a name, seen without following a link.
struct NameHolder {
    enum Kind { file, link, other } kind = other;  // a regular file, a symbolic link, anything else
    FileFacts facts;
};

// What a name leads to, opened for reading (through a link, if it is one):
// `file` is empty when it could not be opened or asked what it is.
struct ReachedFile {
    PackageFileHandle file;
    bool regular = false;  // a regular file, not a folder or a special file
    FileFacts facts;
};

// Whether `holder` is the package of `source` or the link it was named by:
// the same file or link by its identity; or a file of the package's size
// that holds the package's bytes; or a link of that link's size that leads
// to such a file. `reach(through_link)` opens what the name leads to, asked
// only when the holder's size is the package's (or the link's). What cannot
// be opened or read may be the package, and counts as it.
template <typename Reach>
bool is_the_package(const NameHolder& holder, const SourceRange& source, Reach reach) {
    const PackageIdentity& package = source.package_identity;
    const bool link = holder.kind == NameHolder::link;
    const Likeness like = link ? (package.link ? likeness(holder.facts, *package.link) : Likeness::other)
                          : holder.kind == NameHolder::file ? likeness(holder.facts, package.file)
                                                            : Likeness::other;
    if (like != Likeness::same_size) {
        return like == Likeness::same_file;
    }
    const ReachedFile reached = reach(link);
    if (!reached.file || reached.facts.id == package.file.id) {
        return true;
    }
    if (!reached.regular || reached.facts.size != package.file.size) {
        return false;
    }
    return source.package == nullptr || holds_the_package(*source.package, *reached.file, package.file.size);
}

}  // namespace s3unpack
