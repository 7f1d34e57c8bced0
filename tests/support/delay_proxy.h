// A TCP relay on 127.0.0.1 that holds every byte for a fixed time in each
// direction, as a link with that one-way latency does, without slowing it.
#ifndef QUENDRIX_TESTS_DELAY_PROXY_H
#define QUENDRIX_TESTS_DELAY_PROXY_H

#include <atomic>
#include <chrono>
#include <thread>

class DelayProxy {
 public:
  // Listens on a free port of 127.0.0.1 and relays one connection to
  // targetPort there, delayMs each way.
  DelayProxy(int targetPort, int delayMs);
  ~DelayProxy();
  DelayProxy(const DelayProxy&) = delete;
  DelayProxy& operator=(const DelayProxy&) = delete;

  int port() const { return port_; }

 private:
  void Run();

  int listener_ = -1;
  int port_ = 0;
  int targetPort_;
  std::chrono::milliseconds delay_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

#endif
