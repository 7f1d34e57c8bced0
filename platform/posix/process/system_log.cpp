// The system's own log through syslog(3); a socket named by the caller gets
// the record in the same form, which is what syslog(3) sends to its socket.
#include "system_log.h"

#include <cstdio>
#include <ctime>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr char kTag[] = "quendrix";
constexpr int kPriority = LOG_USER | LOG_NOTICE;

int16_t SendTo(const char* socketPath, const char* line) {
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  if (std::strlen(socketPath) >= sizeof address.sun_path)
    return 0;
  std::strcpy(address.sun_path, socketPath);
  char stamp[32];
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  strftime(stamp, sizeof stamp, "%b %e %T", &local);
  char record[2048];
  const int length = std::snprintf(record, sizeof record, "<%d>%s %s[%ld]: %s", kPriority, stamp,
                                   kTag, static_cast<long>(getpid()), line);
  if (length < 0)
    return 0;
  const size_t size =
      static_cast<size_t>(length) < sizeof record ? static_cast<size_t>(length) : sizeof record - 1;
  const int sender = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (sender < 0)
    return 0;
  const ssize_t sent = sendto(sender, record, size, MSG_NOSIGNAL,
                              reinterpret_cast<const struct sockaddr*>(&address), sizeof address);
  close(sender);
  return sent == static_cast<ssize_t>(size) ? 1 : 0;
}

}  // namespace

int16_t SystemLogSend(const char* socketPath, const char* line) {
  if (socketPath != nullptr)
    return SendTo(socketPath, line);
  openlog(kTag, LOG_PID, LOG_USER);
  syslog(LOG_NOTICE, "%s", line);
  closelog();
  return 1;
}
