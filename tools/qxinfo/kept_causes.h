// The causes the shared modules tell on standard error during the run, kept
// as well for the JSON object that reports the failure.
#ifndef QUENDRIX_QXINFO_KEPT_CAUSES_H
#define QUENDRIX_QXINFO_KEPT_CAUSES_H

#include <string>
#include <vector>

// From now on, each line on standard error is kept, without its label.
void KeepCauses();

// The lines kept so far, in order.
const std::vector<std::string>& KeptCauses();

#endif
