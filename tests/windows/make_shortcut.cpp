// make_shortcut LINK.lnk TARGET [START_IN]: saves a shortcut to TARGET as
// LINK.lnk through the shell's own link object, as Explorer's "Create
// shortcut" does, with START_IN as its working directory ("Start in" in the
// shortcut's Properties); without START_IN, or with an empty one, the
// shortcut has none. Exits 1, with the failing step on standard error.
//
// make_shortcut --send-to NAME.lnk TARGET [START_IN]: the same, saved as
// NAME.lnk in the user's Send to folder (shell:sendto, which the shell
// gives as CSIDL_SENDTO), as a player puts it there for Explorer's
// Send to menu; prints the shortcut's full path, in UTF-8, on standard
// output.
#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

int fail(const char* what, HRESULT result) {
    std::fprintf(stderr, "make_shortcut: %s failed (0x%08lx)\n", what, static_cast<unsigned long>(result));
    return 1;
}

// Holds a COM interface pointer and releases it.
template <typename Interface>
class Held {
public:
    Held() = default;
    ~Held() {
        if (pointer_ != nullptr) {
            pointer_->Release();
        }
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Interface* operator->() const { return pointer_; }
    void** out() { return reinterpret_cast<void**>(&pointer_); }

private:
    Interface* pointer_ = nullptr;
};

// COM, initialized on this thread for as long as it lives.
class ComSession {
public:
    ComSession() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComSession() {
        if (SUCCEEDED(result_)) {
            CoUninitialize();
        }
    }
    ComSession(const ComSession&) = delete;
    ComSession& operator=(const ComSession&) = delete;
    HRESULT result() const { return result_; }

private:
    HRESULT result_;
};

int save_shortcut(const wchar_t* link, const wchar_t* target, const wchar_t* start_in) {
    Held<IShellLinkW> shortcut;
    HRESULT result =
        CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, shortcut.out());
    if (FAILED(result)) {
        return fail("CoCreateInstance(CLSID_ShellLink)", result);
    }
    if (result = shortcut->SetPath(target); FAILED(result)) {
        return fail("IShellLinkW::SetPath", result);
    }
    if (start_in != nullptr && *start_in != L'\0') {
        if (result = shortcut->SetWorkingDirectory(start_in); FAILED(result)) {
            return fail("IShellLinkW::SetWorkingDirectory", result);
        }
    }
    Held<IPersistFile> file;
    if (result = shortcut->QueryInterface(IID_IPersistFile, file.out()); FAILED(result)) {
        return fail("QueryInterface(IPersistFile)", result);
    }
    if (result = file->Save(link, TRUE); FAILED(result)) {
        return fail("IPersistFile::Save", result);
    }
    return 0;
}

// The user's Send to folder, made if it is not there yet; empty when the
// shell cannot give it.
std::wstring send_to_folder() {
    wchar_t folder[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_SENDTO | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, folder))) {
        return {};
    }
    return folder;
}

std::string utf8(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(size > 0 ? size : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, bytes.data(), size, nullptr, nullptr);
    bytes.resize(bytes.size() - 1);
    return bytes;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const bool send_to = argc > 1 && std::wcscmp(argv[1], L"--send-to") == 0;
    if (send_to) {
        --argc;
        ++argv;
    }
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: make_shortcut [--send-to] LINK.lnk TARGET [START_IN]\n");
        return 2;
    }
    const ComSession com;
    if (FAILED(com.result())) {
        return fail("CoInitializeEx", com.result());
    }
    std::wstring link = argv[1];
    if (send_to) {
        const std::wstring folder = send_to_folder();
        if (folder.empty()) {
            return fail("SHGetFolderPathW(CSIDL_SENDTO)", E_FAIL);
        }
        link = folder + L"\\" + link;
    }
    if (const int status = save_shortcut(link.c_str(), argv[2], argc == 4 ? argv[3] : nullptr); status != 0) {
        return status;
    }
    if (send_to) {
        std::printf("%s\n", utf8(link).c_str());
    }
    return 0;
}
