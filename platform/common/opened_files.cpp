/*
 * Maps each held descriptor to the name and stat facts it was checked with, and marks one of them
 * in checkedFd as the kept file. KeepCheckedFile and RememberOpened fill the map, and ForgetOpened
 * removes entries other than the kept one. The remaining functions answer from the stored facts,
 * so a descriptor must be entered before it is asked about.
 */
#include "opened_files.h"

#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <unistd.h>

namespace {

struct Opened {
  std::string name;
  struct stat facts;
};

std::map<int, Opened> opened;
int checkedFd = -1;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

bool KeepCheckedFile(int fd, const char* name, const struct stat& facts) {
  // On false nothing was stored and fd is still the caller's to close.
  if (fd > INT16_MAX)
    return false;
  if (checkedFd >= 0) {
    opened.erase(checkedFd);
    close(checkedFd);
  }
  checkedFd = fd;
  opened[fd] = Opened{name, facts};
  return true;
}

int CheckedFileReopened(const char* name) {
  // The kept descriptor has its entry, since ForgetOpened refuses to erase it, so this lookup adds
  // none.
  if (checkedFd < 0 || opened[checkedFd].name != name)
    return -1;
  return lseek(checkedFd, 0, SEEK_SET) == 0 ? checkedFd : -1;
}

void RememberOpened(int fd, const char* name, const struct stat& facts) {
  opened[fd] = Opened{name, facts};
}

bool ForgetOpened(int fd) {
  if (fd == checkedFd)
    return false;
  opened.erase(fd);
  return true;
}

bool OpenedUnchanged(int fd) {
  const auto found = opened.find(fd);
  if (found == opened.end())
    return false;
  struct stat now;
  struct stat named;
  // fstat() shows a change to the open file itself; stat() by name shows another file put in its
  // place.
  return fstat(fd, &now) == 0 && SameFile(now, found->second.facts) &&
         stat(found->second.name.c_str(), &named) == 0 && SameFile(named, found->second.facts);
}

bool OpenedFacts(int fd, struct stat* facts) {
  const auto found = opened.find(fd);
  if (found == opened.end())
    return false;
  *facts = found->second.facts;
  return true;
}
