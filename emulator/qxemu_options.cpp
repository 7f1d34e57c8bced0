#include "qxemu_options.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "fault_names.h"

namespace {

// strtoll stops at the first character it cannot use, so the text passes only if that is its end:
// "12" gives 12, while "12x" and "-1" are refused. Empty text needs its own check, as strtoll
// would make 0 of it. value may be overwritten even when the result is false.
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
  // Without a '=' equals is npos, and substr then gives the whole text as the name.
  std::optional<Fault> fault = FaultFromName(text.substr(0, equals));
  if (!fault) {
    error = "unknown fault: " + text;
    return false;
  }
  settings.faults.insert(*fault);
  // A bare name leaves corruptByte and faultBlock as they were; "NAME=" goes on and is refused for
  // its empty number.
  if (equals == std::string::npos)
    return true;
  int64_t number = 0;
  if (!ParseInteger(text.substr(equals + 1), number)) {
    error = "bad number in fault: " + text;
    return false;
  }
  // faultBlock is one field for all the other faults, so the last number given holds for each of
  // them.
  if (*fault == Fault::kCorruptByte)
    settings.corruptByte = number;
  else
    settings.faultBlock = static_cast<int>(number);
  return true;
}

// One option: its flag, the word that stands for its value in the usage
// (none for a flag alone), what it does, and how it takes its value; a
// false result refuses the value, with error set or "bad value" said for it.
struct Option {
  const char* flag;
  const char* value;
  const char* help;
  std::function<bool(const std::string& value, QxemuOptions& options, std::string& error)> take;
};

// An option whose value is a number of at least 0.
template <typename Store>
auto Number(Store store) {
  // The result outlives this call in the table, so it keeps its own copy of store. A refused
  // number leaves error empty, and the caller then words the message.
  return [store](const std::string& value, QxemuOptions& options, std::string&) {
    int64_t number = 0;
    if (!ParseInteger(value, number))
      return false;
    store(options, number);
    return true;
  };
}

// store returns a reference to the field, not its value. The accessors in the table therefore
// spell out -> std::string&; without it they would return a copy, and the assignment would be
// lost.
template <typename Store>
auto Text(Store store) {
  return [store](const std::string& value, QxemuOptions& options, std::string&) {
    store(options) = value;
    return true;
  };
}

// For flags alone: their rows have nullptr as the value word, so the string passed in is empty and
// goes unused.
template <typename Store>
auto Switch(Store store) {
  return [store](const std::string&, QxemuOptions& options, std::string&) {
    store(options) = true;
    return true;
  };
}

