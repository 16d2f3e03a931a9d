// Readable names for the cases of a parameterised test, the same in every
// build: the case's own words run together ("ESC O r" becomes "ESCOR").
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace hb::testing {

// Letters and digits of `words`, each word's first letter a capital; a name
// that would start with a digit starts with "N".
inline std::string caseName(std::string_view words) {
  std::string name;
  bool wordStart = true;
  for (const char ch : words) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) == 0) {
      wordStart = true;
      continue;
    }
    name += wordStart ? static_cast<char>(std::toupper(c)) : ch;
    wordStart = false;
  }
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])) != 0)
    name.insert(0, "N");
  return name;
}

// The generator for INSTANTIATE_TEST_SUITE_P over cases with a text member.
template <auto Member> struct NameFrom {
  template <class Info> std::string operator()(const Info &info) const {
    return caseName(info.param.*Member);
  }
};

} // namespace hb::testing
