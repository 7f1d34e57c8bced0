// A small terminal: replays output with the ECMA-48 controls the console may
// send and fails on any other, so tests judge what a user would see.
#ifndef QUENDRIX_TESTS_SCREEN_MODEL_H
#define QUENDRIX_TESTS_SCREEN_MODEL_H

#include <string>
#include <vector>

struct ScreenModel {
  std::vector<std::string> rows;  // without trailing blanks
  bool cursorVisible = true;
  bool cursorWasHidden = false;
  int bells = 0;
  std::string unknownControls;  // anything the model does not know
};

ScreenModel ReplayOnScreen(const std::string& output);

#endif
