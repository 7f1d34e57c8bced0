#include "fixtures.h"

#include <cstdint>
#include <fstream>
#include <sstream>

#include "ymodem_bytes.h"

std::string UpdateHeader(const std::string& product, const std::string& version,
                         const std::string& method) {
  return "METHOD: " + method + "\r\nPRODUCT: " + product + "\r\nBOARDID: 7\r\nCPUID: 186\r\n" +
         "VERSION: " + version + "\r\n\x1a\r\n";
}

std::string Payload(size_t length) {
  std::string bytes(length, '\0');
  uint32_t state = 12345;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 16);
  }
  return bytes;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string CancelSequence() {
  return std::string(YMODEM_CANCEL_RUN, static_cast<char>(YMODEM_CAN)) +
         std::string(YMODEM_CANCEL_RUN, static_cast<char>(YMODEM_BS));
}
