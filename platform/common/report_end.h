// The report's ends that the platform itself sees.
#ifndef QUENDRIX_COMMON_REPORT_END_H
#define QUENDRIX_COMMON_REPORT_END_H

#include <cstddef>

// A line written to standard error, its line end left out: a cause.
void ReportStandardError(const char* text, size_t length);

// The program ends by signal, after note (null for none) went to standard
// error. Async-signal-safe.
void ReportEndBySignal(int signal, const char* note);

#endif
