// Whether any program has had a device open lately: the opens and closes of
// its path, as the file system notifies them, so that an emulator left in the
// background by a script that was stopped ends by itself.
#ifndef QUENDRIX_EMULATOR_IDLE_WATCH_H
#define QUENDRIX_EMULATOR_IDLE_WATCH_H

#include <chrono>
#include <string>

class IdleWatch {
 public:
  // Watches the device at path; idle after limit without a program that has
  // it open.
  IdleWatch(const std::string& path, std::chrono::milliseconds limit);
  ~IdleWatch();
  IdleWatch(const IdleWatch&) = delete;
  IdleWatch& operator=(const IdleWatch&) = delete;

  // Whether nobody has had the device open for the limit; never blocks.
  bool Idle();

 private:
  int fd_ = -1;
  int opened_ = 0;  // opens not yet closed
  std::chrono::milliseconds limit_;
  std::chrono::steady_clock::time_point since_;
};

#endif
