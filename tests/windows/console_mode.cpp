// console_mode PROGRAM.exe: prints the input mode of the console that the
// running program PROGRAM.exe (by its full path) is attached to, as
// `mode=0x1f7`: it attaches to that console, reads the mode of its input
// (CONIN$), and leaves it. Exits 1, with the reason on standard error, when
// no process runs that program or its console's mode cannot be read.
#include <windows.h>
#include <tlhelp32.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "probe_usage.h"

namespace {

// The full path of the program that process `id` runs; empty when it cannot
// be asked.
std::wstring program_of(DWORD id) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (process == nullptr) {
        return {};
    }
    wchar_t path[MAX_PATH * 4];
    DWORD size = MAX_PATH * 4;
    const BOOL known = QueryFullProcessImageNameW(process, 0, path, &size);
    CloseHandle(process);
    return known ? std::wstring(path, size) : std::wstring();
}

// The process that runs `program`, or 0.
DWORD process_running(const std::wstring& program) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return 0;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && found == 0; more = Process32NextW(snapshot, &entry)) {
        const std::wstring path = program_of(entry.th32ProcessID);
        if (!path.empty() && CompareStringOrdinal(path.c_str(), -1, program.c_str(), -1, TRUE) == CSTR_EQUAL) {
            found = entry.th32ProcessID;
        }
    }
    CloseHandle(snapshot);
    return found;
}

int fail(const char* why) {
    std::fprintf(stderr, "console_mode: %s (error %lu)\n", why, GetLastError());
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (!given_one_program(argc, "console_mode")) {
        return 2;
    }
    wchar_t program[MAX_PATH * 4];
    if (GetFullPathNameW(argv[1], MAX_PATH * 4, program, nullptr) == 0) {
        return fail("cannot resolve the program's path");
    }
    const DWORD id = process_running(program);
    if (id == 0) {
        return fail("no process runs the program");
    }
    FreeConsole();
    if (!AttachConsole(id)) {
        return fail("cannot attach to the program's console");
    }
    const HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    const BOOL read = input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode);
    if (input != INVALID_HANDLE_VALUE) {
        CloseHandle(input);
    }
    FreeConsole();
    if (!read) {
        return fail("cannot read the console's input mode");
    }
    _setmode(_fileno(stdout), _O_BINARY);  // the line ends in LF alone
    std::printf("mode=0x%lx\n", mode);
    return 0;
}
