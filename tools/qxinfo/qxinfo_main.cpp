// qxinfo: the serial devices as quendrix sees them, and whether it would
// take an update file; it shares the program's modules, so its answers are
// the program's own.
#include <cstdio>
#include <cstring>
#include <string>

#include "ports_report.h"
#include "update_check.h"

namespace {

enum { EXIT_USAGE = 2 };

const char USAGE[] =
    "usage: qxinfo ports [--root DIR]\n"
    "       qxinfo check FILE\n"
    "       qxinfo --help | --version\n"
    "  ports         the serial devices, the COM port that names each, and\n"
    "                whether another process holds it\n"
    "  --root DIR    look for /dev, /sys and /var/lock under DIR\n"
    "  check FILE    the update file's header, size and transfer time, and\n"
    "                whether quendrix takes the file (exit status 0) or not (1)\n";

int Usage(const char* complaint) {
  std::fprintf(stderr, "qxinfo: %s\n%s", complaint, USAGE);
  return EXIT_USAGE;
}

// A root of "/" or with trailing slashes names the same place without them.
std::string RootPath(std::string root) {
  while (!root.empty() && root.back() == '/')
    root.pop_back();
  return root;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::printf("%s", USAGE);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("qxinfo %s\n", QXINFO_VERSION);
    return 0;
  }
  if (argc < 2)
    return Usage("a command is missing");
  const std::string command = argv[1];
  if (command == "ports" && argc == 2)
    return ReportPorts("");
  if (command == "ports" && argc == 4 && std::strcmp(argv[2], "--root") == 0)
    return ReportPorts(RootPath(argv[3]));
  if (command == "ports")
    return Usage("ports takes no argument but --root DIR");
  if (command == "check" && argc == 3)
    return CheckUpdateFile(argv[2]);
  if (command == "check")
    return Usage("check takes one file name");
  return Usage("unknown command");
}
