// Seeded fault campaigns: whole updates on the simulated world with random
// faults of the line and the adapter, each run in a process of its own, and
// the invariants that must hold after every one of them; each seed runs again
// tamed, with only what an update rides through, and must then update the
// adapter. A failing seed is printed; QUENDRIX_CAMPAIGN_SEED=N replays it alone
// (QUENDRIX_CAMPAIGN_TAMED=1: tamed), and
// QUENDRIX_CAMPAIGN_RUNS and QUENDRIX_CAMPAIGN_FIRST_SEED run others
// (scripts/campaign.sh).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "child_process.h"
#include "changing_file.h"
#include "console.h"
#include "faulty_line.h"
#include "fixtures.h"
#include "keyboard.h"
#include "program_run.h"
#include "scoped_setting.h"
#include "scratch_dir.h"
#include "sim.h"

namespace {

constexpr char kAdapterPassword[] = "Zq7-secret";
constexpr char kDefaultPassword[] = "Def-9pass";
constexpr int kFixedRuns = 300;
constexpr int64_t kShortHoldMs = 5000;

const Fault kAdapterFaults[] = {
    Fault::kNoPrepareAnswer,   Fault::kIdentifySilent,  Fault::kPasswordQueryError,
    Fault::kSetPasswordSilent, Fault::kStartSilent,     Fault::kStartRefused,
    Fault::kDownloadAtOpen,    Fault::kNeverSendsG,     Fault::kAnswersC,
    Fault::kStartsWithNak,     Fault::kCanAfterBlock,   Fault::kNakAfterBlock,
    Fault::kStrayAfterBlock,   Fault::kNeverAnswersEot, Fault::kCorruptByte,
    Fault::kRejectImage,       Fault::kStayDown,        Fault::kCancelAtStart,
};

int64_t Uniform(std::mt19937& random, int64_t low, int64_t high) {
  return std::uniform_int_distribution<int64_t>(low, high)(random);
}

bool Chance(std::mt19937& random, double chance) {
  return std::uniform_real_distribution<double>(0, 1)(random) < chance;
}

std::string Visible(const std::string& bytes) {
  std::string shown;
  for (unsigned char c : bytes) {
    char code[8];
    std::snprintf(code, sizeof code, c >= 0x20 && c < 0x7f ? "%c" : "<%02x>", c);
    shown += code;
  }
  return shown;
}

// One run: the world it meets, drawn from its seed.
struct Run {
  AdapterSettings settings;
  LineFaults faults;
  bool lineTiming;
  std::vector<std::pair<int64_t, int64_t>> ctsHolds;  // ms
  std::vector<std::pair<int64_t, std::vector<int>>> keys;
  size_t imageSize;
  int64_t limitMs;  // what the update's own limits allow this path, and more
  // What happens to the update file while the update runs, if anything: it is
  // replaced by another under its name, or rewritten in place.
  std::optional<FileChange> fileChange;
  int64_t fileChangeAtMs;
  std::vector<std::pair<int64_t, int64_t>> consoleStalls;  // ms
};

Run Draw(uint32_t seed) {
  std::mt19937 random(seed);
  Run run;
  AdapterSettings& s = run.settings;
  s.password = Chance(random, 0.7) ? kAdapterPassword : "";
  if (Chance(random, 0.2))
    s.product = "OTHER TA";
  const char* revisions[] = {"3C", "3D", "4A", "2Z"};
  s.revision = revisions[Uniform(random, 0, 3)];
  s.restartMs = Uniform(random, 500, 4000);
  if (Chance(random, 0.4)) {
    s.faults.insert(kAdapterFaults[Uniform(random, 0, std::size(kAdapterFaults) - 1)]);
    s.faultBlock = static_cast<int>(Uniform(random, 1, 4));
    s.corruptByte = Uniform(random, 0, 3000);
  }
  LineFaults& f = run.faults;
  f.quietFromUs = Uniform(random, 0, 60) * 1000000;
  if (Chance(random, 0.5)) {
    f.lose = Chance(random, 0.5) ? 0.0005 : 0;
    f.doubled = Chance(random, 0.5) ? 0.0005 : 0;
    f.corrupt = Chance(random, 0.5) ? 0.0005 : 0;
    f.delay = Chance(random, 0.5) ? 0.002 : 0;
    f.delayMaxUs = Uniform(random, 0, 3000000);
  }
  for (int64_t n = Uniform(random, 0, 3); n > 0; --n)
    f.strayAtUs.push_back(Uniform(random, 0, 60000000));
  for (int64_t n = Uniform(random, 0, 3); n > 0; --n)
    f.garbageAtUs.push_back(Uniform(random, 0, 60000000));
  std::sort(f.strayAtUs.begin(), f.strayAtUs.end());
  std::sort(f.garbageAtUs.begin(), f.garbageAtUs.end());
  for (int64_t n = Uniform(random, 0, 2); n > 0; --n) {
    const int64_t from = Uniform(random, 0, 60000000);
    f.silences.push_back({from, from + Uniform(random, 100000, 8000000)});
  }
  if (Chance(random, 0.15))
    f.powerCycleAtUs = Uniform(random, 0, 50000000);
  run.lineTiming = Chance(random, 0.5);
  int64_t stalls = 0;
  for (int64_t n = Chance(random, 0.2) ? Uniform(random, 1, 2) : 0; n > 0; --n) {
    const int64_t from = Uniform(random, 0, 50000);
    const int64_t length = Uniform(random, 10, Chance(random, 0.3) ? 70000 : 5000);
    run.ctsHolds.push_back({from, from + length});
    stalls += length;
  }
  const int keys[][2] = {{'y', -1},        {'n', -1}, {KEY_ENTER, -1},
                         {KEY_ESCAPE, -1}, {'x', -1}, {KEY_EXTENDED, SCAN_LEFT_ARROW}};
  for (int64_t n = Uniform(random, 0, 4); n > 0; --n) {
    const auto& key = keys[Uniform(random, 0, 5)];
    std::vector<int> codes = {key[0]};
    if (key[1] >= 0)
      codes.push_back(key[1]);
    run.keys.push_back({Uniform(random, 0, 60000), codes});
  }
  run.imageSize = static_cast<size_t>(Uniform(random, 1, 5000));
  // The dialogue's waits, every start request and end-of-file wait counted
  // out, each block's write limit and a purge for each error, the restart
  // poll and the closing, on top of the faults' own time.
  const int64_t blocks = static_cast<int64_t>(run.imageSize) / 128 + 3;
  run.limitMs = 400000 + 3 * 100000 + blocks * 80000 + f.quietFromUs / 1000 + stalls;
  // Drawn last, so that the other draws of a seed stay as they were.
  if (Chance(random, 0.15))
    run.fileChange = Chance(random, 0.5) ? FileChange::kReplaced : FileChange::kRewrittenInPlace;
  run.fileChangeAtMs = Uniform(random, 0, 60000);
  for (int64_t n = Chance(random, 0.15) ? Uniform(random, 1, 2) : 0; n > 0; --n) {
    const int64_t from = Uniform(random, 0, 60000);
    run.consoleStalls.push_back({from, from + Uniform(random, 10, 70000)});
  }
  return run;
}

// The seed's world with only what an update rides through: the line's pace,
// CTS held low for a few seconds, a screen that stalls, the adapter's revision, password and
// restart time, with a Y to any question and the new firmware running after
// the restart. Such a run must update the adapter; a campaign that
// checked only that the outcome is told truly would pass with every update failing.
Run Tamed(Run run) {
  run.settings.faults.clear();
  run.settings.product = AdapterSettings{}.product;
  run.settings.revisionFromFile = true;
  run.faults = LineFaults{};
  run.keys.clear();
  run.fileChange.reset();
  // CTS held low for longer is a line that does not carry the commands.
  std::vector<std::pair<int64_t, int64_t>> shortHolds;
  for (const auto& hold : run.ctsHolds) {
    if (hold.second - hold.first <= kShortHoldMs)
      shortHolds.push_back(hold);
  }
  run.ctsHolds = shortHolds;
  return run;
}

// The change of the run to the update file: the same length, other bytes.
// Runs the program against the run's world and tells what broke, or "".
std::string Check(uint32_t seed, bool tamed) {
  const Run run = tamed ? Tamed(Draw(seed)) : Draw(seed);
  ScratchDir dir;
  const std::string contents = UpdateHeader("QX-ISDN TA", "3C") + Payload(run.imageSize);
  std::string other = contents;
  for (size_t i = other.size() / 2; i < other.size(); ++i)
    other[i] = static_cast<char>(~other[i]);
  const ChangingFile changing(dir.Root(), contents, other,
                              run.fileChange.value_or(FileChange::kReplaced));
  EXPECT_TRUE(changing.ready());
  const std::string file = changing.named();
  sim::Reset();
  sim::SetTimeLimit(run.limitMs, [] {
    if (std::getenv("QUENDRIX_CAMPAIGN_SEED") != nullptr) {
      const std::string host = sim::HostBytes();
      const std::string adapter = sim::AdapterBytes();
      std::printf("%s\nlast to the adapter: %s\nlast from it: %s\n", sim::Transcript().c_str(),
                  Visible(host.substr(host.size() > 200 ? host.size() - 200 : 0)).c_str(),
                  Visible(adapter.substr(adapter.size() > 200 ? adapter.size() - 200 : 0)).c_str());
    }
    std::printf("still running at its time limit of %lld s\n",
                static_cast<long long>(sim::NowMs() / 1000));
    std::fflush(stdout);
    _exit(2);
  });
  sim::SetLineTiming(run.lineTiming);
  for (const auto& [from, until] : run.ctsHolds)
    sim::HoldCtsLow(from, until);
  for (const auto& [at, codes] : run.keys)
    sim::QueueKeys(at, codes);
  for (const auto& [from, until] : run.consoleStalls)
    sim::StallConsole(from, until);
  bool fileChanged = !run.fileChange;
  sim::OnConsoleChange([&] {
    if (!fileChanged && sim::NowMs() >= run.fileChangeAtMs) {
      fileChanged = true;
      EXPECT_TRUE(changing.Apply());
    }
  });
  const ScopedSetting password("QUENDRIX_PASSWORD", kDefaultPassword);
  // Its questions about the adapter's firmware are answered Y.
  std::optional<ScopedSetting> allow;
  if (tamed)
    allow.emplace("QUENDRIX_ALLOW", "older,same");
  FaultyLine line(run.settings, run.faults, seed);
  sim::AttachPeer(&line);

  const int status = RunQuendrix({"/C2", file});

  std::string broken;
  const std::string out = sim::Transcript() + sim::ErrorOutput();
  bool held = false;
  // The end of the batch goes unanswered, so an adapter that took the whole
  // file and lost power before the end of the batch reached it looks to the
  // restart poll like one that restarted. All the program can do then is say
  // which firmware runs.
  bool cutAtTheEnd = false;
  const auto& adapters = line.adapters();
  for (size_t i = 0; i < adapters.size(); ++i) {
    const std::vector<ReceivedFile>& files = adapters[i]->files();
    const bool whole =
        files.size() == 1 && std::string(files[0].data.begin(), files[0].data.end()) == contents;
    held = held || (adapters[i]->batchComplete() && whole);
    cutAtTheEnd = cutAtTheEnd || (i + 1 < adapters.size() && whole);
  }
  const bool runningTold =
      sim::ErrorOutput().find("after its restart the adapter reports") != std::string::npos;
  if (status == 0 && !held && !(cutAtTheEnd && runningTold))
    broken += "success reported for an image the adapter does not hold; ";
  if (tamed && (status != 0 || !held))
    broken += "exit status " + std::to_string(status) + (held ? "" : ", the file not held") +
              " where nothing stood in the way; ";
  const AdapterMode mode = adapters.back()->mode();
  if ((mode == AdapterMode::kDownload || mode == AdapterMode::kReceiving) && status != 5)
    broken += "exit status " + std::to_string(status) + " with the adapter in download mode; ";
  const bool delivered = status == 0 || status == 6;
  if (delivered != (out.find("Quendrix successfully completed.") != std::string::npos))
    broken += "exit status " + std::to_string(status) + " against the messages; ";
  if (sim::Port().opens != 1 || sim::Port().closes != 1 || sim::Port().open)
    broken += "port opened " + std::to_string(sim::Port().opens) + ", closed " +
              std::to_string(sim::Port().closes) + " times; ";
  if (sim::CursorShape() != CURSOR_NORMAL)
    broken += "the cursor stays hidden; ";
  for (const char* secret : {kAdapterPassword, kDefaultPassword}) {
    if (out.find(secret) != std::string::npos)
      broken += std::string("the password ") + secret + " shows; ";
  }
  return broken;
}

std::string Outcome(uint32_t seed, bool tamed) {
  Launch launch;
  launch.body = [seed, tamed] {
    const std::string broken = Check(seed, tamed);
    std::printf("%s", broken.c_str());
    std::fflush(stdout);
    return broken.empty() ? 0 : 1;
  };
  const ProcessEnd end = RunProcess(launch, 60);
  if (end.exitCode == 0)
    return "";
  return end.out.empty() ? "ended by signal " + std::to_string(end.signal) : end.out;
}

uint32_t Setting(const char* name, uint32_t fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0'
             ? static_cast<uint32_t>(std::strtoul(value, nullptr, 10))
             : fallback;
}

TEST(Campaign, EveryRunKeepsTheInvariants) {
  if (const char* one = std::getenv("QUENDRIX_CAMPAIGN_SEED")) {
    const uint32_t seed = static_cast<uint32_t>(std::strtoul(one, nullptr, 10));
    const bool tamed = std::getenv("QUENDRIX_CAMPAIGN_TAMED") != nullptr;
    const std::string broken = Check(seed, tamed);
    std::printf("%s", sim::Transcript().c_str());
    const std::string host = sim::HostBytes();
    std::printf("to the adapter, from byte %zu: %s\n", host.size() > 400 ? host.size() - 400 : 0,
                Visible(host.substr(host.size() > 400 ? host.size() - 400 : 0)).c_str());
    std::printf("from it: %s\n", Visible(sim::AdapterBytes()).substr(0, 3000).c_str());
    EXPECT_EQ(broken, "") << "seed " << seed;
    return;
  }
  const uint32_t first = Setting("QUENDRIX_CAMPAIGN_FIRST_SEED", 1);
  const uint32_t runs = Setting("QUENDRIX_CAMPAIGN_RUNS", kFixedRuns);
  for (uint32_t seed = first; seed < first + runs; ++seed) {
    EXPECT_EQ(Outcome(seed, false), "")
        << "seed " << seed << " (replay: QUENDRIX_CAMPAIGN_SEED=" << seed << ")";
    EXPECT_EQ(Outcome(seed, true), "")
        << "seed " << seed << " tamed (replay: QUENDRIX_CAMPAIGN_SEED=" << seed
        << " QUENDRIX_CAMPAIGN_TAMED=1)";
  }
}

}  // namespace
