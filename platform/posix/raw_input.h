// While a key is read from a terminal: non-canonical and without echo, with
// Enter kept as CR and signals kept; the settings come back afterwards, also
// when a signal ends the program meanwhile.
#ifndef QUENDRIX_POSIX_RAW_INPUT_H
#define QUENDRIX_POSIX_RAW_INPUT_H

class RawInputScope {
 public:
  RawInputScope();
  ~RawInputScope();
  RawInputScope(const RawInputScope&) = delete;
  RawInputScope& operator=(const RawInputScope&) = delete;

  // False when standard input is not a terminal: nothing was changed.
  bool terminal() const { return terminal_; }

 private:
  bool terminal_ = false;
  int restorer_ = -1;
};

#endif
