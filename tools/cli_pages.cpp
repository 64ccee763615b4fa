// SPDX-License-Identifier: GPL-3.0-or-later
// cli_pages: turns a program's --help text (standard input) into its manual page or its bash
// completion script (standard output), so that both follow the help text the program prints.
//   cli_pages man PROGRAM SUMMARY SOURCE [SEE_ALSO...]
//   cli_pages completion PROGRAM INPUT_EXTENSION
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/field_catalogue.h"
#include "tools/bash_completion.h"
#include "tools/help_text.h"
#include "decoder/field_names.h"
#include "tools/man_page.h"

namespace {

std::vector<std::string> captions() {
  std::vector<std::string> list;
  for (const velmora4::FieldDescriptor& field : velmora4::FieldCatalogue) {
    list.emplace_back(velmora4::trimmedCaption(field.caption));
  }
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const bool man = args.size() >= 4 && args[0] == "man";
  const bool completion = args.size() == 3 && args[0] == "completion";
  if (!man && !completion) {
    std::fputs("Usage: cli_pages man PROGRAM SUMMARY SOURCE [SEE_ALSO...] < HELP\n"
               "       cli_pages completion PROGRAM INPUT_EXTENSION < HELP\n", stderr);
    return 2;
  }
  const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  const velmora4::HelpText help = velmora4::parseHelp(text, args[1]);
  if (help.usage.empty() || help.sections.empty()) {
    std::fprintf(stderr, "cli_pages: the help text of %s has no usage line or no option list\n", args[1].c_str());
    return 1;
  }
  if (man) {
    velmora4::ManPageInfo info{args[1], args[2], args[3], {args.begin() + 4, args.end()}};
    std::cout << velmora4::manPage(help, info);
  } else {
    std::cout << velmora4::bashCompletion(help, {args[1], args[2], captions()});
  }
  std::cout.flush();
  return std::cout ? 0 : 1;
}
