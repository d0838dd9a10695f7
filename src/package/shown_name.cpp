#include "shown_name.h"

#include <algorithm>

namespace s3unpack {

namespace {

bool is_control(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// Gives `name` as shown to `out`, piece by piece: each run of bytes shown as
// they are in one piece, then each control byte written out.
template <typename Out>
void show_name(std::string_view name, Out out) {
    for (auto at = name.begin(); at != name.end();) {
        const auto control = std::find_if(at, name.end(), is_control);
        if (control != at) {
            out(std::string_view(at, control));
        }
        if (control == name.end()) {
            break;
        }
        if (*control == '\n') {
            out("\\n");
        } else if (*control == '\r') {
            out("\\r");
        } else if (*control == '\t') {
            out("\\t");
        } else {
            constexpr char digits[] = "0123456789abcdef";
            const auto byte = static_cast<unsigned char>(*control);
            const char escape[] = {'\\', 'x', digits[byte >> 4], digits[byte & 0xF]};
            out(std::string_view(escape, sizeof escape));
        }
        at = control + 1;
    }
}

}  // namespace

void append_shown_name(std::string& out, std::string_view name) {
    show_name(name, [&out](std::string_view piece) { out += piece; });
}

std::string shown_name(std::string_view name) {
    std::string shown;
    append_shown_name(shown, name);
    return shown;
}

}  // namespace s3unpack
