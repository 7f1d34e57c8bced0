// Files through the system calls; shared by both backends, since the
// simulated world reads real files too.
#include "files.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_kind.h"
#include "fd_io.h"
#include "opened_files.h"

void SetFileCause(char* cause, const char* format, ...) {
  if (cause == nullptr)
    return;
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(cause, FILE_CAUSE_SIZE, format, arguments);
  va_end(arguments);
}

namespace {

bool IsRegular(const struct stat& facts, char* cause) {
  if (S_ISREG(facts.st_mode))
    return true;
  SetFileCause(cause, "%s, not a regular file", FileKindName(facts.st_mode));
  return false;
}

// A descriptor of the named regular file, or -1. The look by name keeps
// pipes and devices from being opened at all; O_NONBLOCK keeps one that
// takes the name meanwhile from holding the open, and the look at the
// descriptor makes sure that what is read is a regular file.
int OpenRegular(const char* name, struct stat* facts, char* cause) {
  if (name == nullptr || stat(name, facts) != 0) {
    SetFileCause(cause, "%s", std::strerror(errno));
    return -1;
  }
  if (!IsRegular(*facts, cause))
    return -1;
  int fd;
  do {
    fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    SetFileCause(cause, "%s", std::strerror(errno));
    return -1;
  }
  if (fstat(fd, facts) != 0 || !IsRegular(*facts, cause)) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int16_t FileAccessReadWrite(const char* name, char* cause) {
  struct stat facts;
  int fd = OpenRegular(name, &facts, cause);
  if (fd < 0)
    return -1;
  // The file opened for reading. The write bits are the read-only attribute,
  // asked before access(), which says yes to root for anything and no to the
  // owner of a read-only file, so the answer is the same for every user.
  if ((facts.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    close(fd);
    SetFileCause(cause, "read-only; the update needs a writable file (chmod u+w)");
    return -1;
  }
  if (access(name, R_OK | W_OK) != 0) {
    SetFileCause(cause, "%s", std::strerror(errno));
    close(fd);
    return -1;
  }
  // The file that passed is the one the header and the image come from.
  if (!KeepCheckedFile(fd, name, facts)) {
    close(fd);
    SetFileCause(cause, "too many files open");
    return -1;
  }
  return 0;
}

int16_t FileOpenRead(const char* name) {
  if (name != nullptr) {
    const int kept = CheckedFileReopened(name);
    if (kept >= 0)
      return static_cast<int16_t>(kept);
  }
  struct stat facts;
  int fd = OpenRegular(name, &facts, nullptr);
  if (fd < 0)
    return -1;
  if (fd > INT16_MAX) {
    close(fd);
    return -1;
  }
  RememberOpened(fd, name, facts);
  return static_cast<int16_t>(fd);
}

int32_t FileRead(int16_t handle, void* buffer, int32_t size) {
  if (handle < 0 || size < 0)
    return -1;
  const ssize_t got = ReadOnce(handle, buffer, static_cast<size_t>(size));
  return got < 0 ? -1 : static_cast<int32_t>(got);
}

void FileClose(int16_t handle) {
  if (handle >= 0 && ForgetOpened(handle))
    close(handle);
}

int16_t FileUnchanged(int16_t handle) {
  return handle >= 0 && OpenedUnchanged(handle) ? 1 : 0;
}

namespace {

// A stamp as a directory search reports it; false before the time can be told.
bool SearchFacts(const struct stat& info, FileFacts* facts) {
  struct tm local;
  time_t when = info.st_mtime;
  if (localtime_r(&when, &local) == nullptr)
    return false;
  int64_t stamp = static_cast<int64_t>(when) + local.tm_gmtoff;
  facts->length = static_cast<int64_t>(info.st_size);
  facts->stamp = stamp < 0 ? 0 : stamp;
  return true;
}

}  // namespace

int16_t FileFactsOf(int16_t handle, FileFacts* facts) {
  struct stat info;
  if (handle < 0 || !OpenedFacts(handle, &info))
    return 0;
  return SearchFacts(info, facts) ? 1 : 0;
}

int16_t FileFind(const char* name, FileFacts* facts) {
  struct stat info;
  int fd = OpenRegular(name, &info, nullptr);
  if (fd < 0)
    return 0;
  close(fd);
  return SearchFacts(info, facts) ? 1 : 0;
}
