// Cleanup when the process is interrupted: the one temporary name that is
// being written at that moment is removed before the process ends.
#pragma once

namespace s3unpack {

// Installs the interrupt cleanup for the whole process; called once by the
// program's entry point. On POSIX systems it also sets aside the signals
// that would otherwise end the tool in the middle of its work: SIGPIPE (a
// closed report pipe makes the report's writes fail instead, and the report
// ignores that) and SIGXFSZ (a file-size limit fails the entry instead).
void install_interrupt_cleanup();

// Holds interrupts off while it lives, for the platform's writer: an
// interrupt that comes then is acted on when the last hold ends. Holds nest
// and are counted: one made inside another ends without letting an
// interrupt in. Creating a name and arming it for removal happen in one
// hold, so that no interrupt falls between them.
class InterruptHold {
public:
    InterruptHold();
    ~InterruptHold();
    InterruptHold(const InterruptHold&) = delete;
    InterruptHold& operator=(const InterruptHold&) = delete;
};

}  // namespace s3unpack
