#include "delay_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <string>

#include "local_ports.h"

namespace {

using Clock = std::chrono::steady_clock;

void NoDelay(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// What one direction holds: bytes with the time they may go on.
struct Held {
  Clock::time_point due;
  std::string bytes;
};

struct Direction {
  int from;
  int to;
  std::deque<Held> held;
  bool ended = false;  // the sender closed; nothing more will come
};

}  // namespace

DelayProxy::DelayProxy(int targetPort, int delayMs) : targetPort_(targetPort), delay_(delayMs) {
  listener_ = ListenOnLoopback(&port_);
  thread_ = std::thread([this] { Run(); });
}

DelayProxy::~DelayProxy() {
  stop_ = true;
  thread_.join();
  close(listener_);
}

void DelayProxy::Run() {
  int client = -1;
  int server = -1;
  if (!AcceptAndConnect(listener_, targetPort_, stop_, &client, &server))
    return;
  NoDelay(client);
  NoDelay(server);
  Direction ways[2] = {{client, server, {}}, {server, client, {}}};
  while (!stop_) {
    Clock::time_point next = Clock::now() + std::chrono::milliseconds(50);
    pollfd entries[2];
    for (int i = 0; i < 2; ++i) {
      entries[i] = {ways[i].from, static_cast<short>(ways[i].ended ? 0 : POLLIN), 0};
      if (!ways[i].held.empty())
        next = std::min(next, ways[i].held.front().due);
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
        next - Clock::now() + std::chrono::microseconds(999));
    poll(entries, 2, static_cast<int>(std::max<int64_t>(wait.count(), 0)));
    for (int i = 0; i < 2; ++i) {
      Direction& way = ways[i];
      if (entries[i].revents & (POLLIN | POLLHUP | POLLERR)) {
        char buffer[4096];
        const ssize_t got = read(way.from, buffer, sizeof buffer);
        if (got > 0)
          way.held.push_back(
              {Clock::now() + delay_, std::string(buffer, static_cast<size_t>(got))});
        else
          way.ended = true;
      }
      while (!way.held.empty() && way.held.front().due <= Clock::now()) {
        const std::string& bytes = way.held.front().bytes;
        if (write(way.to, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
          way.ended = true;
          way.held.clear();
          break;
        }
        way.held.pop_front();
      }
      // A close passes on once what came before it has.
      if (way.ended && way.held.empty())
        shutdown(way.to, SHUT_WR);
    }
    if (ways[0].ended && ways[1].ended && ways[0].held.empty() && ways[1].held.empty())
      break;
  }
  close(client);
  close(server);
}
