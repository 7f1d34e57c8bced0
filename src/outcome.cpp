#include "outcome.h"

#include <climits>

#include "console.h"
#include "inert_text.h"
#include "modem.h"
#include "serial.h"

// The device, the setting that named it and the program it comes from are
// outside text.
static char ShownDevice[PATH_MAX];

void OutcomeNoAnswer(int16_t port) {
  const int16_t libraryPort = PortOfComNumber(port);
  char device[PATH_MAX];
  PortDeviceName(libraryPort, device, sizeof device);
  const char* shown = InertText(device, ShownDevice, sizeof ShownDevice);
  ReportPortDevice(libraryPort);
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
}

static void ReportImageDelivered(const char* after) {
  ConsoleReportError("quendrix: the image was sent whole and acknowledged (%ld bytes); %s",
                     static_cast<long>(ModemBytesSent()), after);
}

void OutcomeImageRefused() {
  ReportImageDelivered("then the adapter refused it");
}

void OutcomeImageUnanswered() {
  ReportImageDelivered("then the adapter did not answer again");
}

// The second identification tells which firmware runs now.
void OutcomeUpdated(int16_t identified, const char* product, const char* revision,
                    const char* versionText, const VersionId* version) {
  switch (identified) {
    case MR_OK:
      break;
    case MR_ERROR:
      ConsoleReportError(
          "quendrix: the adapter answered ERROR to its identification after its restart; which "
          "firmware runs is not known");
      return;
    default:
      ConsoleReportError(
          "quendrix: the adapter did not answer its identification after its restart; which "
          "firmware runs is not known");
      return;
  }
  char shownProduct[TEXT_SIZE];
  char shownRevision[TEXT_SIZE];
  char shownVersion[TEXT_SIZE];
  InertText(revision, shownRevision, TEXT_SIZE);
  ConsoleReportError("quendrix: after its restart the adapter reports \"%s\", revision \"%s\"",
                     InertText(product, shownProduct, TEXT_SIZE), shownRevision);
  VersionId running;
  ConvertVersionString(revision, &running);
  if (CompareVersionStrings(&running, version) != 0)
    ConsoleReportError(
        "quendrix: warning: the adapter reports revision \"%s\", but the file's VERSION is "
        "\"%s\"; the new firmware may not be running",
        shownRevision, InertText(versionText, shownVersion, TEXT_SIZE));
}
