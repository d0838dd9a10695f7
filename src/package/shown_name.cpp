#include "shown_name.h"

#include <algorithm>

namespace s3unpack {

namespace {

bool is_control(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

}  // namespace

void append_shown_name(std::string& out, std::string_view name) {
    // Each run of bytes shown as they are goes in one piece, then the control
    // byte after it written out.
    for (auto at = name.begin(); at != name.end();) {
        const auto control = std::find_if(at, name.end(), is_control);
        out.append(at, control);
        if (control == name.end()) {
            break;
        }
        if (*control == '\n') {
            out += "\\n";
        } else if (*control == '\r') {
            out += "\\r";
        } else if (*control == '\t') {
            out += "\\t";
        } else {
            constexpr char digits[] = "0123456789abcdef";
            const auto byte = static_cast<unsigned char>(*control);
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 0xF];
        }
        at = control + 1;
    }
}

std::string shown_name(std::string_view name) {
    std::string shown;
    append_shown_name(shown, name);
    return shown;
}

}  // namespace s3unpack
