// The handles that every real backend gives out: the rendering-context
// table's numbering and lookups, the same on every system.
#include "platform/window_handles.h"

#include <gtest/gtest.h>

#include <vector>

namespace tovarin {
namespace {

// Stand-ins for the system's contexts: only their addresses count.
int systemContexts[4];

// Handles count up from 1; each finds its own context, 0 and unknown
// handles find none, and a deleted handle is never given out again.
TEST(ContextTable, HandlesCountUpAndAreNeverReused) {
  ContextTable table;
  const HGLRC first = table.Add(&systemContexts[0]);
  const HGLRC second = table.Add(&systemContexts[1]);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  EXPECT_EQ(table.Find(first), &systemContexts[0]);
  EXPECT_EQ(table.Find(second), &systemContexts[1]);
  EXPECT_EQ(table.Find(0), nullptr);
  EXPECT_EQ(table.Find(3), nullptr) << "not given out yet";

  EXPECT_EQ(table.Remove(first), &systemContexts[0]);
  EXPECT_EQ(table.Remove(first), nullptr) << "removed once only";
  EXPECT_EQ(table.Find(first), nullptr);
  EXPECT_EQ(table.Remove(0), nullptr);
  const HGLRC third = table.Add(&systemContexts[2]);
  EXPECT_EQ(third, 3u) << "the deleted handle 1 is not given out again";
  EXPECT_EQ(table.Contexts(), (std::vector<void*>{&systemContexts[1], &systemContexts[2]}));
}

// A failed system call (a null context) gets no handle and uses none up.
TEST(ContextTable, NullContextGetsNoHandle) {
  ContextTable table;
  EXPECT_EQ(table.Add(nullptr), 0u);
  EXPECT_TRUE(table.Contexts().empty());
  EXPECT_EQ(table.Add(&systemContexts[0]), 1u);
}

// The last handle is 4294967295; after it no context gets one, and 0 never
// becomes a handle by wrapping round.
TEST(ContextTable, HandlesRunOutWithoutWrapping) {
  ContextTable table(0xFFFF'FFFEu);
  EXPECT_EQ(table.Add(&systemContexts[0]), 0xFFFF'FFFEu);
  EXPECT_TRUE(table.HasRoom());
  EXPECT_EQ(table.Add(&systemContexts[1]), 0xFFFF'FFFFu);
  EXPECT_FALSE(table.HasRoom());
  EXPECT_EQ(table.Add(&systemContexts[2]), 0u);
  EXPECT_EQ(table.Find(0), nullptr);
  EXPECT_EQ(table.Remove(0xFFFF'FFFFu), &systemContexts[1]);
  EXPECT_FALSE(table.HasRoom()) << "a removal frees no handle";
  EXPECT_EQ(table.Contexts(), std::vector<void*>{&systemContexts[0]});
}

}  // namespace
}  // namespace tovarin
