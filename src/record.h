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

#endif
