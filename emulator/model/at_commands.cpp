/*
 * Runs the command chain of one AT line against the adapter's state and turns the outcome into
 * reply bytes. RunAtCommands walks the text with a CommandCursor and hands one command at a time
 * to RunOne, which changes the AtState, adds to the AtAnswer or reports failure. A failing command
 * replaces the whole answer with ERROR, while state changes made before it stay. FrameAnswer then
 * takes the result mode as an argument, because the line itself may have switched it.
 */
#include "at_commands.h"

#include <cctype>

namespace {

// Keeps a reference to the text, so the string must outlive the cursor. Single characters compare
// in upper case, but Rest hands out the text as typed, which keeps a password's case.
class CommandCursor {
 public:
  explicit CommandCursor(const std::string& text) : text_(text) {}
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Next() { return AtEnd() ? '\0' : Upper(text_[pos_++]); }
  bool Take(char expected) {
    if (AtEnd() || Upper(text_[pos_]) != expected)
      return false;
    ++pos_;
    return true;
  }
  // A missing number counts as 0, as modems read "E" as "E0".
  int Number() {
    int value = 0;
    while (!AtEnd() && std::isdigit(static_cast<unsigned char>(text_[pos_])))
      value = value * 10 + (text_[pos_++] - '0');
    return value;
  }
  std::string Rest() {
    std::string rest = text_.substr(pos_);
    pos_ = text_.size();
    return rest;
  }

 private:
  static char Upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  const std::string& text_;
  size_t pos_ = 0;
};

// Matches the whole chain in either case; a space or another order inside it makes it an ordinary
// line.
bool IsPreparation(const std::string& commands) {
  std::string upper;
  for (char c : commands)
    upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper == "&FE0\\Q3";
}

bool Identify(AtAnswer& answer, const AdapterSettings& settings) {
  if (settings.Has(Fault::kIdentifyError))
    return false;
  // The flag is only ever added to, so a later command in the chain cannot undo an earlier
  // silence. Lines are still collected here and dropped by RunAtCommands.
  answer.unanswered = answer.unanswered || settings.Has(Fault::kIdentifySilent);
  if (!settings.identifyLines.empty()) {
    answer.lines.insert(answer.lines.end(), settings.identifyLines.begin(),
                        settings.identifyLines.end());
  } else if (!settings.Has(Fault::kNoLabelledLines)) {
    answer.lines.push_back("ISDN PRODUCT NAME: " + settings.product);
    answer.lines.push_back("SOFTWARE REVISION: " + settings.revision);
  }
  return true;
}

bool StartDownload(const std::string& argument, AtAnswer& answer, const AtState& state,
                   const AdapterSettings& settings) {
  // The argument must be the stored password in single quotes, case included: password abc needs
  // 'abc', and with none set the argument is ''.
  if (settings.Has(Fault::kStartRefused) || argument != "'" + state.password + "'")
    return false;
  if (settings.Has(Fault::kStartSilent)) {
    answer.unanswered = true;
    return true;
  }
  if (settings.Has(Fault::kStartAnswerLost)) {
    answer.unanswered = true;
    answer.startDownload = true;
    return true;
  }
  if (settings.Has(Fault::kStartReplyWithoutMethod))
    answer.lines.push_back("DOWNLOAD MODE");
  else if (!settings.Has(Fault::kReadyWithoutText))
    answer.lines.push_back(settings.startReply);
  answer.startDownload = true;
  return true;
}

bool Password(CommandCursor& cursor, AtAnswer& answer, AtState& state,
              const AdapterSettings& settings) {
  // A missing number reads as 0, so %P? fails here just as %P2? does.
  if (!cursor.Take('P') || cursor.Number() != 1)
    return false;
  if (cursor.Take('?')) {
    if (settings.Has(Fault::kPasswordQueryError))
      return false;
    answer.unanswered = answer.unanswered || settings.Has(Fault::kPasswordQuerySilent);
    if (!state.password.empty())
      answer.lines.push_back(state.password);
    return true;
  }
  if (!cursor.Take('=') || settings.Has(Fault::kSetPasswordError))
    return false;
  if (settings.Has(Fault::kSetPasswordSilent)) {
    // Consumes the value; otherwise its characters would be run as further commands of the chain.
    cursor.Rest();
    answer.unanswered = true;
    return true;
  }
  // Everything up to the end of the line becomes the password, so no command can follow this one,
  // and an empty value clears it.
  state.password = cursor.Rest();
  return true;
}

bool Flag(CommandCursor& cursor, bool& flag) {
  int value = cursor.Number();
  // A value above 1 fails the line and leaves the flag as it was.
  if (value > 1)
    return false;
  flag = value == 1;
  return true;
}

// One command of the chain; false for anything the adapter does not know.
bool RunOne(CommandCursor& cursor, AtAnswer& answer, AtState& state,
            const AdapterSettings& settings) {
  switch (cursor.Next()) {
    case ' ':
      return true;
    case '&':
      if (!cursor.Take('F'))
        return false;
      // Order in the chain matters: &FE0 ends with echo off, E0&F with echo on.
      state.echo = true;
      state.verbose = true;
      return true;
    case 'E':
      return Flag(cursor, state.echo);
    case 'V':
      return Flag(cursor, state.verbose);
    case '\\':
      if (!cursor.Take('Q'))
        return false;
      // Read only to move past the digits; any value is accepted and none is kept.
      cursor.Number();
      return true;
    case 'I':
      return cursor.Number() == 8 && Identify(answer, settings);
    case '%':
      return Password(cursor, answer, state, settings);
    case '$':
      return cursor.Take('Y') && cursor.Take('=') &&
             StartDownload(cursor.Rest(), answer, state, settings);
    default:
      return false;
  }
}

}  // namespace

AtAnswer RunAtCommands(const std::string& commands, AtState& state,
                       const AdapterSettings& settings) {
  AtAnswer answer;
  if (state.rejectAll) {
    answer.result = AtResult::kError;
    return answer;
  }
  CommandCursor cursor(commands);
  while (!cursor.AtEnd()) {
    if (!RunOne(cursor, answer, state, settings)) {
      answer = AtAnswer();
      answer.result = AtResult::kError;
      return answer;
    }
  }
  if (answer.unanswered || (settings.Has(Fault::kNoPrepareAnswer) && IsPreparation(commands))) {
    // No lines and kNone make FrameAnswer return nothing, yet startDownload is carried over so
    // that a lost answer still starts the download.
    AtAnswer none;
    none.startDownload = answer.startDownload;
    return none;
  }
  answer.result = answer.startDownload ? AtResult::kReady : AtResult::kOk;
  return answer;
}

std::string FrameAnswer(const AtAnswer& answer, bool verbose) {
  // Information lines follow each other with one line end between them, as
  // the adapter sends them; only the result is framed on both sides.
  std::string bytes;
  // One line X with OK becomes CR LF X CR LF CR LF OK CR LF when verbose, and X CR LF 0 CR when
  // numeric.
  for (size_t i = 0; i < answer.lines.size(); ++i)
    bytes += (verbose && i == 0 ? "\r\n" : "") + answer.lines[i] + "\r\n";
  // Both tables are indexed by AtResult and must keep its order.
  const char* verboseText[] = {"", "OK", "ERROR", "READY"};
  const char* numericText[] = {"", "0", "4", "READY"};
  int index = static_cast<int>(answer.result);
  if (answer.result != AtResult::kNone)
    bytes += verbose ? std::string("\r\n") + verboseText[index] + "\r\n"
                     : std::string(numericText[index]) + "\r";
  return bytes;
}
