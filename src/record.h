// The record of a run that reached the adapter: one line in the system log
// with the port, the device, the product, the revision before and after, the
// bytes sent, the time taken and the outcome, so that an update whose
// terminal went away can be looked up afterwards. Never the password.
#ifndef QUENDRIX_RECORD_H
#define QUENDRIX_RECORD_H

#include <cstdint>

// A run begins: nothing reached the adapter yet.
void RecordBegin();

// The port of COMn was opened: the run reaches the adapter, and the record
// counts its time from here.
void RecordPortOpened(int16_t port);

// What the adapter's identification told before the update, and after its restart.
void RecordBefore(const char* product, const char* revision);
void RecordAfter(const char* revision);

// Sends the record, when the port was opened and the setting wants one, with
// the run's exit status and its words for it.
void RecordEnd(int status, const char* outcome);

// The run's report (QUENDRIX_REPORT) takes the same facts and a few more:
// the port of COMn (1 to 4) and its device, and the update file that passed
// the access test, with its size and digest.
void RecordRunPort(int16_t port);
void RecordRunFile(const char* fileName, int16_t accessible);
// The update file's PRODUCT and VERSION.
void RecordFileHeader(const char* product, const char* version);
// A question (QUESTION_*) and its answer, from the user or the setting.
void RecordQuestion(int16_t question, int16_t yes, int16_t byUser);
// A step reached, in the report's words.
void RecordStep(const char* step);

#endif
