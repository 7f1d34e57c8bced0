#include "outcome.h"

#include <climits>
#include <cstdio>

#include "console.h"
#include "inert_text.h"
#include "modem.h"
#include "serial.h"
#include "settings.h"

// The device, the setting that named it and the program it comes from are
// outside text.
static char ShownDevice[PATH_MAX];

void OutcomeFileRefused(const char* fileName, const char* cause) {
  char shownName[PATH_MAX];
  ConsoleReportError("quendrix: %s: %s", InertText(fileName, shownName, sizeof shownName), cause);
}

// Here asked is a set of bits, one for each question, and the loop doubles its way from
// QUESTION_OTHER to QUESTION_SAME. Two set bits give their two words joined by a comma, in the
// form the setting is shown in.
void OutcomeDeclined(int16_t asked) {
  char names[32] = "";
  int used = 0;
  for (int16_t question = QUESTION_OTHER; question <= QUESTION_SAME;
       question = static_cast<int16_t>(question << 1)) {
    // The words and commas together must fit in 31 characters: snprintf returns the full length
    // even when it cuts the text, and the room left is computed from that sum.
    if ((asked & question) != 0)
      used += std::snprintf(names + used, sizeof names - static_cast<size_t>(used), "%s%s",
                            used == 0 ? "" : ",", QuestionWord(question));
  }
  ConsoleReportError("quendrix: declined; nothing was sent; QUENDRIX_ALLOW=%s allows it", names);
}

void OutcomeNoIdentification() {
  ConsoleReportError(
      "quendrix: the adapter answered ERROR to its identification, not its product and "
      "revision; it is unchanged; check that it is the terminal adapter the file is for");
}

// The start command carries the password as its argument, which is why a wrong one is named as a
// possible cause.
void OutcomeRequestRejected() {
  ConsoleReportError(
      "quendrix: the adapter answered ERROR to the start of the download; it is unchanged; a "
      "password other than its own may have been sent (QUENDRIX_PASSWORD)");
}

void OutcomeAdapterMethod(const char* reply) {
  char shown[TEXT_SIZE];
  ConsoleReportError(
      "quendrix: the adapter agreed to download by \"%s\", not QUENDRIX YG; it may wait in "
      "download mode: cycle its power",
      InertText(reply, shown, sizeof shown));
}

// Running again can help because ModemCheckTransfer recognizes a receiver that is already waiting
// by its G request.
void OutcomeNotReady() {
  ConsoleReportError(
      "quendrix: the adapter agreed to download, then never asked for the file; it may wait in "
      "download mode: run quendrix again, or cycle its power");
}

void OutcomeNoAnswer(int16_t port) {
  const int16_t libraryPort = PortOfComNumber(port);
  char device[PATH_MAX];
  PortDeviceName(libraryPort, device, sizeof device);
  const char* shown = InertText(device, ShownDevice, sizeof ShownDevice);
  ReportPortDevice(libraryPort);
  if (ModemLineGone() && PortOnTerminalServer(libraryPort))
    return;
  if (ModemLineGone()) {
    ConsoleReportError(
        "quendrix: %s went away during the dialogue (a hang-up or an I/O error on it); check "
        "the cable and the adapter's power, then run again",
        shown);
    return;
  }
  switch (ModemHeard()) {
    case MODEM_HEARD_NOTHING:
      ConsoleReportError("quendrix: nothing came back on %s since it was opened", shown);
      break;
    case MODEM_HEARD_BYTES:
      ConsoleReportError(
          "quendrix: only bytes that are no answer came back on %s: a line at another speed, or "
          "no terminal adapter",
          shown);
      break;
    case MODEM_HEARD_ECHO:
      ConsoleReportError("quendrix: only the echo of the commands came back on %s, no answer",
                         shown);
      break;
    case MODEM_HEARD_TEXT:
      ConsoleReportError("quendrix: something answered on %s, but not as a terminal adapter does",
                         shown);
      break;
    case MODEM_HEARD_ANSWERS:
      ConsoleReportError("quendrix: the adapter on %s answered at first, then stopped answering",
                         shown);
      break;
    default:
      ConsoleReportError(
          "quendrix: the adapter on %s seems to be waiting for a file: it sends the requests for "
          "one; running quendrix again sends it at once",
          shown);
      break;
  }
  if (ModemManagerRunning())
    ConsoleReportError(
        "quendrix: ModemManager is running and may be probing the port; a udev rule with "
        "ENV{ID_MM_DEVICE_IGNORE}=\"1\" keeps it away (see quendrix(1))");
}

void OutcomeTransferFailed() {
  if (ModemLineGone()) {
    ConsoleReportError(
        "quendrix: the transfer failed: the device went away (a hang-up or an I/O error on "
        "it); check the cable and the adapter's power, then run again");
    return;
  }
  ConsoleReportError("quendrix: the transfer failed: %s", ModemTransferOutcome());
  if (ModemEscapeTypedAhead())
    ConsoleReportError(
        "quendrix: the Escape was typed after the start of the download mode, before the "
        "transfer began; type nothing until the transfer shows its percentage");
}

// The caller's text completes the sentence with what happened after the last block was
// acknowledged.
static void ReportImageDelivered(const char* after) {
  ConsoleReportError("quendrix: the image was sent whole and acknowledged (%ld bytes); %s",
                     static_cast<long>(ModemBytesSent()), after);
}

void OutcomeImageRefused(bool answered) {
  ReportImageDelivered(answered ? "then the adapter refused it and answers its commands: it is "
                                  "unchanged, in command mode"
                                : "then the adapter refused it");
}

void OutcomeImageUnanswered() {
  ReportImageDelivered("then the adapter did not answer again");
}

// The second identification tells which firmware runs now.
int16_t OutcomeUpdated(int16_t identified, int16_t lineLost, const char* product,
                       const char* revision, const char* versionText, const VersionId* version) {
  switch (identified) {
    case MR_OK:
      break;
    case MR_ERROR:
      ConsoleReportError(
          "quendrix: the adapter answered ERROR to its identification after its restart; which "
          "firmware runs is not known");
      return 1;
    default:
      if (lineLost)
        ConsoleReportError(
            "quendrix: the line to the adapter was lost during its identification after its "
            "restart; which firmware runs is not known");
      else
        ConsoleReportError(
            "quendrix: the adapter did not answer its identification after its restart; which "
            "firmware runs is not known");
      return 1;
  }
  // An answer without a revision tells nothing about the firmware.
  if (revision[0] == '\0') {
    ConsoleReportError(
        "quendrix: the adapter told no revision in its identification after its restart; which "
        "firmware runs is not known");
    return 1;
  }
  char shownProduct[TEXT_SIZE];
  char shownRevision[TEXT_SIZE];
  char shownVersion[TEXT_SIZE];
  InertText(revision, shownRevision, TEXT_SIZE);
  ConsoleReportError("quendrix: after its restart the adapter reports \"%s\", revision \"%s\"",
                     InertText(product, shownProduct, TEXT_SIZE), shownRevision);
  VersionId running;
  ConvertVersionString(revision, &running);
  if (CompareVersionStrings(&running, version) == 0)
    return 1;
  ConsoleReportError(
      "quendrix: warning: the adapter reports revision \"%s\", but the file's VERSION is "
      "\"%s\"; the new firmware may not be running",
      shownRevision, InertText(versionText, shownVersion, TEXT_SIZE));
  return 0;
}
