// qxinfo: the serial devices as quendrix sees them, whether it would take an
// update file, and which adapter answers on a port; it shares the program's
// modules, so its answers are the program's own.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console.h"
#include "identify_report.h"
#include "kept_causes.h"
#include "ports_report.h"
#include "settings.h"
#include "update_check.h"

namespace {

enum { EXIT_USAGE = 2 };

const char USAGE[] =
    "usage: qxinfo ports [--root DIR] [--json]\n"
    "       qxinfo check [--json] FILE\n"
    "       qxinfo identify [--json] [--file FILE] PORT\n"
    "       qxinfo --help | --version\n"
    "  ports         the serial devices, the COM port that names each, and\n"
    "                whether another process holds it\n"
    "  --root DIR    look for /dev, /sys and /var/lock under DIR\n"
    "  check FILE    the update file's header, size and transfer time, and\n"
    "                whether quendrix takes the file (exit status 0) or not (1)\n"
    "  identify PORT the product and firmware revision of the adapter on PORT\n"
    "                (COM1 to COM4, or a device), or the state it is in; it sends\n"
    "                the identification alone and changes no setting (exit\n"
    "                status 0 identified, 1 not)\n"
    "  --file FILE   also tell whether quendrix would ask before it updates the\n"
    "                adapter with FILE\n"
    "  --json        one JSON object on standard output instead of the text\n";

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

// The words after the command: its options, then its operands. A word that
// is none of the command's options is an operand, so a file may be named
// --help as before; "--" ends the options.
struct Arguments {
  bool json = false;
  bool rootGiven = false;
  std::string root;
  bool fileGiven = false;
  std::string file;
  std::vector<std::string> operands;
};

// False with complaint set for an option without its value.
bool ParseArguments(const std::string& command, int argc, char** argv, Arguments* arguments,
                    std::string* complaint) {
  bool options = true;
  for (int i = 2; i < argc; ++i) {
    const std::string word = argv[i];
    const bool root = options && word == "--root" && command == "ports";
    const bool file = options && word == "--file" && command == "identify";
    if (options && word == "--") {
      options = false;
    } else if (options && word == "--json") {
      arguments->json = true;
    } else if ((root || file) && i + 1 >= argc) {
      *complaint = command + ": " + word + " needs a value";
      return false;
    } else if (root) {
      arguments->rootGiven = true;
      arguments->root = argv[++i];
    } else if (file) {
      arguments->fileGiven = true;
      arguments->file = argv[++i];
    } else {
      arguments->operands.push_back(word);
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The shared modules' lines are qxinfo's own, and their causes go into the
  // JSON of a failure too.
  ConsoleSetProgramName("qxinfo");
  KeepCauses();
  // The settings as quendrix reads them, once.
  SettingsRead();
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
  if (command != "ports" && command != "check" && command != "identify")
    return Usage("unknown command");
  Arguments arguments;
  std::string complaint;
  if (!ParseArguments(command, argc, argv, &arguments, &complaint))
    return Usage(complaint.c_str());
  const size_t operands = arguments.operands.size();
  if (command == "ports" && operands == 0)
    return ReportPorts(arguments.rootGiven ? RootPath(arguments.root) : "", arguments.json);
  if (command == "ports")
    return Usage("ports takes no argument but --root DIR and --json");
  if (command == "check" && operands == 1)
    return CheckUpdateFile(arguments.operands[0].c_str(), arguments.json);
  if (command == "check")
    return Usage("check takes one file name");
  if (operands == 1)
    return ReportIdentity(arguments.operands[0],
                          arguments.fileGiven ? arguments.file.c_str() : nullptr, arguments.json);
  return Usage("identify takes one port");
}
