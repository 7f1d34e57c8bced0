// The line-time account while the far end holds the line (CTS low).
#include <gtest/gtest.h>

#include "line_account.h"

namespace {

constexpr int64_t kCharNs = 1000;

class HeldLine : public ::testing::Test {
 protected:
  void SetUp() override { account_.Start(kCharNs); }
  LineAccount account_;
};

TEST_F(HeldLine, CarriesNothingWhileHeld) {
  account_.Wrote(0, 10);
  account_.Hold(4000);
  EXPECT_EQ(account_.Ahead(4000), 6);
  EXPECT_EQ(account_.Ahead(100000), 6);
}

TEST_F(HeldLine, GoesOnWhereItStoppedOnceReleased) {
  account_.Wrote(0, 10);
  account_.Hold(4000);
  account_.Release(50000);
  EXPECT_EQ(account_.Ahead(50000), 6);
  EXPECT_EQ(account_.Ahead(53000), 3);
  EXPECT_EQ(account_.Ahead(56000), 0);
}

TEST_F(HeldLine, WhatIsWrittenWhileHeldStartsAtTheRelease) {
  account_.Hold(1000);
  account_.Wrote(2000, 5);
  EXPECT_EQ(account_.Ahead(9000), 5);
  account_.Release(10000);
  EXPECT_EQ(account_.Ahead(12000), 3);
  EXPECT_EQ(account_.FreeAtNs(), 15000);
}

TEST_F(HeldLine, WhatIsDroppedWhileHeldLeavesTheLineHeld) {
  account_.Wrote(0, 10);
  account_.Hold(2000);
  account_.Forget();
  EXPECT_EQ(account_.Ahead(2000), 0);
  account_.Wrote(3000, 4);
  EXPECT_EQ(account_.Ahead(50000), 4);
}

TEST_F(HeldLine, AnIdleLineHeldAndReleasedOwesNothing) {
  account_.Wrote(0, 2);
  account_.Hold(5000);
  account_.Release(9000);
  EXPECT_EQ(account_.Ahead(9000), 0);
  EXPECT_EQ(account_.FreeAtNs(), 2000);
}

}  // namespace
