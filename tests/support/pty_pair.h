// A pseudo-terminal for tests of the real serial backend: the master side plays
// the adapter, the slave path stands for the COM port's device.
#ifndef QUENDRIX_TESTS_PTY_PAIR_H
#define QUENDRIX_TESTS_PTY_PAIR_H

#include <string>
#include <termios.h>

class PtyPair {
 public:
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  int master() const { return master_; }
  // An fd of the slave held by the pair itself, for reading the device's
  // settings independently of the code under test.
  int slave() const { return slave_; }
  const std::string& path() const { return path_; }

  struct termios SlaveSettings() const;
  // Ends the adapter's side: the slave sees a hang-up.
  void CloseMaster();

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

// Every field of the settings that a program can change.
bool SameSettings(const struct termios& a, const struct termios& b);

#endif
