#include "telnet_noise_proxy.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "local_ports.h"

namespace {

constexpr unsigned char kIac = 255;
constexpr unsigned char kNop = 241;
constexpr unsigned char kSb = 250;
constexpr unsigned char kSe = 240;
constexpr unsigned char kWill = 251;
constexpr unsigned char kDont = 254;
// IAC NOP five times: one chunk of a burst.
const std::string kChunk = [] {
  std::string chunk;
  for (int i = 0; i < 5; ++i)
    chunk += {static_cast<char>(kIac), static_cast<char>(kNop)};
  return chunk;
}();

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n <= 0)
      return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Where the server's byte stream stands, so that nothing is put into the
// middle of one of its own commands.
class TelnetState {
 public:
  // Whether a command may go in before this byte.
  bool Between() const { return state_ == kData; }
  void Pass(unsigned char byte) {
    switch (state_) {
      case kData:
        state_ = byte == kIac ? kCommand : kData;
        break;
      case kCommand:
        state_ = byte == kSb ? kSub : byte >= kWill && byte <= kDont ? kOption : kData;
        break;
      case kOption:
        state_ = kData;
        break;
      case kSub:
        state_ = byte == kIac ? kSubCommand : kSub;
        break;
      case kSubCommand:
        state_ = byte == kSe ? kData : kSub;
        break;
    }
  }

 private:
  enum State { kData, kCommand, kOption, kSub, kSubCommand };
  State state_ = kData;
};

}  // namespace

TelnetNoiseProxy::TelnetNoiseProxy(int targetPort) : targetPort_(targetPort) {
  listener_ = ListenOnLoopback(&port_);
  thread_ = std::thread([this] { Run(); });
}

TelnetNoiseProxy::~TelnetNoiseProxy() {
  stop_ = true;
  thread_.join();
  close(listener_);
}

void TelnetNoiseProxy::Run() {
  int client = -1;
  int server = -1;
  if (!AcceptAndConnect(listener_, targetPort_, stop_, &client, &server))
    return;
  // Each chunk its own segment, as a slow link delivers them.
  const int on = 1;
  setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  TelnetState fromServer;
  bool open = true;
  while (!stop_ && open) {
    pollfd entries[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    if (poll(entries, 2, 50) <= 0)
      continue;
    char buffer[4096];
    if (entries[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t got = read(client, buffer, sizeof buffer);
      open = got > 0 && WriteAll(server, buffer, static_cast<size_t>(got));
    }
    if (open && (entries[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      const ssize_t got = read(server, buffer, sizeof buffer);
      open = got > 0;
      for (ssize_t i = 0; open && i < got; ++i) {
        const unsigned char byte = static_cast<unsigned char>(buffer[i]);
        if (noise_ && fromServer.Between()) {
          for (int chunk = 0; open && chunk < kBurstChunks && !stop_; ++chunk) {
            open = WriteAll(client, kChunk.data(), kChunk.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(kChunkMs));
          }
        }
        fromServer.Pass(byte);
        open = open && WriteAll(client, buffer + i, 1);
      }
    }
  }
  close(client);
  close(server);
}
