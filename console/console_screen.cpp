// The screen side of the console: cells, cursor, colours, the key-label
// line and the write, line-end, line-fit and scroll rules.
#include "console/console.hpp"

#include <algorithm>
#include <string>

namespace hb {

namespace {
constexpr int kRows = platform::kRows;
constexpr int kColumns = platform::kColumns;
constexpr int kLabelRow = 25;
constexpr int kLastScrollingRow = 24;
constexpr std::uint8_t kBlank = 32;

// The number form: a sign place, the digits of the magnitude, one blank.
std::string numberForm(Int16 n) {
  const int value = n;
  std::string form(1, value < 0 ? '-' : ' ');
  form += std::to_string(value < 0 ? -value : value);
  form += ' ';
  return form;
}
} // namespace

Console::Console(platform::Host &host, platform::Display &display,
                 platform::Audio &audio)
    : host_(host), display_(display), audio_(audio) {}

void Console::openConsole() {
  foreground_ = 7;
  background_ = 0;
  border_ = 0;
  setAttributeFromColors();
  cells_.fill(Cell{kBlank, attribute_});
  for (int column = 1; column <= kColumns; ++column)
    cells_[index(kLabelRow, column)] = Cell{0, attribute_};
  ++version_;
  cursorRow_ = 1;
  cursorColumn_ = 1;
  cursorVisible_ = false;
  keyLabelsShown_ = false;
  randomState_ = 5;
  trapHandler_ = nullptr;
  trapState_ = TrapState::off;
  trapPending_ = false;
  breakFlag_ = false;
  updateTrapDue();
  toneEnd_ = now();
  stageFrame();
}

void Console::endProgram() { endWith(ProgramEnd{}); }

// Every way out ends alike: a line end, the label line hidden, the speaker
// stopped, the trap released and the cursor shown.
void Console::endWith(ProgramEnd end) {
  lineEnd();
  hideKeyLabels();
  silenceSpeaker();
  // The handler itself stays: the end may come from inside it.
  trapState_ = TrapState::off;
  trapPending_ = false;
  updateTrapDue();
  cursorVisible_ = true;
  throw end;
}

// The screen is always 80 columns wide, so the mode never changes.
void Console::setTextMode80() {}

void Console::clearScreen() {
  for (int row = 1; row <= kRows; ++row)
    for (int column = 1; column <= kColumns; ++column)
      putCell(row, column, kBlank, attribute_);
  if (keyLabelsShown_) {
    keyLabelsShown_ = false;
    showKeyLabels();
  } else {
    for (int column = 1; column <= kColumns; ++column)
      putCell(kLabelRow, column, 0, attribute_);
  }
  cursorRow_ = 1;
  cursorColumn_ = 1;
}

// Row 25 belongs to the label line while it is shown.
bool Console::addressable(int row, int column) const {
  const int last = keyLabelsShown_ ? kLabelRow - 1 : kLabelRow;
  return row >= 1 && row <= last && column >= 1 && column <= kColumns;
}

void Console::moveCursor(int row, int column, Location where) {
  if (!addressable(row, column))
    fail("Illegal function call", "moveCursor", where);
  cursorRow_ = row;
  cursorColumn_ = column;
}

void Console::moveCursor(Row row, Location where) {
  moveCursor(row.value, cursorColumn_, where);
}

void Console::moveCursor(Column column, Location where) {
  moveCursor(cursorRow_, column.value, where);
}

void Console::setCursorVisible(bool visible) { cursorVisible_ = visible; }

void Console::setColor(int foreground, Location where) {
  setColor(foreground, background_, border_, where);
}

void Console::setColor(int foreground, int background, int border,
                       Location where) {
  if (foreground < 0 || foreground > 31 || background < 0 || background > 15 ||
      border < 0 || border > 15)
    fail("Illegal function call", "setColor", where);
  foreground_ = foreground;
  background_ = background;
  border_ = border;
  setAttributeFromColors();
}

void Console::setAttributeFromColors() {
  attribute_ =
      static_cast<std::uint8_t>((background_ & 7) * 16 + (foreground_ & 15) +
                                (foreground_ >= 16 ? 128 : 0));
}

void Console::writeText(std::string_view text) {
  fitItem(text.size());
  for (const char ch : text)
    writeChar(static_cast<std::uint8_t>(ch));
}

void Console::writeLine(std::string_view text) {
  writeText(text);
  lineEnd();
}

void Console::writeNumber(Int16 n) { writeText(numberForm(n)); }

void Console::writeBlanks(int n) {
  for (int i = 0; i < (n > 0 ? n % kColumns : 0); ++i)
    writeChar(kBlank);
}

int Console::charAt(int row, int column, Location where) {
  if (!addressable(row, column))
    fail("Illegal function call", "charAt", where);
  return cells_[index(row, column)].code;
}

void Console::hideKeyLabels() {
  if (!keyLabelsShown_)
    return;
  keyLabelsShown_ = false;
  for (int column = 1; column <= kColumns; ++column)
    putCell(kLabelRow, column, 0, attribute_);
}

// Ten labels of eight cells: the digit of the label (0 for the tenth) and
// seven blanks. No key texts are defined.
void Console::showKeyLabels() {
  if (keyLabelsShown_)
    return;
  keyLabelsShown_ = true;
  for (int label = 1; label <= 10; ++label) {
    const int first = (label - 1) * 8 + 1;
    putCell(kLabelRow, first, static_cast<std::uint8_t>('0' + label % 10),
            attribute_);
    for (int column = first + 1; column < first + 8; ++column)
      putCell(kLabelRow, column, kBlank, attribute_);
  }
}

// Cells outside the screen are never addressed by the program; such a call
// changes nothing.
void Console::setAttributeAt(int row, int column, int attribute) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns)
    return;
  putCell(row, column, cells_[index(row, column)].code,
          static_cast<std::uint8_t>(attribute & 0xFF));
}

