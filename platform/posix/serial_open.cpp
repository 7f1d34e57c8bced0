// Opening a COM port: the device named for it, locked against other programs,
// switched to the line settings with DTR and RTS raised, and put back on every
// way out of the program.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "exit_guard.h"
#include "serial_diagnostic.h"
#include "serial_line.h"
#include "serial_settings.h"

namespace {

void RestoreAtExit(int index) {
  RestoreLine(serialLines[index]);
}

void NameDevice(int index, char* device, size_t size) {
  char variable[] = "QUENDRIX_COM1";
  variable[sizeof variable - 2] = static_cast<char>('1' + index);
  const char* named = std::getenv(variable);
  if (named != nullptr && named[0] != '\0')
    std::snprintf(device, size, "%s", named);
  else
    std::snprintf(device, size, "/dev/ttyS%d", index);
}

void RaiseDtrRts(int fd) {
  ChangeModemLines(fd, TIOCM_DTR | TIOCM_RTS, true);
}

int16_t OpenLine(int index, const LineSettings& settings) {
  SerialLine& line = serialLines[index];
  const int fd = open(line.device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    ReportOpenFailure(line.device, errno);
    return SERIAL_OPEN_FAILED;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    if (error == EWOULDBLOCK)
      ReportPortInUse(line.device);
    else
      ReportOpenFailure(line.device, error);
    return SERIAL_OPEN_FAILED;
  }
  if (tcgetattr(fd, &line.saved) != 0) {
    ReportOpenFailure(line.device, errno);
    close(fd);
    return SERIAL_OPEN_FAILED;
  }
  line.linesSaved = ioctl(fd, TIOCMGET, &line.savedLines) == 0;
  line.microsPerChar = settings.microsPerChar;
  line.receivedNext = line.receivedEnd = 0;
  // From here on a signal puts the device back.
  line.fd = fd;
  line.guardSlot = ExitGuardAdd(RestoreAtExit, index);

  struct termios tio = line.saved;
  ApplyLineSettings(settings, &tio);
  RaiseDtrRts(fd);
  if (tcsetattr(fd, TCSANOW, &tio) != 0) {
    ReportOpenFailure(line.device, errno);
    RestoreLine(line);
    ExitGuardRemove(line.guardSlot);
    return SERIAL_OPEN_FAILED;
  }
  // Applying the settings can drop the lines.
  RaiseDtrRts(fd);
  return SERIAL_OK;
}

}  // namespace

PORT* PortOpenGreenleaf(int16_t port, int32_t baud, char parity, int16_t dataBits,
                        int16_t stopBits) {
  if (port < COM1 || port > COM4) {
    char name[16];
    std::snprintf(name, sizeof name, "COM%d", port + 1);
    ReportOpenRefused(name, "no such port");
    return &serialRefused;
  }
  SerialLine& line = serialLines[port];
  char device[PATH_MAX];
  NameDevice(port, device, sizeof device);
  if (line.fd >= 0) {
    ReportOpenRefused(device, "already open in this program");
    return &serialRefused;
  }
  PORT* record = &serialRecords[port];
  record->count = 0;
  std::snprintf(line.device, sizeof line.device, "%s", device);
  LineSettings settings;
  if (!MakeLineSettings(baud, parity, dataBits, stopBits, &settings)) {
    char reason[64];
    std::snprintf(reason, sizeof reason, "%ld %c %d %d is not a setting it can take",
                  static_cast<long>(baud), parity, dataBits, stopBits);
    ReportOpenRefused(device, reason);
    record->status = SERIAL_OPEN_FAILED;
    return record;
  }
  record->status = OpenLine(port, settings);
  return record;
}
