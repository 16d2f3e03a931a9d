// Distinct finished runs for the board's figures: each a game recorded on
// the headless console by the scripted player, at the default pace, its
// clock (its seed), its aim and its first key different, so that no two
// have the same inputs. Written one submission's JSON body a line, for
// the load generator to send as they are.
//
//   board_replays COUNT FILE
#include "tests/support/replay_scenarios.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char **argv) {
  if (argc != 3) {
    std::cerr << "usage: board_replays COUNT FILE\n";
    return 2;
  }
  const long count = std::stol(argv[1]);
  std::ofstream out(argv[2], std::ios::binary);
  using hb::testing::Aim;
  const Aim aims[] = {Aim::everyWait, Aim::atSubmarines, Aim::none};
  for (long i = 0; i < count; ++i) {
    hb::testing::Scenario s;
    s.name = "bench";
    // A different second of the day for each run (and past a day's worth,
    // a different moment of the title's key too).
    const long second = i % 86'400;
    s.clock = {static_cast<int>(second / 3600),
               static_cast<int>(second / 60 % 60),
               static_cast<int>(second % 60), 0};
    s.titleKeyAt = std::chrono::milliseconds(55 * (i / 86'400));
    s.games = {aims[i % 3]};
    s.formatVersion = hb::kReplayFormatVersion;
    const hb::testing::Recording run = hb::testing::record(s);
    // A hundred players, each sending with its own key.
    const nlohmann::json body = {
        {"name", "bench" + std::to_string(i % 100)},
        {"key", "bench-key-" + std::to_string(i % 100) + "-of-the-figures"},
        {"replay", hb::writeReplay(run.replay)}};
    out << body.dump() << '\n';
  }
  if (!out.flush()) {
    std::cerr << "board_replays: cannot write " << argv[2] << '\n';
    return 1;
  }
  return 0;
}
