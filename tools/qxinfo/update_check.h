// qxinfo check FILE: what quendrix would make of an update file, told
// without opening a port.
#ifndef QUENDRIX_QXINFO_UPDATE_CHECK_H
#define QUENDRIX_QXINFO_UPDATE_CHECK_H

// Returns the exit status: 0 when quendrix would take the file, 1 when not.
int CheckUpdateFile(const char* fileName);

#endif
