// The submarines. Submarine 1 stays in its column; 2 to 4 move one column
// right each step and wrap past subMaxCol to column 1.
#include "game/submarines.hpp"

namespace hb {

// Called only where no press may be served (see Console::serviceTrap), so
// no delivery point here.
// The column is drawn before the row.
void placeSubmarines(GameContext &p) {
  Console &c = p.console;
  GameState &g = p.state;
  for (int k = 1; k <= 4; ++k) {
    g.subCol[k] = c.roundToInt(g.subMaxCol * c.randomFraction() + 1);
    g.subRow[k] = c.roundToInt(
        (g.bottomRow - g.subTopRow) * c.randomFraction() + g.subTopRow);
  }
}

void stepSubmarines(GameContext &p) {
  Console &c = p.console;
  GameState &g = p.state;
  for (int k = 1; k <= 4; ++k) {
    c.serviceTrap();
    Int16 row = g.subRow[k];
    Int16 col = g.subCol[k];
    c.serviceTrap();
    c.moveCursor(row, col);
    c.writeText(p.sprites.subBlank);
    c.serviceTrap();
    if (k > 1) {
      col = wrap16(col + 1);
      g.subCol[k] = col;
      if (col > g.subMaxCol) {
        col = 1;
        g.subCol[k] = 1;
      }
    }
    c.serviceTrap();
    if (g.driftRows != 0)
      row = applyDrift(p, k, row);
    c.serviceTrap();
    c.moveCursor(row, col);
    c.writeText(p.sprites.subGlyph);
  }
}

// A drift row is used up even where row subTopRow or bottomRow stops the
// move.
Int16 applyDrift(GameContext &p, int k, Int16 row) {
  Console &c = p.console;
  GameState &g = p.state;
  c.serviceTrap();
  if (k != g.driftSub)
    return row;
  c.serviceTrap();
  const int s = g.driftRows < 0 ? -1 : 1;
  const Int16 t = wrap16(row + s);
  c.serviceTrap();
  g.driftRows = wrap16(g.driftRows - s);
  c.serviceTrap();
  if (g.subTopRow <= t && t <= g.bottomRow) {
    g.subRow[k] = t;
    return t;
  }
  return row;
}

} // namespace hb
