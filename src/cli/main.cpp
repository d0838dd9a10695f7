// s3unpack: unpacks Sims3Pack packages into the current working directory.
#include "console_window.h"
#include "package/extract_package.h"
#include "package/platform/interrupt.h"
#include "usage.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        s3unpack::print_usage(argv[0]);  // null when there is no program name: argv[argc] always is
        s3unpack::hold_window_if_own(nullptr);
        return 0;
    }
    s3unpack::install_interrupt_cleanup();
    s3unpack::RunState run;
    for (int i = 1; i < argc; ++i) {
        s3unpack::extract_package(argv[i], run);
    }
    s3unpack::hold_window_if_own(&run.tally);
    return 0;
}
