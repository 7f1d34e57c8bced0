// A TCP relay on 127.0.0.1 in front of a telnet server that, once told to,
// sends a burst of telnet NOP commands before each data byte from the
// server, spread over a while as a slow link spreads them: the data arrives
// slowly and the connection is never silent meanwhile.
#ifndef QUENDRIX_TESTS_TELNET_NOISE_PROXY_H
#define QUENDRIX_TESTS_TELNET_NOISE_PROXY_H

#include <atomic>
#include <thread>

class TelnetNoiseProxy {
 public:
  // Listens on a free port of 127.0.0.1 and relays one connection to
  // targetPort there.
  explicit TelnetNoiseProxy(int targetPort);
  ~TelnetNoiseProxy();
  TelnetNoiseProxy(const TelnetNoiseProxy&) = delete;
  TelnetNoiseProxy& operator=(const TelnetNoiseProxy&) = delete;

  int port() const { return port_; }
  // From now on each data byte to the client comes after a burst of NOPs of
  // kBurstChunks chunks, kChunkMs apart.
  void StartNoise() { noise_ = true; }

  static constexpr int kBurstChunks = 6;
  static constexpr int kChunkMs = 10;

 private:
  void Run();

  int listener_ = -1;
  int port_ = 0;
  int targetPort_;
  std::atomic<bool> noise_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

#endif
