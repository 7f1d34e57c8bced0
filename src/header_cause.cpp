/*
 * Puts into one sentence why an update file's header is refused, chosen by the result of reading
 * it, with the keywords taken from the same template.
 */
#include "header_cause.h"

#include <cstdio>

#include "inert_text.h"
#include "parmfile.h"

enum { SHOWN_SIZE = 128 };

static void KeywordList(char* list, int16_t size) {
  // snprintf returns the length it wanted, not what it stored, so a list that is cut pushes used
  // to size or beyond. The loop test then stops before size - used could go negative and become a
  // huge size_t.
  int16_t used = 0;
  list[0] = '\0';
  for (int16_t i = 0; i < ParmUpdateFileTemplate.entryCount && used < size; ++i)
    used = static_cast<int16_t>(used + std::snprintf(list + used, static_cast<size_t>(size - used),
                                                     "%s%s", i == 0 ? "" : ", ",
                                                     ParmUpdateFileTemplate.entries[i].keyword));
}

const char* HeaderCause(int16_t result, const char* method, char* cause, int16_t size) {
  const size_t room = static_cast<size_t>(size);
  if (result == PARM_RESULT_READ) {
    char shown[SHOWN_SIZE];
    std::snprintf(cause, room, "METHOD is \"%s\", not QUENDRIX YG",
                  InertText(method, shown, sizeof shown));
  } else if (result == PARM_RESULT_CANNOT_OPEN) {
    std::snprintf(cause, room, "its header cannot be read");
  } else if (result == PARM_RESULT_UNKNOWN_KEYWORD) {
    char keywords[SHOWN_SIZE];
    KeywordList(keywords, sizeof keywords);
    std::snprintf(cause, room, "the header holds a word that is none of %s (in capitals)",
                  keywords);
  } else {
    // The remaining results count the template's entries from 1, so result 1 names entries[0]. A
    // result outside 1 to entryCount would read past the table.
    std::snprintf(cause, room, "%s has no valid value",
                  ParmUpdateFileTemplate.entries[result - 1].keyword);
  }
  return cause;
}
