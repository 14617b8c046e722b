// SPDX-License-Identifier: MIT
// -o FILE: the converted output goes to a new file beside FILE, which replaces FILE only when
// the run is over, so that a file converted into itself is never lost; or, when FILE names
// a descriptor that is already open, through that descriptor.
#ifndef ICONV_OUTPUT_FILE_H
#define ICONV_OUTPUT_FILE_H

// Sets up standard output for FILE, named NAME; nothing may have been written to standard output
// before. A NAME that stands for a descriptor the process has open (/dev/stdout, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N, or a link to one of them) is written through that descriptor.
// A FILE that exists and is neither a regular file nor a folder (a terminal, a pipe,
// /dev/null) is written directly. Otherwise a new file is made beside FILE, and standard
// output goes there. The NINPUTS names at INPUTS are the run's inputs (none: standard input);
// when one of them is FILE, a run that leaves an input incomplete leaves FILE as it was. A
// FILE that cannot be written (a folder, one in a folder without write permission, a
// descriptor open only for reading) ends the program with a message and status 1.
void output_file_open(const char *name, int ninputs, char *const *inputs);

// Ends the run's output: writes out standard output and, unless an input was left incomplete
// (CONVERTED_TO_END false) while the file is also one of the inputs, or the output could not
// be written, puts the new file in FILE's place; otherwise removes it, with one message.
// WRITE_ERRNO is the error of a write that failed before, or 0. Returns STATUS, or 1 when the
// output failed.
int output_file_finish(int status, bool converted_to_end, int write_errno);

#endif
