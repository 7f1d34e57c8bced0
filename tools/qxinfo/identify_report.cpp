#include "identify_report.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "adapter_identity.h"
#include "download.h"
#include "settings.h"
#include "inert_string.h"
#include "json_output.h"
#include "kept_causes.h"
#include "modem.h"
#include "serial.h"
#include "update_check.h"

namespace {

// The exit status follows the adapter alone: a refused file or a question to be asked does not
// change it.
enum { EXIT_IDENTIFIED = 0, EXIT_NOT_IDENTIFIED = 1, EXIT_USAGE = 2 };

// The COM port a device given by name stands in for, for this run alone.
const int16_t DEVICE_COM_NUMBER = 1;

bool AllDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// COMn names a port as quendrix's /Cn does; anything else is a device, and
// goes through the setting of a COM port, so it is opened as the program
// opens every device the settings name.
int16_t ComNumberFor(const std::string& port, std::string* complaint) {
  if (port.size() > 3 && strncasecmp(port.c_str(), "COM", 3) == 0 && AllDigits(port.substr(3))) {
    const int number = std::atoi(port.c_str() + 3);
    if (number < 1 || number > 4) {
      *complaint = "a COM port is COM1 to COM4";
      return 0;
    }
    char device[PATH_MAX];
    if (PortDeviceName(PortOfComNumber(static_cast<int16_t>(number)), device, sizeof device) ==
        PORT_NAME_EMPTY_SETTING) {
      *complaint = "QUENDRIX_COM" + std::to_string(number) + " is set but empty";
      return 0;
    }
    return static_cast<int16_t>(number);
  }
  if (port.empty()) {
    *complaint = "the port is empty";
    return 0;
  }
  PortNameGivenDevice(PortOfComNumber(DEVICE_COM_NUMBER), port.c_str());
  return DEVICE_COM_NUMBER;
}

const char* StateName(AdapterState state) {
  switch (state) {
    case AdapterState::kIdentified:
      return "identified";
    case AdapterState::kUnlabelled:
      return "unlabelled";
    case AdapterState::kRefused:
      return "refused";
    case AdapterState::kReceiverWaiting:
      return "receiver-waiting";
    case AdapterState::kSilent:
      return "silent";
    // kNotOpened lands here, along with any state added to the enum without a name of its own.
    default:
      return "not-opened";
  }
}

const char* HeardName(int16_t heard) {
  // Indexed by the MODEM_HEARD values, so the order here must match theirs; a value outside the
  // range reads as "nothing".
  static const char* const NAMES[] = {"nothing", "bytes", "echo", "text", "answers"};
  return heard >= MODEM_HEARD_NOTHING && heard <= MODEM_HEARD_ANSWERS ? NAMES[heard] : "nothing";
}

// The state alone is not enough: the request may be C, which quendrix does not answer with a file.
bool SendsAtOnce(const AdapterIdentity& identity) {
  return identity.state == AdapterState::kReceiverWaiting && identity.request == 'G';
}

std::string Silence(int16_t heard) {
  switch (heard) {
    case MODEM_HEARD_NOTHING:
      return "silent: nothing came back since the port was opened";
    case MODEM_HEARD_BYTES:
      return "no answer: only bytes that make no readable line came back (a line at another "
             "speed, or no terminal adapter)";
    case MODEM_HEARD_ECHO:
      return "no answer: only the echo of the identification came back";
    case MODEM_HEARD_TEXT:
      return "no answer as a terminal adapter gives: lines came back, but no OK or ERROR";
    // MODEM_HEARD_ANSWERS comes here, as does a value not listed above.
    default:
      return "no answer to the identification";
  }
}

// The text's causes stand on standard error beside it; the JSON carries them.
std::string StateText(const AdapterIdentity& identity, bool json) {
  switch (identity.state) {
    case AdapterState::kIdentified:
      return "identified";
    case AdapterState::kUnlabelled:
      return std::string("answered the identification without its ") +
             (identity.product.empty() ? "product name" : "revision") + " line";
    case AdapterState::kRefused:
      return "refused the identification (ERROR): a device, but not this kind of adapter";
    case AdapterState::kReceiverWaiting:
      if (SendsAtOnce(identity))
        return "waits for a file (it sends G requests), as an interrupted update leaves it; "
               "running quendrix again sends the file at once";
      return std::string("waits for a file (it sends ") + identity.request +
             " requests), as an interrupted update leaves it; quendrix sends a file only to a "
             "receiver that asks with G";
    case AdapterState::kSilent:
      return Silence(identity.heard);
    default:
      break;
  }
  if (!json)
    return "the port did not open (standard error tells why)";
  // The open's last line on standard error is its cause.
  const std::vector<std::string>& causes = KeptCauses();
  return causes.empty() ? "the port did not open" : "the port did not open: " + causes.back();
}

// What quendrix would ask before it updates the adapter with the file.
std::vector<std::string> Questions(const AdapterIdentity& identity, const FileCheck& file) {
  VersionId adapterVersion;
  VersionId fileVersion;
  ConvertVersionString(identity.revision.c_str(), &adapterVersion);
  ConvertVersionString(file.version.c_str(), &fileVersion);
  // asked is a set of bits; the names come out in the order of the list in the loop, whatever the
  // bits' values.
  const int16_t asked = UpdateQuestions(identity.product.c_str(), &adapterVersion,
                                        file.product.c_str(), &fileVersion);
  std::vector<std::string> names;
  for (int16_t question : {QUESTION_OTHER, QUESTION_OLDER, QUESTION_SAME}) {
    if ((asked & question) != 0)
      names.push_back(QuestionWord(question));
  }
  return names;
}

// The comparison needs the adapter's revision and a file that quendrix takes.
bool Comparable(const AdapterIdentity& identity, const FileCheck& file) {
  // kIdentified comes with both a product and a revision. An unlabelled adapter may have told a
  // revision without a product name and is still not compared.
  return identity.state == AdapterState::kIdentified && file.refusals.empty();
}

std::string Joined(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words)
    joined += (joined.empty() ? "" : ",") + word;
  return joined;
}

