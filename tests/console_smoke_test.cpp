/*
 * Writes one word at a given position and reads it back.
 */
#include "headless_fixture.hpp"

#include <gtest/gtest.h>

TEST(ConsoleSmoke, WritesTextAtTheCursor) {
  hb::testing::HeadlessConsole h;
  h.console.moveCursor(3, 10);
  h.console.writeText("HELLO");
  EXPECT_EQ(h.rowText(3, 10, 14), "HELLO");
}
