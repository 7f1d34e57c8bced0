#include "idle_watch.h"

#include <climits>
#include <sys/inotify.h>
#include <unistd.h>

IdleWatch::IdleWatch(const std::string& path, std::chrono::milliseconds limit)
    : limit_(limit), since_(std::chrono::steady_clock::now()) {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ >= 0 && inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_CLOSE) < 0) {
    close(fd_);
    fd_ = -1;
  }
}

IdleWatch::~IdleWatch() {
  if (fd_ >= 0)
    close(fd_);
}

bool IdleWatch::Idle() {
  // Without notifications nothing tells a program's use: it is never idle.
  if (fd_ < 0)
    return false;
  alignas(inotify_event) char events[4096];
  ssize_t length;
  while ((length = read(fd_, events, sizeof events)) > 0) {
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if ((event->mask & IN_OPEN) != 0)
        ++opened_;
      if ((event->mask & IN_CLOSE) != 0 && opened_ > 0)
        --opened_;
      since_ = std::chrono::steady_clock::now();
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return opened_ == 0 && std::chrono::steady_clock::now() - since_ >= limit_;
}
