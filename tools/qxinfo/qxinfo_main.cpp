// qxinfo: the serial devices as quendrix sees them, whether it would take an
// update file, and which adapter answers on a port; it shares the program's
// modules, so its answers are the program's own.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "identify_report.h"
#include "ports_report.h"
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

// The words after the command: its options, then its operands; "--" ends
// the options, so an operand may begin with "--".
struct Arguments {
  bool json = false;
  bool rootGiven = false;
  std::string root;
  bool fileGiven = false;
  std::string file;
  std::vector<std::string> operands;
};

// False with complaint set for an option the command does not take.
bool ParseArguments(const std::string& command, int argc, char** argv, Arguments* arguments,
                    std::string* complaint) {
  bool options = true;
  for (int i = 2; i < argc; ++i) {
    const std::string word = argv[i];
    if (!options || word.compare(0, 2, "--") != 0 || word.size() == 2) {
      if (options && word == "--")
        options = false;
      else
        arguments->operands.push_back(word);
      continue;
    }
    const bool takesValue =
        (word == "--root" && command == "ports") || (word == "--file" && command == "identify");
    if (word == "--json") {
      arguments->json = true;
    } else if (takesValue && i + 1 < argc) {
      (word == "--root" ? arguments->rootGiven : arguments->fileGiven) = true;
      (word == "--root" ? arguments->root : arguments->file) = argv[++i];
    } else {
      *complaint =
          command + (takesValue ? ": " + word + " needs a value" : " does not take " + word);
      return false;
    }
  }
  return true;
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
