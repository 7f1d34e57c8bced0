#include "terminal_users.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <grp.h>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

constexpr char kConsoleList[] = "/sys/class/tty/console/active";
// /dev/console, which stands for whichever device is the console.
constexpr unsigned kConsoleMajor = 5;
constexpr unsigned kConsoleMinor = 1;

bool SameDevice(const char* path, dev_t device) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == device;
}

// The terminal device that the kernel packs into a process's tty_nr.
dev_t DeviceOfTtyNumber(unsigned long number) {
  const unsigned major = (number >> 8) & 0xfff;
  const unsigned minor = (number & 0xff) | ((number >> 12) & 0xfff00);
  return makedev(major, minor);
}

// Reads a small file whole; false when it cannot be read.
bool ReadSmallFile(const char* path, char* text, size_t size) {
  FILE* file = std::fopen(path, "re");
  if (file == nullptr)
    return false;
  const size_t length = std::fread(text, 1, size - 1, file);
  std::fclose(file);
  text[length] = '\0';
  return length > 0;
}

// The controlling terminal and command name of a process from its stat line:
// "pid (comm) state ppid pgrp session tty_nr ...", where comm may hold
// anything, parentheses too, so the fields are counted from its last ')'.
bool TerminalOf(const char* pid, dev_t* terminal, char* command, size_t size) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
  char line[1024];
  if (!ReadSmallFile(path, line, sizeof line))
    return false;
  const char* open = std::strchr(line, '(');
  const char* close = std::strrchr(line, ')');
  if (open == nullptr || close == nullptr || close < open)
    return false;
  char state = 0;
  long parent = 0, group = 0, session = 0;
  unsigned long number = 0;
  if (std::sscanf(close + 1, " %c %ld %ld %ld %lu", &state, &parent, &group, &session, &number) !=
      5)
    return false;
  if (number == 0)
    return false;
  *terminal = DeviceOfTtyNumber(number);
  std::snprintf(command, size, "%.*s", static_cast<int>(close - open - 1), open + 1);
  return true;
}

bool IsNumber(const char* name) {
  if (*name == '\0')
    return false;
  for (; *name != '\0'; ++name) {
    if (!std::isdigit(static_cast<unsigned char>(*name)))
      return false;
  }
  return true;
}

}  // namespace

bool IsSystemConsole(const char* root, dev_t device) {
  if (major(device) == kConsoleMajor && minor(device) == kConsoleMinor)
    return true;
  char list[PATH_MAX];
  std::snprintf(list, sizeof list, "%s%s", root, kConsoleList);
  char names[1024];
  if (!ReadSmallFile(list, names, sizeof names))
    return false;
  char* rest = names;
  while (char* name = strtok_r(rest, " \t\n", &rest)) {
    char path[PATH_MAX];
    std::snprintf(path, sizeof path, "%s/dev/%s", root, name);
    if (SameDevice(path, device))
      return true;
  }
  return false;
}

pid_t ControllingProcess(dev_t device, char* command, size_t size) {
  const std::unique_ptr<DIR, int (*)(DIR*)> processes(opendir("/proc"), closedir);
  if (!processes)
    return 0;
  while (const struct dirent* entry = readdir(processes.get())) {
    dev_t terminal = 0;
    if (IsNumber(entry->d_name) && TerminalOf(entry->d_name, &terminal, command, size) &&
        terminal == device)
      return static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
  }
  command[0] = '\0';
  return 0;
}

bool ProcessesHidden() {
  char line[1024];
  return !ReadSmallFile("/proc/1/stat", line, sizeof line);
}

bool LooksLikeLoginTerminal(const struct stat& info) {
  const struct group* tty = getgrnam("tty");
  return tty != nullptr && info.st_gid == tty->gr_gid && (info.st_mode & 07777) == 0620;
}
