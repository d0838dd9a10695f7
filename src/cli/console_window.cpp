// The console window that the program may have to itself, over the
// platform's console (package/platform/console.h). A shell that started the
// program shares its console: a console with one process at the start was
// made for the program alone, as Explorer makes one for a double click or a
// dropped file. Its input mode goes without QuickEdit while the packages are
// unpacked, and back to what it was before the closing lines, which go out
// through the report, broken between words to fit the console's width. A
// long copy shows how far it has got in the window's title.
#include "console_window.h"

#include <chrono>
#include <string>

#include "closing_lines.h"
#include "copy_progress.h"
#include "package/platform/report.h"
#include "wrapped_lines.h"

namespace s3unpack {

struct OwnWindow {
    ConsoleInputHandle input;
    unsigned long saved_mode = 0;
    bool mode_changed = false;
    TitleProgress progress{{std::chrono::steady_clock::now, console_title, set_console_title}};
};

void end_record(OwnWindow* window) noexcept {
    if (window->mode_changed) {
        set_console_input_mode(*window->input, restored_mode(window->saved_mode));
    }
    delete window;
}

OwnWindowHandle claim_own_window() {
    if (!owns_console_window(view_console())) {
        return nullptr;
    }
    OwnWindowHandle window(new OwnWindow{open_console_input()});
    if (!window->input) {
        return nullptr;
    }
    if (const std::optional<unsigned long> mode = console_input_mode(*window->input)) {
        window->saved_mode = *mode;
        window->mode_changed = set_console_input_mode(*window->input, without_quick_edit(*mode));
    }
    return window;
}

CopyWatch* copy_watch(OwnWindow& window) { return &window.progress; }

void hold_own_window(OwnWindowHandle window, const RunTally* tally) {
    if (!window) {
        return;
    }
    window->progress.finish();
    if (window->mode_changed) {
        set_console_input_mode(*window->input, restored_mode(window->saved_mode));
        window->mode_changed = false;
    }
    // Keys pressed while the packages were unpacked do not close the window
    // before its last lines can be read.
    flush_console_input(*window->input);
    std::string text = tally ? closing_lines(*tally, working_directory().value_or("this folder"), S3UNPACK_VERSION)
                             : usage_lines(S3UNPACK_VERSION);
    text += "Press Enter to close this window.";
    report(wrapped_lines(text, console_width()));
    wait_for_enter(*window->input);
}

}  // namespace s3unpack
