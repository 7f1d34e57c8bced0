#include "update_file.h"

#include <cstdio>

#include "inert_text.h"
#include "message.h"
#include "parmfile.h"

enum { SHOWN_SIZE = 128 };

static void KeywordList(char* list, int16_t size) {
  int16_t used = 0;
  list[0] = '\0';
  for (int16_t i = 0; i < ParmUpdateFileTemplate.entryCount && used < size; ++i)
    used = static_cast<int16_t>(used + std::snprintf(list + used, static_cast<size_t>(size - used),
                                                     "%s%s", i == 0 ? "" : ", ",
                                                     ParmUpdateFileTemplate.entries[i].keyword));
}

static int16_t Refused(UpdateFileHeader* header) {
  char* cause = header->cause;
  const size_t room = sizeof header->cause;
  switch (header->result) {
    case PARM_RESULT_READ: {
      char shown[SHOWN_SIZE];
      std::snprintf(cause, room, "METHOD is \"%s\", not QUENDRIX YG",
                    InertText(header->method, shown, sizeof shown));
      return MSG_INCOMPATIBLE_METHOD;
    }
    case PARM_RESULT_CANNOT_OPEN:
      std::snprintf(cause, room, "its header cannot be read");
      return MSG_FILE_INACCESSIBLE;
    case PARM_RESULT_UNKNOWN_KEYWORD: {
      char keywords[SHOWN_SIZE];
      KeywordList(keywords, sizeof keywords);
      char shown[SHOWN_SIZE];
      std::snprintf(cause, room, "the header holds \"%s\", a word that is none of %s (in capitals)",
                    InertText(ParmUnknownKeyword(), shown, sizeof shown), keywords);
      return MSG_UNRECOGNIZED_PARAMETER;
    }
    default:
      std::snprintf(cause, room, "%s has no valid value",
                    ParmUpdateFileTemplate.entries[header->result - 1].keyword);
      return MSG_PARAMETER_INVALID;
  }
}

int16_t ReadUpdateFile(const char* fileName, UpdateFileHeader* header) {
  char* values[] = {header->method, header->product, header->boardId, header->cpuId,
                    header->version};
  ParmTable table = ParmUpdateFileTemplate;
  for (int16_t i = 0; i < 5; ++i) {
    values[i][0] = '\0';
    table.entries[i].destination = values[i];
  }
  header->cause[0] = '\0';
  header->result = ParmFileRetrieve(fileName, &table);
  if (header->result == PARM_RESULT_READ && MethodSupported(header->method))
    return UPDATE_FILE_TAKEN;
  return Refused(header);
}
