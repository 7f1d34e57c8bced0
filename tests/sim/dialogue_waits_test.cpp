// The dialogue's waits bounded by their time rather than by a count of lines:
// a long identification is read whole, and an adapter that answers with its
// requests for a file instead is told as one that waits for it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures.h"
#include "scoped_setting.h"
#include "scratch_dir.h"
#include "sim.h"
#include "sim_update.h"
#include "terminal_adapter.h"
#include "test_peers.h"

namespace {

using DialogueWaits = SimUpdate;

TEST_F(DialogueWaits, AnIdentificationOfTwentyThreeLinesIsReadWhole) {
  for (int i = 1; i <= 21; ++i)
    settings_.identifyLines.push_back("LINE " + std::to_string(i) + " OF THE IDENTIFICATION");
  settings_.identifyLines.push_back("ISDN PRODUCT NAME: QX-ISDN TA");
  settings_.identifyLines.push_back("SOFTWARE REVISION: 3C");
  // The lines stand for the new firmware's too, which then reports 3C.
  EXPECT_EQ(Run(), 6) << sim::Transcript() << sim::ErrorOutput();
  EXPECT_NE(sim::Transcript().find("Terminal adapter (COM2):\n  QX-ISDN TA\n  3C\n\n"),
            std::string::npos)
      << sim::Transcript();
}

// Its answer to the start command lost, the adapter asks for the file with G
// after G, which the start wait reads as text that is no answer, until the
// wait's time is up.
TEST_F(DialogueWaits, RequestsInPlaceOfAnAnswerAreToldAsAnAdapterWaitingForAFile) {
  settings_.faults.insert(Fault::kStartAnswerLost);
  EXPECT_EQ(Run(), 5);
  EXPECT_NE(sim::Transcript().find("is not responding."), std::string::npos);
  EXPECT_NE(sim::ErrorOutput().find("seems to be waiting for a file: it sends the requests for "
                                    "one; running quendrix again sends it at once"),
            std::string::npos)
      << sim::ErrorOutput();
}

}  // namespace
