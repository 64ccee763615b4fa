// SPDX-License-Identifier: GPL-3.0-or-later
// A bash completion script for a program, made from its parsed --help text: its option names,
// and for each option's argument what can be offered (files, perhaps of given extensions,
// folders, the words its description lists, or field captions).
#pragma once

#include <string>
#include <vector>

#include "tools/help_text.h"

namespace velmora4 {

enum class ArgumentKind { Nothing, Files, Folders, Words, Captions };

struct ArgumentCompletion {
  ArgumentKind kind = ArgumentKind::Nothing;
  std::vector<std::string> words;  // Files: extensions ("png"), none for any file; Words: the words
};

// What an entry's argument completes to, read from the argument's name ("FILE", "OUT.png|OUT.svg",
// "DIR", "CAPTION,CAPTION") or from a description that begins with a list of words
// ("csv (the default), influx (...) or jsonl ...").
[[nodiscard]] ArgumentCompletion argumentCompletion(const HelpEntry& entry);

struct CompletionInfo {
  std::string program;                // "velmora4-decode"
  std::string inputExtension;         // what the program's plain arguments are: "kss"
  std::vector<std::string> captions;  // what a CAPTION argument offers
};

[[nodiscard]] std::string bashCompletion(const HelpText& help, const CompletionInfo& info);

}  // namespace velmora4
