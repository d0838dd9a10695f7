// hold_open FILE MARK: opens FILE as a game or its launcher may hold a file,
// for reading and writing, sharing both but not deletion, so that nobody may
// remove, rename or replace it meanwhile. Once it holds it, it makes the
// file MARK, and it holds FILE until MARK is gone. Exits 1, with the reason
// on standard error, when either cannot be made.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: hold_open FILE MARK\n");
        return 2;
    }
    const HANDLE held = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "hold_open: cannot open the file (error %lu)\n", GetLastError());
        return 1;
    }
    const HANDLE mark = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (mark == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "hold_open: cannot make the mark (error %lu)\n", GetLastError());
        return 1;
    }
    CloseHandle(mark);
    while (GetFileAttributesW(argv[2]) != INVALID_FILE_ATTRIBUTES) {
        Sleep(20);
    }
    CloseHandle(held);
    return 0;
}
