// open_shortcut LINK.lnk [FILE...]: opens a shortcut for files, as Explorer
// does when they are dropped onto it: the shell (ShellExecuteExW) opens
// LINK.lnk with the files, each quoted, as its arguments, and starts the
// shortcut's program with them in the shortcut's working directory. Waits
// until every process started that way has ended, at most a minute, then
// says how many there were and exits 0. Exits 1, with the reason on
// standard error, when the shell fails, starts nothing, or what it started
// still runs after the minute (it is left running).
//
// The shell need not hand back the process that it started for a shortcut
// (Wine does not), so this program waits on a job object instead: it joins
// a job first, every process started from it joins the job too, and the
// wait ends when it is alone in the job again. It asks for the desktop
// window before that, so that a desktop process that the system starts on
// first use and keeps (as Wine does) does not join the job.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

constexpr ULONGLONG time_limit_ms = 60'000;

int fail(const char* what) {
    std::fprintf(stderr, "open_shortcut: %s (error %lu)\n", what, GetLastError());
    return 1;
}

// A job that holds this process and every process started from it.
class Job {
public:
    Job() : handle_(CreateJobObjectW(nullptr, nullptr)) {}
    ~Job() {
        if (handle_ != nullptr) {
            CloseHandle(handle_);
        }
    }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    bool join() const { return handle_ != nullptr && AssignProcessToJobObject(handle_, GetCurrentProcess()); }
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting() const {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
        QueryInformationJobObject(handle_, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr);
        return info;
    }

private:
    HANDLE handle_;
};

std::wstring quoted_files(int argc, wchar_t** argv) {
    std::wstring files;
    for (int i = 2; i < argc; ++i) {
        if (!files.empty()) {
            files += L' ';
        }
        files.append(L"\"").append(argv[i]).append(L"\"");
    }
    return files;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: open_shortcut LINK.lnk [FILE...]\n");
        return 2;
    }
    GetDesktopWindow();
    const Job job;
    if (!job.join()) {
        return fail("cannot join a job object");
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {
        return fail("CoInitializeEx failed");
    }

    const std::wstring files = quoted_files(argc, argv);
    SHELLEXECUTEINFOW open{};
    open.cbSize = sizeof open;
    open.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    open.lpVerb = L"open";
    open.lpFile = argv[1];
    open.lpParameters = files.c_str();
    open.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&open)) {
        return fail("ShellExecuteExW failed");
    }
    if (open.hProcess != nullptr) {
        CloseHandle(open.hProcess);  // the job is waited for either way
    }

    const ULONGLONG deadline = GetTickCount64() + time_limit_ms;
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info = job.accounting();
    while (info.ActiveProcesses > 1) {
        if (GetTickCount64() > deadline) {
            std::fprintf(stderr, "open_shortcut: what the shell started still runs after %llu s\n",
                         time_limit_ms / 1000);
            return 1;
        }
        Sleep(50);
        info = job.accounting();
    }
    const unsigned long started = info.TotalProcesses - 1;
    if (started == 0) {
        std::fprintf(stderr, "open_shortcut: the shell started nothing for %ls\n", argv[1]);
        return 1;
    }
    std::printf("%lu processes started and ended\n", started);
    return 0;
}
