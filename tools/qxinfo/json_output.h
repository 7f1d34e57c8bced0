// qxinfo's answers for a program: one JSON object on standard output, its
// members in the order the manual documents them.
#ifndef QUENDRIX_QXINFO_JSON_OUTPUT_H
#define QUENDRIX_QXINFO_JSON_OUTPUT_H

#include <nlohmann/json.hpp>

using JsonObject = nlohmann::ordered_json;

// On one line; bytes that are no UTF-8 (text from a file or an adapter)
// become U+FFFD, so the output is always valid JSON.
void PrintJson(const JsonObject& object);

#endif
