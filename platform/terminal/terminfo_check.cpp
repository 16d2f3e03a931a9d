#include "platform/terminal/terminfo_check.hpp"

// term.h defines a macro for every capability name: kept to this file.
#include <curses.h>
#include <term.h>

namespace hb::platform {

std::string terminfoString(const char *name) {
  const char *value = tigetstr(const_cast<char *>(name));
  if (value == nullptr || value == reinterpret_cast<const char *>(-1))
    return {};
  return value;
}

std::string terminfoStringOf(const char *term, const char *name) {
  int found = 0;
  if (term == nullptr || setupterm(term, 1, &found) != OK)
    return {};
  const std::string value = terminfoString(name);
  del_curterm(cur_term);
  return value;
}

namespace {
// Whether terminfo has the type and says it takes colours by their value.
bool takesDirectColour(const std::string &type) {
  int found = 0;
  if (setupterm(type.c_str(), 1, &found) != OK)
    return false;
  const bool direct = tigetflag(const_cast<char *>("RGB")) > 0 ||
                      tigetnum(const_cast<char *>("RGB")) > 0 ||
                      tigetnum(const_cast<char *>("colors")) >= 0x1000000;
  del_curterm(cur_term);
  return direct;
}
} // namespace

std::string directColourType(const char *term, const char *colorterm) {
  if (term == nullptr || term[0] == '\0')
    return {};
  const std::string type = term;
  if (takesDirectColour(type))
    return type;
  const std::string said = colorterm != nullptr ? colorterm : "";
  if (said != "truecolor" && said != "24bit")
    return {};
  std::string base = type;
  for (const std::string suffix : {"-256color", "-88color", "-color"})
    if (base.size() > suffix.size() && base.ends_with(suffix)) {
      base.resize(base.size() - suffix.size());
      break;
    }
  const std::string variant = base + "-direct";
  return takesDirectColour(variant) ? variant : std::string{};
}

std::string terminfoProblem(const char *term) {
  const std::string quoted = std::string("the terminal type \"") + term + "\"";
  int found = 0;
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
