// The down-arrow trap, ordinary key input and the break flag, on the
// headless console in virtual time.
#include "tests/support/headless_fixture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace hb {

// So that a failed comparison of trap states names them.
void PrintTo(Console::TrapState state, std::ostream *out) {
  static const char *const names[] = {"off", "on", "held"};
  *out << names[static_cast<int>(state)];
}

namespace {

using platform::InputEvent;
using platform::kDownArrow;
using State = Console::TrapState;
using namespace std::chrono_literals;

const std::string kArrowKey{'\0', 'P'}; // codes 0 and 80

// A console with a counting handler that can run one action from inside
// itself, while the trap is held.
struct TrapFixture : testing::HeadlessConsole {
  TrapFixture() {
    console.setDownArrowHandler([this] { handler(); });
  }
  void handler() {
    ++runs;
    entryState = console.trapState();
    entryPending = console.trapPending();
    if (inside) {
      const std::function<void()> action = std::move(inside);
      inside = nullptr;
      action();
    }
  }
  // A press of the down arrow, read by the console now.
  void press() {
    host.pressAt(console.now(), kDownArrow);
    console.pauseFor(Duration{0});
  }
  int runs = 0;
  State entryState = State::off;
  bool entryPending = false;
  std::function<void()> inside;
};

enum class Start { off, on, onPending, held, heldPending };
enum class Event { press, serviceTrap, trapOn, trapOff, handlerReturns };

const char *nameOf(Start start) {
  static const char *const names[] = {"off", "on", "on with a press pending",
                                      "held", "held with a press pending"};
  return names[static_cast<int>(start)];
}

const char *nameOf(Event event) {
  static const char *const names[] = {"a press", "serviceTrap",
                                      "downArrowTrapOn", "downArrowTrapOff",
                                      "the handler returns"};
  return names[static_cast<int>(event)];
}

struct Row {
  Start start;
  Event event;
  State next;
  bool pending;
  bool handlerRuns;    // the event ran the handler (state seen at its entry)
  std::string readKey; // what readKey returns afterwards
};

TEST(Trap, FollowsItsStateTable) {
  const Row rows[] = {
      {Start::off, Event::press, State::off, false, false, kArrowKey},
      {Start::off, Event::serviceTrap, State::off, false, false, ""},
      {Start::off, Event::trapOn, State::on, false, false, ""},
      {Start::off, Event::trapOff, State::off, false, false, ""},
      {Start::off, Event::handlerReturns, State::off, false, false, ""},
      {Start::on, Event::press, State::on, true, false, ""},
      {Start::on, Event::serviceTrap, State::on, false, false, ""},
      {Start::on, Event::trapOn, State::on, false, false, ""},
      {Start::on, Event::trapOff, State::off, false, false, ""},
      {Start::onPending, Event::press, State::on, true, false, ""},
      {Start::onPending, Event::serviceTrap, State::held, false, true, ""},
      {Start::onPending, Event::trapOn, State::on, true, false, ""},
      {Start::onPending, Event::trapOff, State::off, false, false, ""},
      {Start::held, Event::press, State::held, true, false, ""},
      {Start::held, Event::serviceTrap, State::held, false, false, ""},
      {Start::held, Event::trapOff, State::off, false, false, ""},
      {Start::held, Event::handlerReturns, State::on, false, false, ""},
      {Start::heldPending, Event::press, State::held, true, false, ""},
      {Start::heldPending, Event::serviceTrap, State::held, true, false, ""},
      {Start::heldPending, Event::trapOff, State::off, false, false, ""},
      {Start::heldPending, Event::handlerReturns, State::on, true, false, ""},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(::testing::Message() << "from " << nameOf(row.start) << ", on "
                                      << nameOf(row.event));
    TrapFixture t;
    Console &c = t.console;
    State state{};
    bool pending = false;
    bool ran = false;
    const auto apply = [&] {
      const int before = t.runs;
      switch (row.event) {
      case Event::press:
        t.press();
        break;
      case Event::serviceTrap:
        c.serviceTrap();
        break;
      case Event::trapOn:
        c.downArrowTrapOn();
        break;
      case Event::trapOff:
        c.downArrowTrapOff();
        break;
      case Event::handlerReturns:
        break;
      }
      ran = t.runs > before;
      state = ran ? t.entryState : c.trapState();
      pending = ran ? t.entryPending : c.trapPending();
    };
    const bool fromInside = row.start == Start::held ||
                            row.start == Start::heldPending ||
                            row.event == Event::handlerReturns;
    if (!fromInside) {
      if (row.start != Start::off)
        c.downArrowTrapOn();
      if (row.start == Start::onPending)
        t.press();
      apply();
    } else {
      // Reach the state inside a running handler; for "handler returns"
      // look at the trap once serviceTrap is back.
      c.downArrowTrapOn();
      t.press();
      t.inside = [&] {
        if (row.start == Start::heldPending)
          t.press();
        if (row.start == Start::off)
          c.downArrowTrapOff();
        if (row.event != Event::handlerReturns)
          apply();
      };
      c.serviceTrap();
      ASSERT_EQ(t.runs, 1);
      if (row.event == Event::handlerReturns) {
        state = c.trapState();
        pending = c.trapPending();
      }
    }
    EXPECT_EQ(state, row.next);
    EXPECT_EQ(pending, row.pending);
    EXPECT_EQ(ran, row.handlerRuns);
    EXPECT_EQ(c.readKey(), row.readKey);
  }
}

TEST(Trap, TwoPressesBeforeServiceRunTheHandlerOnce) {
  TrapFixture t;
  t.console.downArrowTrapOn();
  t.press();
  t.press();
  t.console.serviceTrap();
  t.console.serviceTrap();
  EXPECT_EQ(t.runs, 1);
  EXPECT_EQ(t.console.readKey(), "");
}

// The program may end from inside the handler (an argument error there);
// the handler it is running must outlive the end.
TEST(Trap, TheProgramCanEndFromInsideTheHandler) {
  testing::HeadlessConsole h;
  Console &c = h.console;
  const std::string seen = "the handler's own state";
  std::string after;
  c.setDownArrowHandler([&c, &after, seen] {
    try {
      c.setColor(99);
    } catch (const ProgramEnd &) {
      after = seen; // the handler still runs while the end unwinds
      throw;
    }
  });
  c.downArrowTrapOn();
  h.host.pressAt(0ns, kDownArrow);
  c.pauseFor(1ms);
  EXPECT_THROW(c.serviceTrap(), ProgramEnd);
  EXPECT_EQ(after, seen);
  EXPECT_EQ(c.trapState(), State::off);
}

TEST(Trap, PressDuringTheHandlerIsServedAtTheNextServiceAfterIt) {
  TrapFixture t;
  Console &c = t.console;
  c.downArrowTrapOn();
  t.press();
  t.inside = [&] {
    t.press();
    c.serviceTrap(); // never nested
    EXPECT_EQ(t.runs, 1);
  };
  c.serviceTrap();
  EXPECT_EQ(t.runs, 1);
  c.serviceTrap();
  EXPECT_EQ(t.runs, 2);
  c.serviceTrap();
  EXPECT_EQ(t.runs, 2);
}

TEST(Trap, PressAfterTheHandlerSwitchedItOffGoesToReadKey) {
  TrapFixture t;
  Console &c = t.console;
  c.downArrowTrapOn();
  t.press();
  t.inside = [&] {
    t.press(); // remembered while held, gone when the handler switches off
    c.downArrowTrapOff();
  };
  c.serviceTrap();
  t.press();
  c.serviceTrap();
  EXPECT_EQ(t.runs, 1);
  EXPECT_EQ(c.readKey(), kArrowKey);
  EXPECT_EQ(c.readKey(), "");
}

TEST(Trap, PressBeforeTheHandlerIsSetIsServedOnceItIs) {
  testing::HeadlessConsole h;
  Console &c = h.console;
  int runs = 0;
  c.downArrowTrapOn();
  h.host.pressAt(c.now(), kDownArrow);
  c.pauseFor(Duration{0});
  c.serviceTrap();
  c.setDownArrowHandler([&] { ++runs; });
  EXPECT_EQ(runs, 0);
  c.serviceTrap();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(c.readKey(), "");
}

TEST(Trap, TrapOnKeepsNothingFromTheTimeItWasOff) {
  TrapFixture t;
  Console &c = t.console;
  t.press(); // off: an ordinary key
  c.downArrowTrapOn();
  t.press(); // pending, then dropped with the trap
  c.downArrowTrapOff();
  c.downArrowTrapOn();
  c.serviceTrap();
  EXPECT_EQ(t.runs, 0);
  EXPECT_EQ(c.readKey(), kArrowKey);
  EXPECT_EQ(c.readKey(), "");
}

// A press is taken when the console reads it, also inside a tone's wait,
// and served only at the next serviceTrap.
TEST(Trap, PressDuringAToneWaitIsHeldForTheNextService) {
  TrapFixture t;
  Console &c = t.console;
  c.downArrowTrapOn();
  c.tone(37, 3);
  t.host.pressAt(c.now() + 20ms, kDownArrow);
  c.tone(70, 4); // waits about 165 ms
  EXPECT_EQ(t.runs, 0);
  EXPECT_TRUE(c.trapPending());
  c.serviceTrap();
  EXPECT_EQ(t.runs, 1);
}

TEST(ReadKey, ReturnsEmptyAtOnceWhenNothingWaits) {
  testing::HeadlessConsole h;
  const Time before = h.console.now();
  EXPECT_EQ(h.console.readKey(), "");
  EXPECT_EQ(h.console.now(), before);
}

// A poll loop does not spin: an empty poll right after another one idles,
// but hands over a key the moment it comes.
TEST(ReadKey, APollLoopIdlesUntilTheKeyComes) {
  testing::HeadlessConsole h;
  Console &c = h.console;
  const Time t0 = c.now();
  h.host.typeAt(t0 + 10ms, "k");
  EXPECT_EQ(c.readKey(), "");
  EXPECT_EQ(c.now(), t0);
  EXPECT_EQ(c.readKey(), "k");
  EXPECT_EQ(c.now(), t0 + 10ms);
  EXPECT_EQ(c.readKey(), "");
  EXPECT_EQ(c.now(), t0 + 10ms + Console::kIdlePoll);
  // A wait in between (a step's pause) makes the next poll immediate again.
  c.pauseFor(1ms);
  const Time t1 = c.now();
  EXPECT_EQ(c.readKey(), "");
  EXPECT_EQ(c.now(), t1);
}

TEST(ReadKey, KeysComeOutInArrivalOrderAsCodes) {
  testing::HeadlessConsole h;
  Console &c = h.console;
  h.host.typeAt(c.now(), "a");
  h.host.pressAt(c.now(), kDownArrow);
  h.host.typeAt(c.now(), "N");
  EXPECT_EQ(c.readKey(), "a");
  EXPECT_EQ(c.readKey(), kArrowKey);
  EXPECT_EQ(c.readKey(), "N");
  EXPECT_EQ(c.readKey(), "");
}

TEST(ReadKey, BreakComesFirstAsCodeThreeAndOnlyOnce) {
  testing::HeadlessConsole h;
  Console &c = h.console;
  h.host.typeAt(c.now(), "y");
  h.host.at(c.now(), InputEvent{InputEvent::Kind::breakKey, {}, 0});
  EXPECT_EQ(c.readKey(), std::string(1, '\x03'));
  EXPECT_EQ(c.readKey(), "y");
  EXPECT_EQ(c.readKey(), "");
}

} // namespace
} // namespace hb
