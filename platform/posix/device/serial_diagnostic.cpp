#include "serial_diagnostic.h"

#include <climits>

#include "console.h"
#include "device_open.h"
#include "inert_text.h"
#include "serial.h"

void ReportDeviceState(int port, const char* device, const DeviceState& state) {
  const int16_t library = static_cast<int16_t>(port);
  ReportPortDevice(library);
  char named[PATH_MAX];
  const bool given = PortDeviceName(library, named, sizeof named) == PORT_NAME_GIVEN;
  char text[DEVICE_STATE_TEXT_SIZE];
  ConsoleReportError(
      "quendrix: %s",
      DeviceStateText(&state, device, given ? 0 : PortComNumber(library), text, sizeof text));
}

void ReportOpenFailure(int port, const char* device, int error) {
  DeviceState state;
  ClassifyError(device, error, &state);
  ReportDeviceState(port, device, state);
}

void ReportOpenRefused(int port, const char* device, const char* reason) {
  ReportPortDevice(static_cast<int16_t>(port));
  char shown[PATH_MAX];
  ConsoleReportError("quendrix: cannot open %s: %s", InertText(device, shown, sizeof shown),
                     reason);
}
