/*
 * Checks that the read and write access test returns -1 for a path that does not exist.
 */
#include <gtest/gtest.h>

#include "files.h"

TEST(Files, MissingFileFailsTheAccessTest) {
  EXPECT_EQ(FileAccessReadWrite("/nonexistent/quendrix"), -1);
}
