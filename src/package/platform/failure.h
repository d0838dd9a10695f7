// Why an entry was not written, as far as the tool can tell: the platform's
// steps say what the system answered, the package logic adds its own
// reasons. Carried up to where it is reported.
#pragma once

namespace s3unpack {

enum class Failure : unsigned char {
    none,               // nothing failed: the file was written
    leaves_folder,      // the name would put the file outside the working directory
    name_not_allowed,   // a name that this system cannot store as written
    not_in_package,     // the package does not hold the entry's bytes, or its numbers are broken
    package_unread,     // the package's disk failed to give the entry's bytes
    is_the_package,     // the name is the package being unpacked
    in_use,             // another program has the file open
    not_writable,       // the file or a folder on its way is read-only or not the user's
    disk_full,          // no room left, a quota, or a file-size limit
    no_folder,          // a folder in the name is missing, or is a file or a link
    folder_in_the_way,  // a folder has the entry's name
    other,              // anything else the system refused
};

}  // namespace s3unpack
