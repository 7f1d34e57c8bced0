// Fault names as qxemu's command line and test tables spell them.
#ifndef QUENDRIX_EMULATOR_FAULT_NAMES_H
#define QUENDRIX_EMULATOR_FAULT_NAMES_H

#include <optional>
#include <string>

#include "adapter_settings.h"

std::optional<Fault> FaultFromName(const std::string& name);
const char* FaultName(Fault fault);
// Every name, one a line, for a usage text.
std::string FaultNameList();

#endif
