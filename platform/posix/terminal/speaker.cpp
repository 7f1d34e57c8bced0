// Tones on the PC speaker of a Linux console; elsewhere one terminal bell per
// tone sequence. The caller times the sequence, so its length is kept anyway.
#include "speaker.h"

#include <fcntl.h>
#include <initializer_list>
#include <linux/kd.h>
#include <optional>
#include <sys/ioctl.h>
#include <unistd.h>

#include "console.h"
#include "exit_guard.h"
#include "monotonic.h"
#include "unblocked_output.h"

namespace {

constexpr long kTimerHz = 1193180;
// Tones closer together than this belong to one sequence (their pause is 30 ms).
constexpr Duration kSequenceGap = std::chrono::milliseconds(100);

enum class Voice { kUnknown, kSpeaker, kBell, kSilent };

Voice voice = Voice::kUnknown;
int device = -1;
bool sounding = false;
std::optional<MonotonicTime> silentSince;

void Quiet(int) {
  ioctl(device, KIOCSOUND, 0);
}

int OpenDevice(const char* path) {
  return open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

void ChooseVoice() {
  for (const char* path : {"/dev/tty", "/dev/console"}) {
    device = OpenDevice(path);
    // A tone must not outlast the program, however it ends.
    if (device >= 0 && ioctl(device, KIOCSOUND, 0) == 0 && ExitGuardAdd(Quiet, 0) >= 0) {
      voice = Voice::kSpeaker;
      return;
    }
    if (device >= 0)
      close(device);
  }
  device = OpenDevice("/dev/tty");
  voice = device >= 0 ? Voice::kBell : Voice::kSilent;
}

}  // namespace

void SpeakerOn(int16_t hertz) {
  if (voice == Voice::kUnknown)
    ChooseVoice();
  if (voice == Voice::kSpeaker && hertz > 0) {
    ioctl(device, KIOCSOUND, kTimerHz / hertz);
  } else if (voice == Voice::kBell && !sounding &&
             (!silentSince || MonotonicClock::now() - *silentSince > kSequenceGap)) {
    // After what the program wrote before it, and without holding the line.
    ConsoleFlush();
    OutputWrite(device, "\a", 1);
  }
  sounding = true;
}

void SpeakerOff() {
  if (voice == Voice::kSpeaker)
    Quiet(0);
  if (sounding)
    silentSince = MonotonicClock::now();
  sounding = false;
}
