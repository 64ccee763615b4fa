// SPDX-License-Identifier: GPL-3.0-or-later
// A program's --help text read into its parts, so that the manual page and the shell completion
// are made from the very text the program prints and cannot drift from it. The text is read in
// the style both programs write it: "Usage:" lines (further forms start with the program's
// name, deeper lines continue a form), prose paragraphs, optional headings ending in ':', and
// entries indented by a few blanks ("  -o, --output FILE  what it does") whose deeper indented
// lines continue them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora4 {

struct HelpEntry {
  std::vector<std::string> names;  // "-o", "--output"; empty for a positional argument
  std::string argument;            // "FILE", "<FILE>", "[HOST:]PORT"; empty for a switch
  std::string description;         // its lines, joined by '\n'
};

struct HelpSection {
  std::string heading;  // "Options", "Arguments"; empty when the list has none
  std::vector<HelpEntry> entries;
};

struct HelpText {
  std::vector<std::string> usage;        // each form on one line, blanks collapsed
  std::vector<std::string> description;  // paragraphs before the lists, lines joined by '\n'
  std::vector<HelpSection> sections;
  std::vector<std::string> notes;        // paragraphs after the lists
  std::string exitStatus;                // what follows "Exit status:", on one line
};

[[nodiscard]] HelpText parseHelp(std::string_view text, std::string_view program);

// Every option name the text lists, in its order.
[[nodiscard]] std::vector<std::string> optionNames(const HelpText& help);

}  // namespace velmora4
