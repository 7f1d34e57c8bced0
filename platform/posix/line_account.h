// The line time of what a port has written: every character takes its time on
// the line at the port's speed, after the one before it. A character counts
// as gone only when the account says so, whatever the device claims, since a
// pseudo-terminal, a network bridge or a USB adapter may take bytes long
// before the line carries them.
#ifndef QUENDRIX_POSIX_LINE_ACCOUNT_H
#define QUENDRIX_POSIX_LINE_ACCOUNT_H

#include <algorithm>
#include <cstdint>

class LineAccount {
 public:
  // 0 switches the account off: nothing is then held ahead of the line.
  void Start(int64_t charNs) {
    charNs_ = charNs;
    freeAtNs_ = 0;
    heldAtNs_ = -1;
  }

  // Drops what was written and has not left; a hold stays.
  void Forget() { freeAtNs_ = 0; }

  // The far end stopped the line (CTS low) at nowNs: nothing leaves it until
  // Release, and what was on its way then waits that much longer.
  void Hold(int64_t nowNs) {
    if (heldAtNs_ < 0)
      heldAtNs_ = nowNs;
  }
  void Release(int64_t nowNs) {
    if (heldAtNs_ < 0)
      return;
    if (freeAtNs_ > heldAtNs_)
      freeAtNs_ += nowNs - heldAtNs_;
    heldAtNs_ = -1;
  }

  void Wrote(int64_t nowNs, int32_t count) {
    if (charNs_ > 0)
      freeAtNs_ = std::max(freeAtNs_, LineNow(nowNs)) + count * charNs_;
  }

  // Characters still ahead of the line at nowNs, the one on the line included.
  int32_t Ahead(int64_t nowNs) const {
    nowNs = LineNow(nowNs);
    if (freeAtNs_ <= nowNs)
      return 0;
    return static_cast<int32_t>((freeAtNs_ - nowNs + charNs_ - 1) / charNs_);
  }

  // When the last character written has left the line.
  int64_t FreeAtNs() const { return freeAtNs_; }

 private:
  // Held, the line stands still where the hold began.
  int64_t LineNow(int64_t nowNs) const { return heldAtNs_ >= 0 ? heldAtNs_ : nowNs; }

  int64_t charNs_ = 0;
  int64_t freeAtNs_ = 0;
  int64_t heldAtNs_ = -1;
};

#endif
