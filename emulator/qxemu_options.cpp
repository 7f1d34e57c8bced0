#include "qxemu_options.h"

#include <cstdlib>

#include "fault_names.h"

namespace {

bool ParseInteger(const std::string& text, int64_t& value) {
  if (text.empty())
    return false;
  char* end = nullptr;
  value = std::strtoll(text.c_str(), &end, 10);
  return *end == '\0' && value >= 0;
}

// NAME or NAME=N, where N is the block of the after-block faults or the byte of corrupt-byte.
bool AddFault(const std::string& text, AdapterSettings& settings, std::string& error) {
  size_t equals = text.find('=');
  std::optional<Fault> fault = FaultFromName(text.substr(0, equals));
  if (!fault) {
    error = "unknown fault: " + text;
    return false;
  }
  settings.faults.insert(*fault);
  if (equals == std::string::npos)
    return true;
  int64_t number = 0;
  if (!ParseInteger(text.substr(equals + 1), number)) {
    error = "bad number in fault: " + text;
    return false;
  }
  if (*fault == Fault::kCorruptByte)
    settings.corruptByte = number;
  else
    settings.faultBlock = static_cast<int>(number);
  return true;
}

}  // namespace

bool ParseQxemuOptions(const std::vector<std::string>& args, QxemuOptions& options,
                       std::string& error) {
  AdapterSettings& settings = options.settings;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    if (flag == "--exit-after-restart") {
      options.exitAfterRestart = true;
      continue;
    }
    if (flag == "--line-speed") {
      options.lineSpeed = true;
      continue;
    }
    if (flag == "--plain-ymodem") {
      settings.plainYmodem = true;
      continue;
    }
    if (i + 1 >= args.size()) {
      error = "unknown option or missing value: " + flag;
      return false;
    }
    const std::string& value = args[++i];
    int64_t number = 0;
    bool numeric = ParseInteger(value, number);
    if (flag == "--product") {
      settings.product = value;
    } else if (flag == "--revision") {
      settings.revision = value;
    } else if (flag == "--password") {
      settings.password = value;
    } else if (flag == "--start-reply") {
      settings.startReply = value;
    } else if (flag == "--link") {
      options.linkPath = value;
    } else if (flag == "--save") {
      options.savePath = value;
    } else if (flag == "--fault") {
      if (!AddFault(value, settings, error))
        return false;
    } else if (flag == "--restart-ms" && numeric) {
      settings.restartMs = number;
    } else if (flag == "--reply-delay-ms" && numeric) {
      settings.replyDelayUs = number * 1000;
    } else if (flag == "--linger-ms" && numeric) {
      options.lingerMs = static_cast<int>(number);
    } else {
      error = "unknown option or bad value: " + flag + " " + value;
      return false;
    }
  }
  return true;
}

std::string QxemuUsage() {
  return "usage: qxemu [options]\n"
         "  --product TEXT       product name answered to I8\n"
         "  --revision TEXT      firmware revision answered to I8\n"
         "  --password TEXT      download password (default: none set)\n"
         "  --start-reply TEXT   the line before READY\n"
         "  --restart-ms N       silent time after a batch (default 3000)\n"
         "  --reply-delay-ms N   delay before each answer (default 5)\n"
         "  --fault NAME[=N]     misbehave; N is the block or the byte it hits\n"
         "  --plain-ymodem       ask with 'C' and acknowledge every block\n"
         "  --line-speed         carry bytes no faster than 19200 baud (10 bits a byte)\n"
         "  --link PATH          symlink PATH to the device\n"
         "  --save FILE          write the received file there on exit\n"
         "  --exit-after-restart exit 0 once the adapter answered after its restart\n"
         "  --linger-ms N        how long to stay after that answer (default 2000)\n"
         "faults (--fault NAME):\n" +
         FaultNameList();
}
