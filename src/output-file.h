// SPDX-License-Identifier: MIT
// -o FILE: the converted output goes to a new file beside FILE, which replaces FILE only when
// the run is over, so that a file converted into itself is never lost.
#ifndef ICONV_OUTPUT_FILE_H
#define ICONV_OUTPUT_FILE_H

// Creates the new file for NAME and makes it standard output; nothing may have been written to
// standard output before. The NINPUTS names at INPUTS are the run's inputs (none: standard
// input); when one of them is FILE, a run with problems leaves FILE as it was. A FILE that
// cannot be written (a folder, one in a folder without write permission) ends the program with
// a message and status 1. A FILE that exists and is neither a regular file nor a folder (a
// terminal, a pipe, /dev/null) is written directly, without a new file.
void output_file_open(const char *name, int ninputs, char *const *inputs);

// Ends the run's output: writes out standard output and, unless the run failed while the file
// is also one of its inputs, or the output could not be written, puts the new file in FILE's
// place; otherwise removes it, with one message. WRITE_ERRNO is the error of a write that
// failed before, or 0. Returns STATUS, or 1 when the output failed.
int output_file_finish(int status, int write_errno);

#endif
