// A soak: a thousand whole games in virtual time with random keys at random
// moments (down-arrow bursts, other keys in play, in the hit effect and at
// the end-of-game question, the break key), checking the game's invariants
// after every destroyer step.
#include "game/play_field.hpp"
#include "game/start_up.hpp"
#include "screens/end_of_game.hpp"
#include "tests/support/headless_fixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using hb::platform::InputEvent;
using hb::platform::KeyPress;

constexpr long kGames = 1000;

// Fails the run at the first broken invariant, with what was seen.
struct Broken {
  std::string what;
};

class InvariantChecker final : public hb::GameObserver {
public:
  explicit InvariantChecker(hb::GameContext &p) : p_(p) {}

  void newGame() {
    earned_ = 0;
    lastPass_ = 0;
    scoreAtLastStep_ = 0;
  }
  void pointsEarned(hb::Int16 points) override {
    earned_ += points;
    ++strikes_;
  }
  void stepEnded() override {
    ++steps_;
    const hb::GameState &g = p_.state;
    const hb::Console &c = p_.console;
    int free = 0;
    for (int j = 1; j <= 4; ++j)
      free += g.chargeRow[j] == 1;
    expect(g.freeCharges == free, "freeCharges counts the free slots");
    expect((c.trapState() == hb::Console::TrapState::on) == (g.freeCharges > 0),
           "the trap is on exactly when a charge is free");
    for (int k = 1; k <= 4; ++k)
      expect(g.subRow[k] >= 4 && g.subRow[k] <= 25 && g.subCol[k] >= 1 &&
                 g.subCol[k] <= 74,
             "submarine inside rows 4-25 and columns 1-74");
    expect(g.score == std::min(earned_, 32767),
           "the score is the sum of the points earned");
    expect(c.scrollCount() == 0, "the screen never scrolls");
    if (g.pass != lastPass_) {
      // The pass test was made with the score as the last step left it.
      expect(g.pass <= 24 && g.bonusTarget[g.pass] <= scoreAtLastStep_,
             "a pass is played only when it was earned");
      lastPass_ = g.pass;
    }
    scoreAtLastStep_ = g.score;
  }
  void gameEnded() {
    const hb::GameState &g = p_.state;
    expect(g.shipCol == 0, "the game ends between passes");
    expect(g.pass == 25 || g.bonusTarget[g.pass] > g.score,
           "the game ends when the pass test fails");
    expect(g.pass == lastPass_ + 1, "every pass was played to its end");
  }
  long steps_ = 0, strikes_ = 0;

private:
  void expect(bool holds, const char *what) {
    if (holds)
      return;
    const hb::GameState &g = p_.state;
    std::ostringstream out;
    out << what << " (step " << steps_ << ", pass " << g.pass << ", column "
        << g.shipCol << ", score " << g.score << ", earned " << earned_
        << ", free " << g.freeCharges << ")";
    throw Broken{out.str()};
  }
  hb::GameContext &p_;
  int earned_ = 0;
  hb::Int16 lastPass_ = 0, scoreAtLastStep_ = 0;
};

// Random input: mostly down-arrow bursts, some other keys, answers to the
// play-again question, and now and then the break key.
class RandomPlayer {
public:
  explicit RandomPlayer(unsigned seed) : random_(seed) {}

  void maybeAct(hb::platform::HeadlessHost &host, hb::Time now) {
    const int roll = pick(0, 999);
    const hb::Time at = now + std::chrono::milliseconds(pick(0, 300));
    if (roll < 120) {
      const int presses = pick(1, 8);
      for (int i = 0; i < presses; ++i)
        host.pressAt(at + i * 33ms, hb::platform::kDownArrow);
    } else if (roll < 150) {
      static const KeyPress others[] = {{'a', 0}, {'Q', 0}, {13, 0},
                                        {27, 0},  {0, 72},  {0, 75},
                                        {0, 77},  {0, 59},  {0, 134}};
      host.pressAt(at, others[pick(0, std::size(others) - 1)]);
    } else if (roll < 156) {
      host.typeAt(at, pick(0, 3) == 0 ? "n" : "y");
    } else if (roll == 999 && pick(0, 9) == 0) {
      host.at(at, InputEvent{InputEvent::Kind::breakKey, {}, 0});
    }
  }

private:
  int pick(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random_);
  }
  std::mt19937 random_;
};

TEST(Soak, ThousandGamesKeepTheirInvariants) {
  RandomPlayer player(20261222);
  std::mt19937 clock(7);
  long games = 0, breaks = 0, steps = 0, strikes = 0, bonusGames = 0;
  while (games < kGames) {
    // A fresh console per run: each break ends the program.
    hb::testing::HeadlessConsole h(
        {std::uniform_int_distribution<int>(0, 23)(clock),
         std::uniform_int_distribution<int>(0, 59)(clock),
         std::uniform_int_distribution<int>(0, 59)(clock), 0});
    hb::GameContext p(h.console);
    InvariantChecker checker(p);
    p.observer = &checker;
    h.host.onWait = [&](hb::Time now) { player.maybeAct(h.host, now); };
    hb::startUp(p);
    hb::seedFromClock(p);
    try {
      while (games < kGames) {
        hb::setUpGame(p);
        checker.newGame();
        hb::runPasses(p);
        checker.gameEnded();
        ++games;
        bonusGames += p.state.pass > 5;
        hb::endOfGame(p);
      }
    } catch (const hb::ProgramEnd &end) {
      ASSERT_EQ(end.status, 0) << end.message;
      ASSERT_EQ(end.message, "*Break*");
      ++breaks;
    } catch (const Broken &broken) {
      FAIL() << "game " << games + 1 << ": " << broken.what;
    }
    steps += checker.steps_;
    strikes += checker.strikes_;
  }
  EXPECT_EQ(games, kGames);
  // The random play reached the paths worth soaking.
  EXPECT_GT(strikes, kGames);
  EXPECT_GT(breaks, 0);
  EXPECT_GT(bonusGames, 0);
  RecordProperty("steps", std::to_string(steps));
  std::cout << games << " games, " << steps << " steps, " << strikes
            << " scoring hits, " << bonusGames << " games with bonus passes, "
            << breaks << " breaks\n";
}

} // namespace
