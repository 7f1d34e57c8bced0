// qxinfo identify PORT: the adapter's product and firmware revision, or the
// state it is in, told without changing anything it keeps.
#ifndef QUENDRIX_QXINFO_IDENTIFY_REPORT_H
#define QUENDRIX_QXINFO_IDENTIFY_REPORT_H

#include <string>

// port: COMn, or the device (a path, or a network port once the program
// takes one) that is then COM1 for this run. fileName: an update file to
// compare with the adapter, or null. Returns the exit status: 0 identified,
// 1 not, 2 for a port that is no port.
int ReportIdentity(const std::string& port, const char* fileName, bool json);

#endif
