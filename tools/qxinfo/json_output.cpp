/*
 * Prints compact JSON; by default dump would throw on invalid UTF-8.
 */
#include "json_output.h"

#include <cstdio>

void PrintJson(const JsonObject& object) {
  const std::string text = object.dump(-1, ' ', false, JsonObject::error_handler_t::replace);
  std::printf("%s\n", text.c_str());
}
