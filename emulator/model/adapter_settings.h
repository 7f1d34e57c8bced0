// What the terminal adapter model is and how it misbehaves.
#ifndef QUENDRIX_EMULATOR_ADAPTER_SETTINGS_H
#define QUENDRIX_EMULATOR_ADAPTER_SETTINGS_H

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

enum class Fault {
  kSilent,                   // no echo, no answer, ever
  kNoPrepareAnswer,          // AT&FE0\Q3 is carried out but not answered
  kIdentifyError,            // I8 answers ERROR
  kIdentifySilent,           // I8 is not answered
  kPasswordQueryError,       // %P1? answers ERROR
  kPasswordQuerySilent,      // %P1? is not answered
  kSetPasswordError,         // %P1= answers ERROR and sets nothing
  kSetPasswordSilent,        // %P1= is not answered and sets nothing
  kStartSilent,              // $Y is not answered
  kStartAnswerLost,          // $Y starts the download mode but its answer is lost
  kNoLabelledLines,          // I8 answers OK alone
  kStartRefused,             // $Y answers ERROR whatever the password
  kReadyWithoutText,         // $Y answers READY with no text line before it
  kStartReplyWithoutMethod,  // the text line before READY lacks the method text
  kDownloadAtOpen,           // in download mode from time 0
  kNeverSendsG,              // download mode without any start request
  kAnswersC,                 // start requests are 'C' instead of 'G'
  kStartsWithNak,            // start requests are NAK: checksum blocks
  kCancelAtStart,            // answers the batch start with CAN CAN
  kCanAfterBlock,            // CAN CAN after data block faultBlock
  kNakAfterBlock,            // NAK after data block faultBlock
  kStrayAfterBlock,          // a stray character after data block faultBlock
  kNeverAnswersEot,          // EOT goes unanswered
  kRefuseBatchEnd,           // takes the end-of-batch block for a bad one: CAN CAN
  kCorruptByte,              // input byte corruptByte of the batch arrives inverted
  kRejectImage,              // after the restart every command answers ERROR
  kStayDown,                 // after the restart it never answers again
};

struct AdapterSettings {
  std::string product = "QX-ISDN TA";
  std::string revision = "3C";
  std::optional<std::string> revisionAfterRestart;  // the new firmware's; none: unchanged
  // With no revisionAfterRestart, the restarted adapter runs the VERSION of
  // the file it received, as an adapter that took its new firmware does.
  bool revisionFromFile = false;
  std::string password;  // empty: none set
  std::string startReply = "QUENDRIX YG DOWNLOAD MODE";
  std::vector<std::string> identifyLines;  // replace the two labelled lines when not empty
  int64_t restartMs = 3000;
  int64_t replyDelayUs = 5000;     // from the CR to the first byte of an answer
  int64_t protocolDelayUs = 1000;  // from a block or EOT to the receiver's answer
  int64_t requestIntervalUs = 1000000;
  int64_t blockTimeoutUs = 5000000;  // a block not complete by then fails the transfer
  bool plainYmodem = false;          // request 'C' and ACK every block, as classic YMODEM
  // What it asks with at the batch start, the file start and the batch end;
  // 0 leaves each to the mode and the faults above. A NAK asks for checksum
  // blocks in that step.
  uint8_t requests[3] = {0, 0, 0};
  std::set<Fault> faults;
  int faultBlock = 1;       // data blocks counted from 1 in arrival order
  int64_t corruptByte = 0;  // counted from 0 at the first byte received in download mode

  bool Has(Fault fault) const { return faults.count(fault) != 0; }
};

#endif