std::string Comparison(const AdapterIdentity& identity, const FileCheck& file) {
  // The order of these tests matters. A refused file is told as refused whatever the adapter's
  // state. The receiver that gets the file at once must come before Comparable, which is false for
  // it, or it would be told as not compared.
  if (!file.refusals.empty())
    return "quendrix refuses it: " + file.refusals.front();
  if (SendsAtOnce(identity))
    return "version " + file.version + ": quendrix sends it at once, without a question";
  if (!Comparable(identity, file))
    return "version " + file.version + ": not compared, the adapter's revision is not known";
  const std::vector<std::string> questions = Questions(identity, file);
  if (questions.empty())
    return "version " + file.version + ": quendrix updates the adapter without a question";
  return "version " + file.version + ": quendrix asks first (QUENDRIX_ALLOW=" + Joined(questions) +
         " answers yes)";
}

JsonObject FileJson(const AdapterIdentity& identity, const FileCheck& file) {
  JsonObject object = FileCheckJson(file);
  // null means not compared; an empty list means compared, with nothing to ask.
  object["questions"] =
      Comparable(identity, file) ? JsonObject(Questions(identity, file)) : JsonObject(nullptr);
  return object;
}

// Makes a text that was not told null in the JSON, not an empty string.
JsonObject TextOrNull(const std::string& text) {
  return text.empty() ? JsonObject(nullptr) : JsonObject(text);
}

}  // namespace

int ReportIdentity(const std::string& port, const char* fileName, bool json) {
  std::string complaint;
  const int16_t number = ComNumberFor(port, &complaint);
  if (number == 0) {
    std::fprintf(stderr, "qxinfo: %s\n", Inert(complaint).c_str());
    return EXIT_USAGE;
  }
  char device[PATH_MAX];
  PortDeviceName(PortOfComNumber(number), device, sizeof device);
  const AdapterIdentity identity = IdentifyAdapterOn(number);
  const bool identified = identity.state == AdapterState::kIdentified;
  FileCheck file;
  if (fileName != nullptr)
    file = CheckFile(fileName);

  if (json) {
    JsonObject object;
    object["port"] = port;
    object["com"] = number;
    object["device"] = device;
    object["state"] = StateName(identity.state);
    object["identified"] = identified;
    object["product"] = TextOrNull(identity.product);
    object["revision"] = TextOrNull(identity.revision);
    object["request"] =
        identity.request != 0 ? JsonObject(std::string(1, identity.request)) : JsonObject(nullptr);
    object["sends_file_at_once"] = SendsAtOnce(identity);
    object["heard"] = HeardName(identity.heard);
    object["message"] = StateText(identity, true);
    object["file"] = fileName != nullptr ? FileJson(identity, file) : JsonObject(nullptr);
    object["causes"] = KeptCauses();
    PrintJson(object);
  } else {
    if (port == device)
      std::printf("%s\n", Inert(device).c_str());
    else
      std::printf("COM%d: %s\n", number, Inert(device).c_str());
    if (!identity.product.empty())
      std::printf("  %-9s %s\n", "product", Inert(identity.product).c_str());
    if (!identity.revision.empty())
      std::printf("  %-9s %s\n", "revision", Inert(identity.revision).c_str());
    std::printf("  %-9s %s\n", "state", StateText(identity, false).c_str());
    if (fileName != nullptr)
      std::printf("  %-9s %s\n", "file",
                  Inert(file.name + ": " + Comparison(identity, file)).c_str());
  }
  return identified ? EXIT_IDENTIFIED : EXIT_NOT_IDENTIFIED;
}
