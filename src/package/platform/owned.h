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

}  // namespace s3unpack
