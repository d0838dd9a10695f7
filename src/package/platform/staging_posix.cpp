// Staging on POSIX systems other than Linux, and in the portable build:
// every entry is written under a temporary name (temporary_name_posix.cpp).
#include "output_disk_posix.h"

namespace s3unpack::disk {

StagedHandle open_staged(Folder& folder) { return create_temporary(folder); }

Commit commit_staged(Folder& folder, StagedHandle& staged, bool replacing) {
    return commit_temporary(staged, folder.leaf, replacing);
}

}  // namespace s3unpack::disk
