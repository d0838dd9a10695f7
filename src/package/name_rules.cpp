#include "name_rules.h"

#include <array>
#include <cstddef>

#include "ascii.h"
#include "utf8.h"

namespace s3unpack {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Calls `visit` with each component of `name`, split at both separators;
// stops and yields true as soon as `visit` does.
template <typename Visit>
bool any_component(std::string_view name, Visit visit) {
    std::size_t start = 0;
    std::size_t at = 0;
    for (const char c : name) {
        if (is_separator(c)) {
            if (visit(name.substr(start, at - start))) {
                return true;
            }
            start = at + 1;
        }
        ++at;
    }
    return visit(name.substr(start));
}

// CON, NUL, COM1, "nul.txt", "Com1 .png": Windows opens the device instead
// of a file, whatever follows the first dot.
bool is_device_name(std::string_view component) {
    std::string_view stem = component.substr(0, component.find('.'));
    while (!stem.empty() && stem.back() == ' ') {
        stem.remove_suffix(1);
    }
    static constexpr std::array<std::string_view, 6> devices = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const std::string_view device : devices) {
        if (equal_ignoring_ascii_case(stem, device)) {
            return true;
        }
    }
    if (stem.size() < 4 || !(equal_ignoring_ascii_case(stem.substr(0, 3), "COM") ||
                             equal_ignoring_ascii_case(stem.substr(0, 3), "LPT"))) {
        return false;
    }
    const std::string_view number = stem.substr(3);
    // COM1 to COM9, and COM followed by a superscript 1, 2 or 3 in UTF-8.
    return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xC2\xB9" ||
           number == "\xC2\xB2" || number == "\xC2\xB3";
}

bool is_reserved_component(std::string_view component) {
    if (component.empty() || component == "." || component == "..") {
        return false;
    }
    // Windows drops a trailing dot or space: "foo." would become "foo".
    if (component.back() == '.' || component.back() == ' ') {
        return true;
    }
    for (const char c : component) {
        const auto byte = static_cast<unsigned char>(c);
        // A colon also names an alternate data stream ("a.package:x").
        if ((byte >= 1 && byte <= 31) || c == '"' || c == '*' || c == ':' || c == '<' || c == '>' ||
            c == '?' || c == '|') {
            return true;
        }
    }
    return is_device_name(component);
}

}  // namespace

bool is_reserved_on_windows(std::string_view name) {
    return !is_valid_utf8(name) || any_component(name, is_reserved_component);
}

Failure name_failure(std::string_view name, NameRules rules) {
    if (!name.empty() && is_separator(name[0])) {
        return Failure::leaves_folder;  // rooted: "/x", "\x", "\\server\share"
    }
    if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':') {
        return Failure::leaves_folder;  // drive: "C:x", "c:\x"
    }
    if (any_component(name, [](std::string_view component) { return component == ".."; })) {
        return Failure::leaves_folder;
    }
    const std::size_t last_separator = rules == NameRules::windows ? name.find_last_of("/\\") : name.rfind('/');
    const std::string_view leaf = last_separator == std::string_view::npos ? name : name.substr(last_separator + 1);
    if (leaf.empty() || leaf == ".") {
        return Failure::name_not_allowed;  // a folder: "", "sub/", "./."
    }
    if (rules == NameRules::windows && is_reserved_on_windows(name)) {
        return Failure::name_not_allowed;
    }
    return Failure::none;
}

bool may_write_name(std::string_view name, NameRules rules) { return name_failure(name, rules) == Failure::none; }

std::string resolved_path(std::string_view name, NameRules rules) {
    std::string path;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = rules == NameRules::windows ? name.find_first_of("/\\", start) : name.find('/', start);
        end = end == std::string_view::npos ? name.size() : end;
        const std::string_view component = name.substr(start, end - start);
        if (!component.empty() && component != ".") {
            path.append(path.empty() ? "" : "/").append(component);
        }
        start = end + 1;
    }
    return path;
}

}  // namespace s3unpack
