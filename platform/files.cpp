// Files through the system calls; shared by both backends, since the
// simulated world reads real files too.
#include "files.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int16_t FileAccessReadWrite(const char* name) {
  struct stat facts;
  if (name == nullptr || stat(name, &facts) != 0)
    return -1;
  if (S_ISDIR(facts.st_mode))
    return 0;
  if (access(name, R_OK | W_OK) != 0)
    return -1;
  // access() says yes to root for anything; the write bits are the
  // read-only attribute, so the answer is the same for every user.
  if ((facts.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    return -1;
  return 0;
}

int16_t FileOpenRead(const char* name) {
  int fd;
  do {
    fd = open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return -1;
  struct stat facts;
  if (fstat(fd, &facts) != 0 || S_ISDIR(facts.st_mode) || fd > INT16_MAX) {
    close(fd);
    return -1;
  }
  return static_cast<int16_t>(fd);
}

int32_t FileRead(int16_t handle, void* buffer, int32_t size) {
  if (handle < 0 || size < 0)
    return -1;
  ssize_t got;
  do {
    got = read(handle, buffer, static_cast<size_t>(size));
  } while (got < 0 && errno == EINTR);
  return got < 0 ? -1 : static_cast<int32_t>(got);
}

void FileClose(int16_t handle) {
  if (handle >= 0)
    close(handle);
}

int16_t FileFind(const char* name, FileFacts* facts) {
  struct stat info;
  if (name == nullptr || stat(name, &info) != 0 || !S_ISREG(info.st_mode))
    return 0;
  const char* base = std::strrchr(name, '/');
  base = base ? base + 1 : name;
  if (base[0] == '.')
    return 0;  // a hidden file, which the search does not see
  if (info.st_size > INT32_MAX)
    return 0;
  struct tm local;
  time_t when = info.st_mtime;
  if (localtime_r(&when, &local) == nullptr)
    return 0;
  int64_t stamp = static_cast<int64_t>(when) + local.tm_gmtoff;
  facts->length = static_cast<int32_t>(info.st_size);
  facts->stamp = stamp < 0 ? 0 : stamp;
  return 1;
}
