// A line for standard error as the running program shows it: the label of
// the shared modules' lines becomes the program's own, and the listener, if
// any, hears the line's cause.
#ifndef QUENDRIX_COMMON_ERROR_LINE_H
#define QUENDRIX_COMMON_ERROR_LINE_H

#include <cstddef>
#include <string>

// A line of ConsoleReportError: relabelled, told to the listener.
std::string ErrorLine(const char* text, size_t size);

// A line of ConsoleNotice: relabelled only.
std::string NoticeLine(const char* text, size_t size);

#endif
