// Interrupt cleanup on Windows. Ctrl-C, Ctrl-Break and closing the console
// run the handler on a thread of its own. It takes the lock that the
// outermost hold holds, deletes the armed file (a complete temporary file waiting to be
// moved into place) and ends the process with the exit status of an
// interrupted console program; the writer never gets the lock back. A file
// that is still being written needs no arming: it is marked for deletion
// from its creation until it is complete, so it goes when the process ends,
// however it ends.
#include <windows.h>

#include <cwchar>
#include <iterator>

#include "package/platform/interrupt.h"
#include "win32.h"

namespace s3unpack {

namespace {

SRWLOCK state_lock = SRWLOCK_INIT;
int holds = 0;  // how many holds live; only the writer's thread counts them
wchar_t armed_path[1024];  // empty when nothing is armed

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            break;
        default:
            return FALSE;
    }
    AcquireSRWLockExclusive(&state_lock);
    if (armed_path[0] != L'\0') {
        DeleteFileW(armed_path);
    }
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    return TRUE;
}

}  // namespace

void install_interrupt_cleanup() { SetConsoleCtrlHandler(on_console_event, TRUE); }

InterruptHold::InterruptHold() {
    if (holds++ == 0) {
        AcquireSRWLockExclusive(&state_lock);
    }
}

InterruptHold::~InterruptHold() {
    if (--holds == 0) {
        ReleaseSRWLockExclusive(&state_lock);
    }
}

void arm_removal(const wchar_t* path) {
    // Called inside a hold. A path too long to keep cannot be armed; the
    // writer refuses such a temporary name before it creates it.
    const std::size_t size = std::wcslen(path);
    if (size >= std::size(armed_path)) {
        armed_path[0] = L'\0';
        return;
    }
    std::wmemcpy(armed_path, path, size + 1);
}

void disarm_removal() { armed_path[0] = L'\0'; }

}  // namespace s3unpack
