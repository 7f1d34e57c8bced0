#include "e2e_fixture.h"

namespace {

std::string Image(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 7919 + i / 251) & 0xFF);
  return bytes;
}

}  // namespace

std::string UpdateHeader(const std::string& product, const std::string& version) {
  return "METHOD: QUENDRIX YG\r\nPRODUCT: " + product + "\r\nBOARDID: 7\r\nCPUID: 186\r\n" +
         "VERSION: " + version + "\r\n\x1a\r\n";
}

void EndToEndTest::SetUp() {
  contents_ = UpdateHeader("QX-ISDN TA", "3D") + Image(kImageSize);
  file_ = dir_.Write("UPDATE.QX", contents_);
}

std::unique_ptr<BackgroundProgram> EndToEndTest::StartAdapter(
    const std::vector<std::string>& flags) {
  std::vector<std::string> argv = {
      QX_QXEMU_BIN, "--product",           "QX-ISDN TA",          "--revision",
      "3C",         "--line-speed",        "--restart-ms",        "1500",
      "--save",     dir_.Path("received"), "--exit-after-restart"};
  argv.insert(argv.end(), flags.begin(), flags.end());
  auto adapter = std::make_unique<BackgroundProgram>(argv, dir_.Path("adapter.err"));
  EXPECT_EQ(adapter->firstLine().rfind("/dev/", 0), 0u) << adapter->firstLine();
  return adapter;
}

std::string EndToEndTest::AdapterReport() const {
  return ReadWhole(dir_.Path("adapter.err"));
}

std::string EndToEndTest::Received() const {
  return ReadWhole(dir_.Path("received"));
}
