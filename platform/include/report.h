// The run's report for programs (the setting QUENDRIX_REPORT): one JSON
// object, written when the program ends, whatever the end, signals
// included. The file is made as the trace is (a regular file of the user's
// own, never through a symbolic link, mode 0600) under a temporary name
// beside it, and renamed over it at the end, so that a reader finds a whole
// report or none. Every line on standard error is one of its causes. Its
// members are those of quendrix(1), each always there, null while not known;
// never a secret. While no report is open every operation does nothing.
#ifndef QUENDRIX_PLATFORM_REPORT_H
#define QUENDRIX_PLATFORM_REPORT_H

#include <cstddef>
#include <cstdint>

// Creates the temporary file beside path; the file that keep names (may be
// null) is never replaced. 0, or -1 with the reason in cause (size bytes).
int16_t ReportOpen(const char* path, const char* keep, char* cause, size_t size);

// The report's texts; null for not known.
enum {
  REPORT_QUENDRIX_VERSION = 0,
  REPORT_PORT = 1,
  REPORT_DEVICE = 2,
  REPORT_FILE_NAME = 3,
  REPORT_FILE_PRODUCT = 4,
  REPORT_FILE_VERSION = 5,
  REPORT_PRODUCT = 6,
  REPORT_REVISION_BEFORE = 7,
  REPORT_REVISION_AFTER = 8,
  REPORT_TEXT_COUNT = 9,
};
void ReportText(int16_t field, const char* text);

// The size and SHA-256 of the update file that passed the access test as name.
void ReportFileFacts(const char* name);

// A question asked, by its name, and its answer: yes or no, from the user or
// from the setting that answers it.
void ReportQuestion(const char* name, int16_t yes, int16_t byUser);

// A step of the update reached: identified, download_mode, transferred, restarted.
void ReportStep(const char* step);

// The bytes of the file the adapter has acknowledged so far.
void ReportBytesSent(int32_t bytes);

// Writes the report with the exit status and its words, and puts it in place.
void ReportEnd(int status, const char* words);

#endif
