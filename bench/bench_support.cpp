/*
 * Reads a process's peak memory from its status text in /proc and converts timeval values to
 * fractional seconds.
 */
#include "bench_support.h"

#include <cstdlib>
#include <fstream>
#include <string>

long PeakKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // After the six-character label, atol skips the padding and stops at the unit.
    if (line.compare(0, 6, "VmHWM:") == 0)
      return std::atol(line.c_str() + 6);
  }
  return 0;
}

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}
