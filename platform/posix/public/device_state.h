// What stands between this process and the device a path names, found out
// without changing anything on it, and the one sentence that tells each
// finding with the way past it: the program's cause lines and the
// companion's state of a port both take it from here, so their advice is
// the same. Only the posix backend has these.
#ifndef QUENDRIX_POSIX_DEVICE_STATE_H
#define QUENDRIX_POSIX_DEVICE_STATE_H

#include <climits>
#include <cstddef>
#include <cstdint>

// What was found. A kind added here needs its words in DeviceStateText,
// which the compiler asks for.
enum DeviceKind : int16_t {
  DEVICE_USABLE = 0,
  DEVICE_MISSING = 1,        // nothing by that name
  DEVICE_NO_HARDWARE = 2,    // a device without a port behind it (EIO, ENXIO, ENODEV)
  DEVICE_NO_PERMISSION = 3,  // this user may not open it; access says why
  DEVICE_LOCK_FILE = 4,      // a UUCP lock file names another process that is alive, or is no
                             // regular file
  DEVICE_LOCKED = 5,         // another process holds a lock on it
  DEVICE_EXCLUSIVE = 6,      // another process has it open for itself alone (EBUSY)
  DEVICE_NOT_SERIAL = 7,     // a file of another kind, or a character device that is no terminal
  DEVICE_OPEN_FAILED = 8,    // the open failed for another reason; error says which
  DEVICE_CONSOLE = 9,        // the system's console
  DEVICE_LOGIN = 10,         // the controlling terminal of a process: a getty or a login
};

// Why this user may not open it.
enum DeviceAccess : int16_t {
  ACCESS_UNKNOWN = 0,      // the device's owner and mode cannot be read
  ACCESS_ROOT_ONLY = 1,    // no group but root's may open it: only root may
  ACCESS_OWNER_ONLY = 2,   // no group may open it: only its owner may
  ACCESS_JOIN_GROUP = 3,   // the group may open it, and the user is not in it
  ACCESS_NEW_SESSION = 4,  // the user is in the group, but this session started before
};

enum { DEVICE_NAME_SIZE = 256 };

struct DeviceState {
  DeviceKind kind;
  DeviceAccess access;             // DEVICE_NO_PERMISSION
  int error;                       // the errno of the failed call
  uint32_t fileType;               // DEVICE_NOT_SERIAL, DEVICE_LOCK_FILE that is no regular
                                   // file: the stat file type (S_IFMT bits)
  long holder;                     // DEVICE_LOCK_FILE, DEVICE_LOGIN: the process that holds it
  char command[DEVICE_NAME_SIZE];  // DEVICE_LOGIN: that process's command name
  char lockFile[PATH_MAX];         // DEVICE_LOCK_FILE
  char group[DEVICE_NAME_SIZE];    // ACCESS_JOIN_GROUP, ACCESS_NEW_SESSION
  char user[DEVICE_NAME_SIZE];     // the same; empty when this user has no name
  // DEVICE_USABLE: the processes of other users are hidden here, so whether
  // it is a login's terminal could not be checked. DEVICE_LOGIN: it was told
  // by the device's group and mode alone, with holder 0.
  bool processesHidden;
};

// Finds out, by the steps of the backend's own open, whether the device can
// be opened as a serial port for this process alone, and lets go of it at
// once. The system's lock directories and its console list are looked for
// below root ("" for this system).
void DeviceClassify(const char* device, const char* root, DeviceState* state);

// Room for any sentence below: the device twice, a lock file and a few words.
enum { DEVICE_STATE_TEXT_SIZE = 3 * PATH_MAX + 512 };

// The sentence for the state of device, "free" when it is usable, with names
// from outside shown inert, into text (DEVICE_STATE_TEXT_SIZE bytes); returns
// text. comNumber is the n of the QUENDRIX_COMn that names the device, or that
// would name another one; 0 for a device the user named in place of a port.
const char* DeviceStateText(const DeviceState* state, const char* device, int16_t comNumber,
                            char* text, size_t size);

#endif
