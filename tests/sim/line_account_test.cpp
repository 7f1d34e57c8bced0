// The line-time account while the far end holds the line (CTS low).
#include <gtest/gtest.h>

#include "line_account.h"

namespace {

constexpr Duration kCharTime = Duration(1000);

MonotonicTime At(int64_t ns) {
  return MonotonicTime(Duration(ns));
}

class HeldLine : public ::testing::Test {
 protected:
  void SetUp() override { account_.Start(kCharTime); }
  LineAccount account_;
};

TEST_F(HeldLine, CarriesNothingWhileHeld) {
  account_.Wrote(At(0), 10);
  account_.Hold(At(4000));
  EXPECT_EQ(account_.Ahead(At(4000)), 6);
  EXPECT_EQ(account_.Ahead(At(100000)), 6);
}

TEST_F(HeldLine, GoesOnWhereItStoppedOnceReleased) {
  account_.Wrote(At(0), 10);
  account_.Hold(At(4000));
  account_.Release(At(50000));
  EXPECT_EQ(account_.Ahead(At(50000)), 6);
  EXPECT_EQ(account_.Ahead(At(53000)), 3);
  EXPECT_EQ(account_.Ahead(At(56000)), 0);
}

TEST_F(HeldLine, WhatIsWrittenWhileHeldStartsAtTheRelease) {
  account_.Hold(At(1000));
  account_.Wrote(At(2000), 5);
  EXPECT_EQ(account_.Ahead(At(9000)), 5);
  account_.Release(At(10000));
  EXPECT_EQ(account_.Ahead(At(12000)), 3);
  EXPECT_EQ(account_.FreeAt(), At(15000));
}

TEST_F(HeldLine, WhatIsDroppedWhileHeldLeavesTheLineHeld) {
  account_.Wrote(At(0), 10);
  account_.Hold(At(2000));
  account_.Forget();
  EXPECT_EQ(account_.Ahead(At(2000)), 0);
  account_.Wrote(At(3000), 4);
  EXPECT_EQ(account_.Ahead(At(50000)), 4);
}

TEST_F(HeldLine, AnIdleLineHeldAndReleasedOwesNothing) {
  account_.Wrote(At(0), 2);
  account_.Hold(At(5000));
  account_.Release(At(9000));
  EXPECT_EQ(account_.Ahead(At(9000)), 0);
  EXPECT_EQ(account_.FreeAt(), At(2000));
}

}  // namespace
