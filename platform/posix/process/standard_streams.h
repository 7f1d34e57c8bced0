// Standard input, output and error always exist: one that was closed when the
// program started is opened on /dev/null before anything else is opened, so
// that no device the program opens later (a serial port) takes its number.
// A closed input then reads as its end, and a closed output swallows what
// the program writes.
#ifndef QUENDRIX_POSIX_STANDARD_STREAMS_H
#define QUENDRIX_POSIX_STANDARD_STREAMS_H

void EnsureStandardStreams();

#endif
