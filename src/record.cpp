#include "record.h"

#include <climits>
#include <cstdio>

#include "download.h"
#include "inert_text.h"
#include "modem.h"
#include "report.h"
#include "serial.h"
#include "settings.h"
#include "system_log.h"
#include "timing.h"

static int16_t RecordPort = 0;
static int64_t OpenedMs = 0;
static char Product[TEXT_SIZE];
static char Before[TEXT_SIZE];
static char After[TEXT_SIZE];

void RecordBegin() {
  RecordPort = 0;
}

void RecordPortOpened(int16_t port) {
  RecordPort = port;
  OpenedMs = ClockMs();
  // A run that ends before identification then logs empty texts, not those of an earlier run.
  Product[0] = '\0';
  Before[0] = '\0';
  After[0] = '\0';
}

// The adapter's texts are outside text: shown inert in the log as well. The
// report holds them as they came, in JSON strings.
void RecordBefore(const char* product, const char* revision) {
  InertText(product, Product, sizeof Product);
  InertText(revision, Before, sizeof Before);
  ReportText(REPORT_PRODUCT, product);
  ReportText(REPORT_REVISION_BEFORE, revision);
  ReportStep("identified");
}

void RecordAfter(const char* revision) {
  InertText(revision, After, sizeof After);
  ReportText(REPORT_REVISION_AFTER, revision);
}

void RecordRunPort(int16_t port) {
  const int16_t libraryPort = PortOfComNumber(port);
  char name[16];
  std::snprintf(name, sizeof name, "COM%d", PortComNumber(libraryPort));
  ReportText(REPORT_PORT, name);
  char device[PATH_MAX];
  const int16_t source = PortDeviceName(libraryPort, device, sizeof device);
  ReportText(REPORT_DEVICE, source == PORT_NAME_EMPTY_SETTING ? nullptr : device);
}

void RecordRunFile(const char* fileName, int16_t accessible) {
  ReportText(REPORT_FILE_NAME, fileName[0] != '\0' ? fileName : nullptr);
  if (accessible != 0)
    ReportFileFacts(fileName);
}

void RecordFileHeader(const char* product, const char* version) {
  ReportText(REPORT_FILE_PRODUCT, product);
  ReportText(REPORT_FILE_VERSION, version);
}

void RecordQuestion(int16_t question, int16_t yes, int16_t byUser) {
  ReportQuestion(QuestionWord(question), yes, byUser);
}

void RecordStep(const char* step) {
  ReportStep(step);
}

void RecordEnd(int status, const char* outcome) {
  const char* socketPath = nullptr;
  if (RecordPort == 0 || !SystemLogWanted(&socketPath))
    return;
  const int16_t libraryPort = PortOfComNumber(RecordPort);
  char device[PATH_MAX];
  char shownDevice[PATH_MAX];
  PortDeviceName(libraryPort, device, sizeof device);
  char line[PATH_MAX + 4 * TEXT_SIZE + 160];
  // Adding 500 rounds to the nearest second: 1499 ms logs 1, 1500 ms logs 2.
  std::snprintf(line, sizeof line,
                "COM%d device=%s product=\"%s\" before=\"%s\" after=\"%s\" bytes=%ld "
                "seconds=%ld status=%d: %s",
                PortComNumber(libraryPort), InertText(device, shownDevice, sizeof shownDevice),
                Product, Before, After, static_cast<long>(ModemBytesSent()),
                static_cast<long>((ClockMs() - OpenedMs + 500) / 1000), status, outcome);
  SystemLogSend(socketPath, line);
}
