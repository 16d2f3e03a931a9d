/*
 * Looks up terminfo capabilities and decides from them whether a terminal type can be drawn on and
 * which type gives direct colour. String lookups share one path: fetch the raw capability, put in
 * any parameters, strip the padding. Questions about a named type set up its entry for the length
 * of a scope; the plain lookups read whichever terminal is set up at that moment.
 */
#include "platform/terminal/terminfo_check.hpp"

// term.h defines a macro for every capability name: kept to this file.
#include <curses.h>
#include <term.h>

namespace hb::platform {

namespace {
// tigetstr answers -1 for a name that is not a string capability and null for one the terminal
// lacks; both become null here.
const char *rawString(const char *name) {
  const char *value = tigetstr(const_cast<char *>(name));
  if (value == nullptr || value == reinterpret_cast<const char *>(-1))
    return nullptr;
  return value;
}

// Without its padding ("$<5>", a delay for the terminals of old), which
// only tputs knows to leave out: written straight to a terminal it would
// show as text.
std::string withoutPadding(const char *value) {
  std::string text = value != nullptr ? value : "";
  for (std::size_t at = text.find("$<"); at != std::string::npos;
       at = text.find("$<", at)) {
    // Only a closed run of digits, dots, stars and slashes counts: in "$<5>" the first other
    // character is the '>' at 3, which equals end, so four characters go. "$<ab>" stays, and the
    // search moves past it.
    const std::size_t end = text.find('>', at);
    if (end == std::string::npos ||
        text.find_first_not_of("0123456789.*/", at + 2) != end) {
      at += 2;
      continue;
    }
    text.erase(at, end + 1 - at);
  }
  return text;
}
} // namespace

std::string terminfoString(const char *name) {
  return withoutPadding(rawString(name));
}

std::string terminfoString(const char *name, int first) {
  const char *format = rawString(name);
  // Padding is stripped after tiparm, so that an amount worked out from a parameter is plain
  // digits by then.
  return format != nullptr ? withoutPadding(tiparm(format, first))
                           : std::string{};
}

std::string terminfoString(const char *name, int first, int second) {
  const char *format = rawString(name);
  return format != nullptr ? withoutPadding(tiparm(format, first, second))
                           : std::string{};
}

bool terminfoFlag(const char *name) {
  return tigetflag(const_cast<char *>(name)) > 0;
}

namespace {
// A terminal type's terminfo entry, set up for as long as this lives.
class TerminfoEntry {
public:
  explicit TerminfoEntry(const char *term) {
    int found = 0;
    // A null name would make setupterm fall back on TERM. Given &found, it returns an error rather
    // than ending the process.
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
  // 0x1000000 is 16,777,216, one colour for each 24-bit value. A missing number comes back
  // negative and fails both comparisons.
  return entry.known() && (tigetflag(const_cast<char *>("RGB")) > 0 ||
                           tigetnum(const_cast<char *>("RGB")) > 0 ||
                           tigetnum(const_cast<char *>("colors")) >= 0x1000000);
}
} // namespace

std::string terminfoStringOf(const char *term, const char *name) {
  const TerminfoEntry entry(term);
  // The string is a copy, so it outlives the entry it was read from.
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
  // At most one suffix comes off, and never the whole name; a type without one, such as "foot", is
  // tried as "foot-direct".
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
