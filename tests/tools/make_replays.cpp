// Writes the kept replays: each scripted game of replay_scenarios.hpp,
// recorded on the headless console, as DIR/NAME.replay. Run by
// scripts/rerecord-replays.sh when a change of the game's behaviour is
// meant to change them.
#include "tests/support/replay_scenarios.hpp"

#include <fstream>
#include <iostream>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::cerr << "usage: make_replays DIR\n";
    return 2;
  }
  for (const hb::testing::Scenario &s : hb::testing::scenarios()) {
    const std::string path = std::string(argv[1]) + "/" + s.name + ".replay";
    std::ofstream out(path, std::ios::binary);
    out << hb::writeReplay(hb::testing::record(s).replay);
    if (!out.flush()) {
      std::cerr << "make_replays: cannot write " << path << '\n';
      return 1;
    }
    std::cout << path << '\n';
  }
  return 0;
}
