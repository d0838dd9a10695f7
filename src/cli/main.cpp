// s3unpack: unpacks Sims3Pack packages into the current working directory.
#include <utility>

#include "console_window.h"
#include "package/extract_package.h"
#include "package/platform/interrupt.h"
#include "usage.h"

int main(int argc, char** argv) {
    s3unpack::OwnWindowHandle window = s3unpack::claim_own_window();
    if (argc < 2) {
        s3unpack::print_usage(argv[0]);  // null when there is no program name: argv[argc] always is
        s3unpack::hold_own_window(std::move(window), nullptr);
        return 0;
    }
    s3unpack::install_interrupt_cleanup();
    s3unpack::RunState run;
    if (window) {
        run.tally.emplace();
        run.output.watch = s3unpack::copy_watch(*window);
    }
    for (int i = 1; i < argc; ++i) {
        s3unpack::extract_package(argv[i], run);
    }
    s3unpack::hold_own_window(std::move(window), run.tally ? &*run.tally : nullptr);
    return 0;
}
