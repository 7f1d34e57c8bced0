// qxinfo ports: the serial devices, the COM port that names each, and
// whether another process holds it; then the COM ports that name none of them.
#ifndef QUENDRIX_QXINFO_PORTS_REPORT_H
#define QUENDRIX_QXINFO_PORTS_REPORT_H

#include <string>

// root: where the system's /dev, /sys and /var/lock are ("" for /).
// json: one JSON object instead of the text. Returns the exit status.
int ReportPorts(const std::string& root, bool json);

#endif
