/*
 * Replays program output on an 80-column screen and returns the text left standing. ReplayOnScreen
 * splits the bytes into plain characters, control characters and CSI sequences, and Terminal moves
 * the cursor and fills the rows. Rows are never scrolled away, and whatever is not understood is
 * collected in unknownControls, so a test can notice it.
 */
#include "screen_model.h"

#include <cctype>

namespace {

constexpr size_t kColumns = 80;

struct Terminal {
  std::vector<std::string> rows{std::string()};
  size_t row = 0;
  size_t column = 0;  // kColumns: the last column was written, wrap pending
  ScreenModel model;

  // Creates and pads rows only when they are written to, so moving the cursor down adds none.
  std::string& Line() {
    while (rows.size() <= row)
      rows.emplace_back();
    if (rows[row].size() < kColumns)
      rows[row].resize(kColumns, ' ');
    return rows[row];
  }

  // The wrap waits for the next character: the 80th leaves the column at 80 on the same row, and
  // the 81st starts the next row.
  void Put(char c) {
    if (column >= kColumns) {
      ++row;
      column = 0;
    }
    Line()[column++] = c;
  }

  void Control(const std::string& parameters, char final) {
    bool numeric = parameters.find_first_not_of("0123456789") == std::string::npos;
    // A missing count means 1; an explicit 0 stays 0 and moves nothing.
    size_t count = parameters.empty() || !numeric ? 1 : std::stoul(parameters);
    if (final == 'C') {
      column = std::min(column + count, kColumns - 1);
    } else if (final == 'A') {
      row = row >= count ? row - count : 0;
    } else if (final == 'B') {
      row += count;
    } else if (final == 'K' && parameters.empty()) {
      Line().replace(std::min(column, kColumns), std::string::npos,
                     kColumns - std::min(column, kColumns), ' ');
    } else if (parameters == "?25" && (final == 'l' || final == 'h')) {
      model.cursorVisible = final == 'h';
      model.cursorWasHidden = model.cursorWasHidden || final == 'l';
    } else {
      model.unknownControls += "CSI " + parameters + final + " ";
    }
  }
};

}  // namespace

ScreenModel ReplayOnScreen(const std::string& output) {
  Terminal terminal;
  for (size_t i = 0; i < output.size(); ++i) {
    char c = output[i];
    if (c == '\r') {
      terminal.column = 0;
    } else if (c == '\n') {
      ++terminal.row;
    } else if (c == '\b') {
      // With a wrap pending at 80, this goes to column 79, the last one.
      terminal.column = terminal.column > 0 ? std::min(terminal.column, kColumns) - 1 : 0;
    } else if (c == '\x1b' && i + 1 < output.size() && output[i + 1] == '[') {
      size_t end = i + 2;
      while (end < output.size() && !std::isalpha(static_cast<unsigned char>(output[end])))
        ++end;
      // A sequence cut off by the end of the output is dropped.
      if (end == output.size())
        break;
      terminal.Control(output.substr(i + 2, end - i - 2), output[end]);
      i = end;
    } else if (c == '\a') {
      ++terminal.model.bells;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      terminal.model.unknownControls += "control " + std::to_string(c) + " ";
    } else {
      terminal.Put(c);
    }
  }
  ScreenModel model = terminal.model;
  for (std::string row : terminal.rows) {
    // For a blank row the search gives npos, and npos + 1 is 0, so the whole row is erased.
    row.erase(row.find_last_not_of(' ') + 1);
    model.rows.push_back(row);
  }
  // Only blank rows at the bottom go; those between texts keep their place.
  while (!model.rows.empty() && model.rows.back().empty())
    model.rows.pop_back();
  return model;
}