// A row count outside 1 to 24 is never passed; such a call changes nothing.
void Console::rotateAttributesLeft(int rowCount) {
  if (rowCount < 1 || rowCount > kLastScrollingRow)
    return;
  for (int row = 1; row <= rowCount; ++row) {
    Cell *first = &cells_[index(row, 1)];
    const std::uint8_t kept = first[0].attribute;
    for (int column = 0; column < kColumns - 1; ++column)
      first[column].attribute = first[column + 1].attribute;
    first[kColumns - 1].attribute = kept;
  }
  ++version_;
}

void Console::putCell(int row, int column, std::uint8_t code,
                      std::uint8_t attr) {
  Cell &cell = cells_[index(row, column)];
  if (cell.code != code || cell.attribute != attr) {
    cell = Cell{code, attr};
    ++version_;
  }
}

// The write rule: store, advance, and at column 81 pass to the next row;
// from row 24 or 25 rows 1 to 24 scroll instead. Row 25 never scrolls.
void Console::writeChar(std::uint8_t code) {
  putCell(cursorRow_, cursorColumn_, code, attribute_);
  if (++cursorColumn_ > kColumns)
    lineEnd();
}

void Console::lineEnd() {
  cursorColumn_ = 1;
  if (cursorRow_ >= kLastScrollingRow) {
    scrollUp();
    cursorRow_ = kLastScrollingRow;
  } else {
    ++cursorRow_;
  }
}

// The line-fit rule: an item that does not fit in what is left of the row
// starts on the next one, unless the cursor is already at column 1.
void Console::fitItem(std::size_t length) {
  if (cursorColumn_ > 1 &&
      length > static_cast<std::size_t>(kColumns + 1 - cursorColumn_))
    lineEnd();
}

void Console::scrollUp() {
  std::copy(cells_.begin() + kColumns,
            cells_.begin() + kLastScrollingRow * kColumns, cells_.begin());
  ++version_;
  for (int column = 1; column <= kColumns; ++column)
    putCell(kLastScrollingRow, column, kBlank, attribute_);
  ++scrolls_;
}

} // namespace hb
