#include "fixtures.h"

#include <cstdint>
#include <fstream>
#include <sstream>

std::string UpdateHeader(const std::string& product, const std::string& version,
                         const std::string& method) {
  return "METHOD: " + method + "\r\nPRODUCT: " + product + "\r\nBOARDID: 7\r\nCPUID: 186\r\n" +
         "VERSION: " + version + "\r\n\x1a\r\n";
}

// A linear congruential generator with a fixed seed, so a shorter payload is the beginning of a
// longer one. Unsigned arithmetic wraps at 2^32 by definition, which keeps the bytes the same
// everywhere.
std::string Payload(size_t length) {
  std::string bytes(length, '\0');
  uint32_t state = 12345;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    // Bits 16 to 23 are taken because the lowest bits of such a generator repeat after a short
    // run. The first state is 3554416254, which gives 0xDC.
    c = static_cast<char>(state >> 16);
  }
  return bytes;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string UsageText(const std::string& portLines) {
  return "Terminal Adapter Firmware Update Utility.\n"
         "\n"
         "USAGE:  QUENDRIX [options] <filename>\n"
         "\n"
         "[options]\n"
         "\n"
         "  /Cn  COM port designation of the terminal adapter.\n"
         "       /C2 selects COM2, the default;\n"
         "       /C1, /C3 or /C4 selects COM1, COM3 or COM4.\n"
         "\n"
         "<filename>\n"
         "\n"
         "  The name of the Quendrix file to download to the terminal\n"
         "  adapter.  This file will usually have a \".QX\" file extension.\n"
         "\n"
         "EXAMPLE:  QUENDRIX  /c2  sample.qx\n"
         "\n"
         "On this system COMn is the serial device that the environment variable\n"
         "QUENDRIX_COMn names, such as /dev/serial/by-id/... for a USB cable, or a\n"
         "port on a terminal server: rfc2217://HOST:PORT, rfc2217+tls://HOST:PORT\n"
         "(encrypted) or socket://HOST:PORT (raw TCP); without it, COM1 to COM4 are\n"
         "/dev/ttyS0 to /dev/ttyS3. The exit status tells what the adapter holds:\n"
         "  0  updated: it reports the file's revision, or cannot tell\n"
         "  1  failed, and it is unchanged in command mode: before download mode,\n"
         "     stopped with Escape before it, or a file it refused and answered after\n"
         "  2  a wrong command line or setting; nothing was opened\n"
         "  3  under Windows\n"
         "  4  declined at a question; nothing was sent\n"
         "  5  failed after it entered download mode: it may wait for a file;\n"
         "     run again\n"
         "  6  the file went through, but it reports another revision\n"
         "The serial devices now:\n" +
         portLines + "See man quendrix; qxinfo ports lists the serial devices.\n";
}

std::vector<std::string> DeclinedCommands() {
  return {"AT&FE0\\Q3", "ATI8", "AT&F"};
}

std::string CancelSequence() {
  return "\x18\x18\x18\x18\x18\x18\x18\x18\x18\x18"
         "\b\b\b\b\b\b\b\b\b\b";
}
