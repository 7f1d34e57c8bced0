// Feeds arbitrary version texts to the conversion and orders three of them:
// every field is in its range, and the order is antisymmetric, transitive
// and says "equal" exactly for equal versions.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "download.h"

namespace {

void Check(bool holds) {
  if (!holds)
    abort();
}

VersionId Convert(const std::string& text) {
  VersionId version{12345, 12345, 12345};
  Check(ConvertVersionString(text.c_str(), &version) == 1);
  const int16_t rank = version.letterRank;
  // No letters, "PT", "NR", or A to Z.
  Check(rank == -64 || rank == -1 || rank == 0 || (rank >= 1 && rank <= 26));
  // Filled in completely, and the same each time.
  VersionId again{-12345, -12345, -12345};
  ConvertVersionString(text.c_str(), &again);
  Check(again.number == version.number && again.letterRank == version.letterRank &&
        again.pointNumber == version.pointNumber);
  return version;
}

bool Same(const VersionId& a, const VersionId& b) {
  return a.number == b.number && a.letterRank == b.letterRank && a.pointNumber == b.pointNumber;
}

int16_t Compare(const VersionId& a, const VersionId& b) {
  const int16_t order = CompareVersionStrings(&a, &b);
  Check(order >= -1 && order <= 1);
  Check(CompareVersionStrings(&b, &a) == -order);
  Check((order == 0) == Same(a, b));
  return order;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const VersionId a = Convert(input.ConsumeRandomLengthString(24));
  const VersionId b = Convert(input.ConsumeRandomLengthString(24));
  const VersionId c = Convert(input.ConsumeRemainingBytesAsString());
  Check(Compare(a, a) == 0);
  const int16_t ab = Compare(a, b);
  const int16_t bc = Compare(b, c);
  const int16_t ac = Compare(a, c);
  if (ab <= 0 && bc <= 0)
    Check(ac <= 0);
  if (ab >= 0 && bc >= 0)
    Check(ac >= 0);
  if (ab == 0)
    Check(bc == ac);
  return 0;
}
