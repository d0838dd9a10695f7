// An owned object of the system, such as a file descriptor or a HANDLE,
// closed when its owner goes out of scope. Each platform says what it owns
// with a `Kind`:
//
//   struct Kind {
//       using Native = ...;               // the system's own value
//       static Native invalid();          // the value that owns nothing
//       static bool valid(Native native);
//       static Error close(Native native); // the close's error, or no error
//   };
#pragma once

#include <memory>
#include <utility>

namespace s3unpack {

template <typename Kind>
class Owned {
public:
    using Native = typename Kind::Native;

    Owned() = default;
    explicit Owned(Native native) : native_(native) {}
    Owned(Owned&& other) noexcept : native_(other.release()) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) {
            reset();
            native_ = other.release();
        }
        return *this;
    }
    ~Owned() { reset(); }

    Native get() const { return native_; }
    explicit operator bool() const { return Kind::valid(native_); }

    // Closes now, and says what the close reported, such as a write that the
    // file system could not complete.
    auto close_checked() { return Kind::close(release()); }

private:
    Native release() { return std::exchange(native_, Kind::invalid()); }
    void reset() {
        if (*this) {
            Kind::close(release());
        }
    }

    Native native_ = Kind::invalid();
};

// A record that each platform defines for itself (the package file, an open
// folder, a staged file, a console window), which the shared code holds
// without knowing what is inside. Beside each such record its header
// declares `void end_record(Record*) noexcept`, and its platform's files
// define it: how the record ends when its holder goes out of scope.
struct EndRecord {
    template <typename Record>
    void operator()(Record* record) const noexcept {
        end_record(record);
    }
};

template <typename Record>
using Held = std::unique_ptr<Record, EndRecord>;

}  // namespace s3unpack
