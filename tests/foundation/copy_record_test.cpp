#include "foundation/copy_record.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace foundation {
namespace {

const Area cell = {{10, 19}, {30, 39}};
const Area side = {{0, 99}, {5, 5}};

// A refresh of part of the copy is offered only while both generations
// follow what the record was told; any other change asks for a whole copy.
TEST(CopyRecord, OffersPartsOnlyWhileBothPicturesAreAccountedFor) {
  CopyRecord record;
  EXPECT_FALSE(record.areasToRefresh(0, 0, cell)) << "nothing known yet";

  record.copiedWhole(4, 7);
  EXPECT_EQ(record.areasToRefresh(4, 7, cell), (std::vector<Area>{cell}));
  EXPECT_FALSE(record.areasToRefresh(5, 7, cell)) << "the original changed before the command";
  EXPECT_FALSE(record.areasToRefresh(4, 8, cell)) << "the copy changed unseen";

  record.wroteOnCopy(7, 9, std::vector<Area>{side});
  EXPECT_EQ(record.areasToRefresh(4, 9, cell), (std::vector<Area>{side, cell}));
  EXPECT_FALSE(record.areasToRefresh(4, 7, cell));

  record.wroteOnCopy(8, 10, std::vector<Area>{side});  // written after an unseen change
  EXPECT_FALSE(record.areasToRefresh(4, 10, cell));
  EXPECT_FALSE(record.areasToRefresh(4, 9, cell));

  record.copiedWhole(11, 12);
  EXPECT_EQ(record.areasToRefresh(11, 12, cell), (std::vector<Area>{cell})) << "a whole copy starts afresh";

  // A cell written on the copy as on the original needs no copying again;
  // the outline drawn before still does.
  record.wroteOnCopy(12, 13, std::vector<Area>{side});
  record.mirroring(13, 14, cell);
  EXPECT_EQ(record.areasToRefresh(11, 14, cell), (std::vector<Area>{side}));
  EXPECT_EQ(record.areasToRefresh(11, 14, side), (std::vector<Area>{side, side})) << "another area than the mirrored one";
  EXPECT_FALSE(record.areasToRefresh(11, 13, cell)) << "the copy's generation moved with the mirroring";
  record.mirroring(12, 15, cell);  // after an unseen change
  EXPECT_FALSE(record.areasToRefresh(11, 15, cell));

  record.copiedWhole(11, 12);
  record.forget();
  EXPECT_FALSE(record.areasToRefresh(11, 12, cell));
}

}  // namespace
}  // namespace foundation
