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

namespace {
// A terminal type's terminfo entry, set up for as long as this lives.
class TerminfoEntry {
public:
  explicit TerminfoEntry(const char *term) {
    int found = 0;
    known_ = term != nullptr && setupterm(term, 1, &found) == OK;
  }
  ~TerminfoEntry() {
    if (known_)
      del_curterm(cur_term);
  }
  TerminfoEntry(const TerminfoEntry &) = delete;
  TerminfoEntry &operator=(const TerminfoEntry &) = delete;
  bool known() const { return known_; }

private:
  bool known_ = false;
};

// Whether terminfo has the type and says it takes colours by their value.
bool takesDirectColour(const std::string &type) {
  const TerminfoEntry entry(type.c_str());
  return entry.known() && (tigetflag(const_cast<char *>("RGB")) > 0 ||
                           tigetnum(const_cast<char *>("RGB")) > 0 ||
                           tigetnum(const_cast<char *>("colors")) >= 0x1000000);
}
} // namespace

std::string terminfoStringOf(const char *term, const char *name) {
  const TerminfoEntry entry(term);
  return entry.known() ? terminfoString(name) : std::string{};
}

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
  bool addressable = false;
  {
    const TerminfoEntry entry(term);
    if (!entry.known())
      return quoted + " is not known here (no terminfo entry)";
    addressable =
        !terminfoString("cup").empty() && !terminfoString("clear").empty();
  }
  if (!addressable)
    return quoted + " cannot place the cursor; HULL BREAKER needs a screen "
                    "terminal such as xterm";
  return {};
}

} // namespace hb::platform
