#include "faulty_line.h"

#include <algorithm>

namespace {

const char* const kGarbage[] = {"\r\nOK?\r\n",   "\r\nERR\r\n",        "\r\n+++\r\n",
                                "\r\nRING\r\n",  "\r\nNO CARRIER\r\n", "0\r",
                                "\r\nREADYX\r\n"};

}  // namespace

FaultyLine::FaultyLine(const AdapterSettings& settings, const LineFaults& faults, uint32_t seed)
    : settings_(settings), faults_(faults), random_(seed) {
  adapters_.push_back(std::make_unique<TerminalAdapter>(settings_));
}

bool FaultyLine::Faulty(int64_t timeUs, double chance) {
  if (timeUs >= faults_.quietFromUs || chance <= 0)
    return false;
  return std::uniform_real_distribution<double>(0, 1)(random_) < chance;
}

uint8_t FaultyLine::Corrupted(uint8_t byte) {
  return static_cast<uint8_t>(byte ^ (1u << std::uniform_int_distribution<int>(0, 7)(random_)));
}

bool FaultyLine::Silent(int64_t timeUs) const {
  for (const auto& [from, until] : faults_.silences) {
    if (timeUs >= from && timeUs < until)
      return true;
  }
  return false;
}

void FaultyLine::Carry(int64_t timeUs, uint8_t byte, bool toAdapter) {
  if (Faulty(timeUs, faults_.lose))
    return;
  if (Faulty(timeUs, faults_.corrupt))
    byte = Corrupted(byte);
  int64_t at = timeUs;
  if (Faulty(timeUs, faults_.delay))
    at += std::uniform_int_distribution<int64_t>(0, faults_.delayMaxUs)(random_);
  std::deque<TimedByte>& way = toAdapter ? toAdapter_ : toHost_;
  // A byte held up holds up those behind it.
  if (!way.empty())
    at = std::max(at, way.back().timeUs);
  const int copies = Faulty(timeUs, faults_.doubled) ? 2 : 1;
  for (int i = 0; i < copies; ++i)
    way.push_back({at, byte});
}

void FaultyLine::ToAdapter(const TimedByte& byte) {
  adapters_.back()->Input(byte.timeUs, byte.byte);
  TakeOutput(byte.timeUs);
}

// What the adapter sends goes onto the line as it falls due.
void FaultyLine::TakeOutput(int64_t timeUs) {
  auto& out = adapters_.back()->Output();
  while (!out.empty() && out.front().timeUs <= timeUs) {
    const TimedByte byte = out.front();
    out.pop_front();
    Carry(byte.timeUs, byte.byte, false);
  }
}

void FaultyLine::Input(int64_t timeUs, uint8_t byte) {
  AdvanceTo(timeUs);
  Carry(timeUs, byte, true);
  AdvanceTo(timeUs);
}

int64_t FaultyLine::NextEventUs() const {
  const TerminalAdapter& adapter = *adapters_.back();
  int64_t next = adapter.NextTimerUs();
  for (const std::deque<TimedByte>* way : {&adapter.Output(), &toAdapter_, &toHost_}) {
    if (!way->empty())
      next = std::min(next, way->front().timeUs);
  }
  if (nextStray_ < faults_.strayAtUs.size())
    next = std::min(next, faults_.strayAtUs[nextStray_]);
  if (nextGarbage_ < faults_.garbageAtUs.size())
    next = std::min(next, faults_.garbageAtUs[nextGarbage_]);
  if (!powerCycled_)
    next = std::min(next, faults_.powerCycleAtUs);
  return next;
}

int64_t FaultyLine::NextTimerUs() const {
  return NextEventUs();
}

void FaultyLine::AdvanceTo(int64_t timeUs) {
  for (int64_t next = NextEventUs(); next <= timeUs; next = NextEventUs()) {
    if (!powerCycled_ && next == faults_.powerCycleAtUs) {
      powerCycled_ = true;
      AdapterSettings fresh = settings_;
      fresh.faults.erase(Fault::kDownloadAtOpen);
      adapters_.push_back(std::make_unique<TerminalAdapter>(fresh));
      // Nothing comes out while it powers up.
      faults_.silences.push_back({next, next + settings_.restartMs * 1000});
      continue;
    }
    if (nextStray_ < faults_.strayAtUs.size() && next == faults_.strayAtUs[nextStray_]) {
      ++nextStray_;
      Emit(next, static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 255)(random_)));
      continue;
    }
    if (nextGarbage_ < faults_.garbageAtUs.size() && next == faults_.garbageAtUs[nextGarbage_]) {
      ++nextGarbage_;
      const char* line = kGarbage[std::uniform_int_distribution<size_t>(
          0, sizeof kGarbage / sizeof kGarbage[0] - 1)(random_)];
      for (const char* c = line; *c != '\0'; ++c)
        Emit(next, static_cast<uint8_t>(*c));
      continue;
    }
    if (!toAdapter_.empty() && toAdapter_.front().timeUs == next) {
      const TimedByte byte = toAdapter_.front();
      toAdapter_.pop_front();
      ToAdapter(byte);
      continue;
    }
    if (!toHost_.empty() && toHost_.front().timeUs == next) {
      const TimedByte byte = toHost_.front();
      toHost_.pop_front();
      if (!Silent(byte.timeUs))
        Emit(byte.timeUs, byte.byte);
      continue;
    }
    adapters_.back()->AdvanceTo(next);
    TakeOutput(next);
  }
  adapters_.back()->AdvanceTo(timeUs);
  TakeOutput(timeUs);
}
