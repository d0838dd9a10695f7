// version_info PROGRAM.exe: prints what a Windows program says about itself,
// one `Name=Value` line each, for a test to compare with what the build put in:
//   - every string of its version resource in the first listed language,
//     e.g. `FileVersion=1.0.0`, and `Translation=040904b0` for that language;
//   - the fixed file and product versions, `FixedFileVersion=1.0.0.0` and
//     `FixedProductVersion=1.0.0.0`;
//   - from its embedded application manifest (RT_MANIFEST resource 1), the
//     assembly version, `Manifest.version=1.0.0.0`, and the text of each
//     Windows setting it checks for, e.g. `Manifest.longPathAware=true`.
// Exits 1, with the reason on standard error, when the program cannot be read
// or lacks the version resource or the manifest.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "probe_usage.h"

namespace {

std::string utf8(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string converted(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), converted.data(),
                        size, nullptr, nullptr);
    return converted;
}

void print(std::string_view name, std::string_view value) {
    std::printf("%.*s=%.*s\n", static_cast<int>(name.size()), name.data(),
                static_cast<int>(value.size()), value.data());
}

int fail(const char* what) {
    std::fprintf(stderr, "version_info: %s (error %lu)\n", what, GetLastError());
    return 1;
}

std::string dotted(DWORD high, DWORD low) {
    return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." +
           std::to_string(HIWORD(low)) + "." + std::to_string(LOWORD(low));
}

// The text of the first element NAME in an XML document, or nothing when
// there is no such element. Enough for a manifest that the build generates.
bool element_text(std::string_view xml, std::string_view name, std::string& text) {
    std::string open = "<";
    open += name;
    std::string close = "</";
    close.append(name).append(">");
    for (std::size_t at = xml.find(open); at != std::string_view::npos;
         at = xml.find(open, at + 1)) {
        const std::size_t after = at + open.size();
        if (after >= xml.size() || (xml[after] != ' ' && xml[after] != '>')) {
            continue;  // a longer name that starts with NAME
        }
        const std::size_t start = xml.find('>', after);
        const std::size_t end = xml.find(close, after);
        if (start == std::string_view::npos || end == std::string_view::npos || end < start) {
            return false;
        }
        text = xml.substr(start + 1, end - start - 1);
        return true;
    }
    return false;
}

// The value of the attribute NAME of the first element ELEMENT.
bool attribute(std::string_view xml, std::string_view element, std::string_view name,
               std::string& value) {
    std::string open = "<";
    open.append(element).append(" ");
    const std::size_t at = xml.find(open);
    if (at == std::string_view::npos) {
        return false;
    }
    const std::string_view tag = xml.substr(at, xml.find('>', at) - at);
    std::string key = " ";
    key.append(name).append("=\"");
    const std::size_t start = tag.find(key);
    if (start == std::string_view::npos) {
        return false;
    }
    const std::size_t end = tag.find('"', start + key.size());
    if (end == std::string_view::npos) {
        return false;
    }
    value = tag.substr(start + key.size(), end - start - key.size());
    return true;
}

int print_version_resource(const wchar_t* path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0) {
        return fail("no version resource");
    }
    std::vector<unsigned char> info(size);
    if (!GetFileVersionInfoW(path, 0, size, info.data())) {
        return fail("GetFileVersionInfoW failed");
    }

    struct Translation {
        WORD language;
        WORD code_page;
    };
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", &value, &length) ||
        length < sizeof(Translation)) {
        return fail("the version resource lists no language");
    }
    const auto* translation = static_cast<const Translation*>(value);
    wchar_t block[9];
    std::swprintf(block, 9, L"%04x%04x", translation->language, translation->code_page);
    print("Translation", utf8(block));

    static constexpr const wchar_t* names[] = {
        L"CompanyName",      L"FileDescription", L"FileVersion", L"InternalName",
        L"LegalCopyright",   L"LegalTrademarks", L"OriginalFilename",
        L"ProductName",      L"ProductVersion",  L"Comments"};
    for (const wchar_t* name : names) {
        const std::wstring query = std::wstring(L"\\StringFileInfo\\") + block + L"\\" + name;
        if (VerQueryValueW(info.data(), query.c_str(), &value, &length) && length > 0) {
            const auto* text = static_cast<const wchar_t*>(value);
            print(utf8(name), utf8(std::wstring_view(text, wcsnlen(text, length))));
        }
    }

    if (!VerQueryValueW(info.data(), L"\\", &value, &length) ||
        length < sizeof(VS_FIXEDFILEINFO)) {
        return fail("the version resource has no fixed file information");
    }
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    if (fixed->dwSignature != 0xFEEF04BD) {
        return fail("the fixed file information has a wrong signature");
    }
    print("FixedFileVersion", dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS));
    print("FixedProductVersion", dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS));
    return 0;
}

int print_manifest(const wchar_t* path) {
    const HMODULE module =
        LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) {
        return fail("cannot load the program's resources");
    }
    const HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    if (resource == nullptr) {
        FreeLibrary(module);
        return fail("no application manifest");
    }
    const HGLOBAL loaded = LoadResource(module, resource);
    const void* data = loaded == nullptr ? nullptr : LockResource(loaded);
    if (data == nullptr) {
        FreeLibrary(module);
        return fail("cannot read the application manifest");
    }
    const std::string xml(static_cast<const char*>(data), SizeofResource(module, resource));
    FreeLibrary(module);

    std::string text;
    if (attribute(xml, "assemblyIdentity", "version", text)) {
        print("Manifest.version", text);
    }
    for (const char* setting : {"activeCodePage", "longPathAware", "dpiAware", "heapType"}) {
        if (element_text(xml, setting, text)) {
            print(std::string("Manifest.").append(setting), text);
        }
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (!given_one_program(argc, "version_info")) {
        return 2;
    }
    // Lines end in LF alone, whatever the console does.
    _setmode(_fileno(stdout), _O_BINARY);
    if (const int status = print_version_resource(argv[1]); status != 0) {
        return status;
    }
    return print_manifest(argv[1]);
}
