// The line time of what a port has written: every character takes its time on
// the line at the port's speed, after the one before it. A character counts
// as gone only when the account says so, whatever the device claims, since a
// pseudo-terminal, a network bridge or a USB adapter may take bytes long
// before the line carries them.
#ifndef QUENDRIX_POSIX_LINE_ACCOUNT_H
#define QUENDRIX_POSIX_LINE_ACCOUNT_H

#include <algorithm>
#include <cstdint>
#include <optional>

#include "monotonic.h"

class LineAccount {
 public:
  // 0 switches the account off: nothing is then held ahead of the line.
  void Start(Duration charTime) {
    charTime_ = charTime;
    freeAt_ = MonotonicTime{};
    heldAt_.reset();
  }

  // Drops what was written and has not left; a hold stays.
  void Forget() { freeAt_ = MonotonicTime{}; }

  // The far end stopped the line (CTS low) at now: nothing leaves it until
  // Release, and what was on its way then waits that much longer.
  void Hold(MonotonicTime now) {
    if (!heldAt_)
      heldAt_ = now;
  }
  void Release(MonotonicTime now) {
    if (!heldAt_)
      return;
    if (freeAt_ > *heldAt_)
      freeAt_ += now - *heldAt_;
    heldAt_.reset();
  }

  void Wrote(MonotonicTime now, int32_t count) {
    if (charTime_ > Duration::zero())
      freeAt_ = std::max(freeAt_, LineNow(now)) + count * charTime_;
  }

  // Characters still ahead of the line at now, the one on the line included.
  int32_t Ahead(MonotonicTime now) const {
    now = LineNow(now);
    if (freeAt_ <= now)
      return 0;
    return static_cast<int32_t>((freeAt_ - now + charTime_ - Duration(1)) / charTime_);
  }

  // When the last character written has left the line.
  MonotonicTime FreeAt() const { return freeAt_; }

 private:
  // Held, the line stands still where the hold began.
  MonotonicTime LineNow(MonotonicTime now) const { return heldAt_ ? *heldAt_ : now; }

  Duration charTime_{};
  MonotonicTime freeAt_{};
  std::optional<MonotonicTime> heldAt_;
};

#endif
