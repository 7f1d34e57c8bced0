// The identification after the restart reads the revision whole although
// the restart poll left a second answer behind: already here, as on a
// device, or still on its way, as over a network link.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <ostream>
#include <string>

#include "sim.h"
#include "sim_update.h"
#include "terminal_adapter.h"

namespace {

// The adapter model, whose answers to the restart poll's attention commands
// come twice: each copy lagUs after its answer.
class AnswerTwice : public LinePeer {
 public:
  AnswerTwice(const AdapterSettings& settings, int64_t lagUs) : adapter_(settings), lagUs_(lagUs) {}

  void Input(int64_t timeUs, uint8_t byte) override {
    TakeOutput(timeUs);
    adapter_.Input(timeUs, byte);
    if (byte == '\r') {
      armed_ = armed_ || command_ == "AT";
      command_.clear();
    } else if (byte != '\n') {
      command_ += static_cast<char>(byte);
    }
    TakeOutput(timeUs);
  }

  void AdvanceTo(int64_t timeUs) override {
    adapter_.AdvanceTo(timeUs);
    TakeOutput(timeUs);
  }

  int64_t NextTimerUs() const override {
    return std::min(adapter_.NextTimerUs(), copy_.empty() ? kNever : copy_.front().timeUs);
  }

 private:
  void TakeOutput(int64_t timeUs) {
    for (const TimedByte& b : adapter_.Output()) {
      Emit(b.timeUs, b.byte);
      said_ += static_cast<char>(b.byte);
      if (armed_ && said_.size() >= 4 && said_.compare(said_.size() - 4, 4, "OK\r\n") == 0) {
        armed_ = false;
        int64_t at = b.timeUs + lagUs_;
        for (char c : std::string("\r\nOK\r\n")) {
          copy_.push_back({at, static_cast<uint8_t>(c)});
          at += kLineByteNs / 1000;
        }
      }
    }
    adapter_.Output().clear();
    while (!copy_.empty() && copy_.front().timeUs <= timeUs) {
      Emit(copy_.front().timeUs, copy_.front().byte);
      copy_.pop_front();
    }
  }

  TerminalAdapter adapter_;
  int64_t lagUs_;
  std::string command_;
  std::string said_;
  bool armed_ = false;
  std::deque<TimedByte> copy_;
};

struct Pending {
  const char* name;
  int64_t lagUs;         // the copy after the answer
  int64_t replyDelayUs;  // the adapter's answers, the link's round trip included
};

const Pending kPending[] = {
    {"BothHereAsOnADevice", 1000, 5000},
    // The copy comes after the success tone that precedes the identification,
    // before an answer to a command sent then can cross the link.
    // A slow link: the last copy is still on its way when the success tone
    // that precedes the identification has ended, and arrives before the
    // identification's own answer.
    {"OneOnItsWayAsOverANetworkLink", 1000000, 400000},
};

void PrintTo(const Pending& row, std::ostream* out) {
  *out << row.name;
}

class TwoAnswersPending : public SimUpdate, public ::testing::WithParamInterface<Pending> {};

TEST_P(TwoAnswersPending, TheRevisionAfterTheRestartIsReadWhole) {
  settings_.revisionAfterRestart = "3B";
  settings_.replyDelayUs = GetParam().replyDelayUs;
  AnswerTwice line(settings_, GetParam().lagUs);
  EXPECT_EQ(RunAgainst(&line, file_), 6);
  EXPECT_NE(sim::ErrorOutput().find(
                "after its restart the adapter reports \"QX-ISDN TA\", revision \"3B\"\n"),
            std::string::npos)
      << sim::ErrorOutput();
}

INSTANTIATE_TEST_SUITE_P(Lags, TwoAnswersPending, ::testing::ValuesIn(kPending),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
