/*
 * Translates between Fault values and their spelled names through one table, which all three
 * functions scan from the top, so a new row serves lookup, naming and listing at once.
 */
#include "fault_names.h"

#include <iterator>

namespace {

struct NamedFault {
  Fault fault;
  const char* name;
};

// Each Fault needs a row here: without one it cannot be chosen by name, FaultName gives an empty
// string for it, and the list omits it. The row order is the order of the printed list.
constexpr NamedFault kNames[] = {
    {Fault::kSilent, "silent"},
    {Fault::kNoPrepareAnswer, "no-prepare-answer"},
    {Fault::kIdentifyError, "identify-error"},
    {Fault::kIdentifySilent, "identify-silent"},
    {Fault::kPasswordQueryError, "password-query-error"},
    {Fault::kPasswordQuerySilent, "password-query-silent"},
    {Fault::kSetPasswordError, "set-password-error"},
    {Fault::kSetPasswordSilent, "set-password-silent"},
    {Fault::kStartSilent, "start-silent"},
    {Fault::kStartAnswerLost, "start-answer-lost"},
    {Fault::kNoLabelledLines, "no-labelled-lines"},
    {Fault::kStartRefused, "start-refused"},
    {Fault::kReadyWithoutText, "ready-without-text"},
    {Fault::kStartReplyWithoutMethod, "start-reply-without-method"},
    {Fault::kDownloadAtOpen, "download-at-open"},
    {Fault::kNeverSendsG, "never-sends-g"},
    {Fault::kAnswersC, "answers-c"},
    {Fault::kStartsWithNak, "starts-with-nak"},
    {Fault::kCancelAtStart, "cancel-at-start"},
    {Fault::kCanAfterBlock, "can-after-block"},
    {Fault::kNakAfterBlock, "nak-after-block"},
    {Fault::kStrayAfterBlock, "stray-after-block"},
    {Fault::kNeverAnswersEot, "never-answers-eot"},
    {Fault::kRefuseBatchEnd, "refuse-batch-end"},
    {Fault::kCorruptByte, "corrupt-byte"},
    {Fault::kRejectImage, "reject-image"},
    {Fault::kStayDown, "stay-down"},
};

}  // namespace

// The match is exact, case included: "silent" is found, "Silent" gives none.
std::optional<Fault> FaultFromName(const std::string& name) {
  for (const NamedFault& entry : kNames)
    if (name == entry.name)
      return entry.fault;
  return std::nullopt;
}

// Returns a string literal from the table, so the caller may keep the pointer and must not free
// it.
const char* FaultName(Fault fault) {
  for (const NamedFault& entry : kNames)
    if (entry.fault == fault)
      return entry.name;
  return "";
}

std::string FaultNameList() {
  std::string list;
  for (const NamedFault& entry : kNames)
    list += std::string(entry.name) + "\n";
  return list;
}
