/*
 * Asks terminfo whether a terminal type has an entry and can clear the screen and place the
 * cursor, giving the player a reason if not.
 */
#include "console/platform/terminal/terminfo_check.hpp"

// term.h defines a macro for every capability name: kept to this file.
#include <curses.h>
#include <term.h>

namespace hb::platform {

std::string terminfoString(const char *name) {
  const char *value = tigetstr(const_cast<char *>(name));
  // A null pointer means the capability is absent, -1 that the name is no string capability.
  if (value == nullptr || value == reinterpret_cast<const char *>(-1))
    return {};
  return value;
}

std::string terminfoProblem(const char *term) {
  const std::string quoted = std::string("the terminal type \"") + term + "\"";
  int found = 0;
  // With somewhere to store the error, setupterm returns instead of ending the program.
  if (setupterm(term, 1, &found) != OK)
    return quoted + " is not known here (no terminfo entry)";
  const bool addressable =
      !terminfoString("cup").empty() && !terminfoString("clear").empty();
  del_curterm(cur_term);
  if (!addressable)
    return quoted + " cannot place the cursor; HULL BREAKER needs a screen "
                    "terminal such as xterm";
  return {};
}

} // namespace hb::platform