const std::vector<Option>& Options() {
  static const std::vector<Option> options = {
      {"--product", "TEXT", "product name answered to I8",
       Text([](QxemuOptions& o) -> std::string& { return o.settings.product; })},
      {"--revision", "TEXT", "firmware revision answered to I8",
       Text([](QxemuOptions& o) -> std::string& { return o.settings.revision; })},
      {"--revision-after", "TEXT",
       "revision answered after the restart (default: the received file's VERSION)",
       [](const std::string& value, QxemuOptions& o, std::string&) {
         o.settings.revisionAfterRestart = value;
         return true;
       }},
      {"--password", "TEXT", "download password (default: none set)",
       Text([](QxemuOptions& o) -> std::string& { return o.settings.password; })},
      {"--start-reply", "TEXT", "the line before READY",
       Text([](QxemuOptions& o) -> std::string& { return o.settings.startReply; })},
      {"--restart-ms", "N", "silent time after a batch (default 3000)",
       Number([](QxemuOptions& o, int64_t n) { o.settings.restartMs = n; })},
      {"--reply-delay-ms", "N", "delay before each answer (default 5)",
       Number([](QxemuOptions& o, int64_t n) { o.settings.replyDelayUs = n * 1000; })},
      {"--block-timeout-ms", "N", "time a begun block has to complete (default 5000)",
       Number([](QxemuOptions& o, int64_t n) { o.settings.blockTimeoutUs = n * 1000; })},
      {"--fault", "NAME[=N]", "misbehave; N is the block or the byte it hits",
       [](const std::string& value, QxemuOptions& o, std::string& error) {
         return AddFault(value, o.settings, error);
       }},
      {"--plain-ymodem", nullptr, "ask with 'C' and acknowledge every block",
       Switch([](QxemuOptions& o) -> bool& { return o.settings.plainYmodem; })},
      {"--line-speed", nullptr, "carry bytes no faster than 19200 baud (10 bits a byte)",
       Switch([](QxemuOptions& o) -> bool& { return o.lineSpeed; })},
      {"--line-rate", "PERCENT", "with --line-speed: the line runs at PERCENT of 19200 baud",
       [](const std::string& value, QxemuOptions& o, std::string&) {
         char* end = nullptr;
         const double percent = std::strtod(value.c_str(), &end);
         if (value.empty() || *end != '\0' || !(percent >= 50 && percent <= 200))
           return false;
         o.lineRatePercent = percent;
         return true;
       }},
      {"--drain-jitter-ms", "N",
       "with --line-speed: take the host's bytes up to N ms ahead of or behind the line",
       Number([](QxemuOptions& o, int64_t n) { o.drainJitterMs = n; })},
      {"--hold", nullptr, "lock the device (flock) as a program that uses it would",
       Switch([](QxemuOptions& o) -> bool& { return o.hold; })},
      {"--background", nullptr, "run in the background once the device is ready; print its pid",
       Switch([](QxemuOptions& o) -> bool& { return o.background; })},
      {"--link", "PATH", "symlink PATH to the device",
       Text([](QxemuOptions& o) -> std::string& { return o.linkPath; })},
      {"--save", "FILE", "write the received file there on exit",
       Text([](QxemuOptions& o) -> std::string& { return o.savePath; })},
      {"--exit-after-restart", nullptr, "exit 0 once the adapter answered after its restart",
       Switch([](QxemuOptions& o) -> bool& { return o.exitAfterRestart; })},
      {"--linger-ms", "N", "how long the line must stay quiet after that answer (default 2000)",
       Number([](QxemuOptions& o, int64_t n) { o.lingerMs = static_cast<int>(n); })},
      {"--idle-exit-ms", "N",
       "in the background, exit once no program has had the device open for N ms (default "
       "600000, 10 min; 0: never)",
       Number([](QxemuOptions& o, int64_t n) { o.idleExitMs = n; })},
  };
  return options;
}

}  // namespace

bool ParseQxemuOptions(const std::vector<std::string>& args, QxemuOptions& options,
                       std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    const auto& table = Options();
    auto option = std::find_if(table.begin(), table.end(),
                               [&flag](const Option& o) { return flag == o.flag; });
    if (option == table.end()) {
      error = "unknown option: " + flag;
      return false;
    }
    std::string value;
    if (option->value != nullptr) {
      if (i + 1 >= args.size()) {
        error = "missing value: " + flag;
        return false;
      }
      // The next argument is taken as it stands, even if it looks like a flag: "--link --hold"
      // sets the link path to "--hold" and locks nothing.
      value = args[++i];
    }
    if (!option->take(value, options, error)) {
      // A reason set by take, as AddFault does, is kept. This works only if the caller passes
      // error in empty.
      if (error.empty())
        error = "bad value: " + flag + " " + value;
      return false;
    }
  }
  return true;
}

std::string QxemuUsage() {
  std::string usage = "usage: qxemu [options]\n";
  for (const Option& option : Options()) {
    std::string left =
        std::string(option.flag) + (option.value ? std::string(" ") + option.value : "");
    // Pads to 21 columns but leaves at least one space: "--hold" grows from 6 to 21, while
    // "--revision-after TEXT", 21 long already, becomes 22 and its help starts a column later.
    left.resize(std::max<size_t>(left.size() + 1, 21), ' ');
    usage += "  " + left + option.help + "\n";
  }
  return usage + "faults (--fault NAME):\n" + FaultNameList();
}
