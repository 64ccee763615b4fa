// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the completion function. It leans on the bash-completion package's helpers
// (_init_completion, _filedir), which are there whenever a script in its folder is loaded.
#include "tools/bash_completion.h"

#include <cctype>
#include <string_view>

namespace velmora4 {
namespace {

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// True only for a non-empty run of lower-case letters and digits, so "csv" and "v2" pass but
// "CSV", "line-protocol" or "jsonl;" do not; "or" passes too, which is why listedWords tests for
// it separately.
bool isLowerWord(std::string_view word) {
  if (word.empty()) return false;
  for (const char c : word) {
    if (std::islower(static_cast<unsigned char>(c)) == 0 && std::isdigit(static_cast<unsigned char>(c)) == 0) {
      return false;
    }
  }
  return true;
}

// The extensions an argument name shows: "OUT.png|OUT.svg" gives png and svg.
std::vector<std::string> extensions(std::string_view argument) {
  std::vector<std::string> found;
  // Every dot is tried in turn: in "OUT.png|OUT.svg" the dot at 3 yields "png" (the scan stops at
  // '|') and the dot at 11 yields "svg"; a dot followed by no letter or digit, as in "FILE.", adds
  // nothing.
  for (std::size_t dot = argument.find('.'); dot != std::string_view::npos; dot = argument.find('.', dot + 1)) {
    std::size_t end = dot + 1;
    while (end < argument.size() && std::isalnum(static_cast<unsigned char>(argument[end])) != 0) ++end;
    if (end > dot + 1) found.emplace_back(argument.substr(dot + 1, end - dot - 1));
  }
  return found;
}

// "csv (the default), influx (line protocol) or jsonl (...); ..." gives csv, influx and jsonl:
// three or more words in lower case, each perhaps followed by a remark in parentheses.
std::vector<std::string> listedWords(std::string_view description) {
  std::string plain;
  int depth = 0;
  // Parenthesised remarks are dropped with their brackets: '(' raises the depth before the
  // character is judged, and ')' lowers it only after, so neither bracket is copied; newlines
  // become blanks so the list may wrap.
  for (const char c : description) {
    if (c == '(') ++depth;
    if (depth == 0) plain += c == '\n' ? ' ' : c;
    if (c == ')' && depth > 0) --depth;
  }
  // The tokens are views into `plain`, which lives until the words have been copied out.
  std::vector<std::string_view> tokens;  // words and commas
  std::string_view rest = plain;
  while (!rest.empty()) {
    if (rest.front() == ' ') {
      rest.remove_prefix(1);
    } else if (rest.front() == ',') {
      tokens.push_back(rest.substr(0, 1));
      rest.remove_prefix(1);
    } else {
      const std::size_t end = rest.find_first_of(" ,");
      tokens.push_back(rest.substr(0, end));
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    }
  }
  std::vector<std::string> words;
  std::size_t i = 0;
  // For the example, the plain text "csv , influx  or jsonl ; ..." gives the tokens csv , influx
  // or jsonl ; ..., and the first one must already be a lower-case word.
  if (tokens.empty() || !isLowerWord(tokens[0])) return {};
  words.emplace_back(tokens[i++]);
  // Takes ", word" pairs; with "a, b, or c" the loop stops at ", or", and the check below then
  // finds ',' where it wants "or", so that form gives no list.
  while (i + 1 < tokens.size() && tokens[i] == "," && isLowerWord(tokens[i + 1]) && tokens[i + 1] != "or") {
    words.emplace_back(tokens[i + 1]);
    i += 2;
  }
  // At least two words must come before "or", so "a or b" alone is not taken as a list.
  if (words.size() < 2 || i + 1 >= tokens.size() || tokens[i] != "or" || !isLowerWord(tokens[i + 1])) return {};
  std::string_view last = tokens[i + 1];
  words.emplace_back(last);
  return words;
}

// Each single quote becomes '\'' (close, escaped quote, reopen): it's gives 'it'\''s'.
std::string shellQuoted(std::string_view s) {
  std::string out = "'";
  for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// "velmora4-decode" gives "_velmora4_decode", a name bash accepts for a function.
std::string functionName(std::string_view program) {
  std::string name = "_";
  for (const char c : program) name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
  return name;
}

std::string joined(const std::vector<std::string>& words, std::string_view between) {
  std::string out;
  for (const std::string& word : words) out += (out.empty() ? "" : std::string(between)) + word;
  return out;
}

// Dequotes what was typed so far (no eval: it may hold anything), offers the captions that
// continue its part after the last comma, and lets readline quote the result as it quotes file
// names, whichever quoting the user began with.
constexpr std::string_view kCaptionFunctions = R"(
# What was typed, its quotes and backslashes taken away (an open quote may stay open).
%PREFIX%_dequote()
{
    local s=$1 out= quote= c i
    for ((i = 0; i < ${#s}; i++)); do
        c=${s:i:1}
        if [[ $quote == "'" ]]; then
            if [[ $c == "'" ]]; then quote=; else out+=$c; fi
        elif [[ $c == '\' ]]; then
            i=$((i + 1))
            c=${s:i:1}
            if [[ $quote == '"' && $c != [\$\`\"\\] ]]; then out+='\'; fi
            out+=$c
        elif [[ $c == '"' ]]; then
            if [[ $quote == '"' ]]; then quote=; else quote='"'; fi
        elif [[ $c == "'" && -z $quote ]]; then
            quote="'"
        else
            out+=$c
        fi
    done
    printf '%s' "$out"
}

# A comma-separated list of captions: completes the caption after the last comma.
%PREFIX%_captions()
{
    local typed head= part caption
    typed=$(%PREFIX%_dequote "$cur")
    [[ $typed == *,* ]] && head=${typed%,*},
    part=${typed##*,}
    COMPREPLY=()
    for caption in "${%PREFIX%_caption_list[@]}"; do
        [[ $caption == "$part"* ]] && COMPREPLY+=("$head$caption")
    done
    compopt -o filenames -o nospace
}
)";

// Replaces non-overlapping matches from left to right; here it puts the function name in place of
// "%PREFIX%".
std::string replacedAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i, from.size()) == from) {
      out += to;
      i += from.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace

// The order of the tests decides overlaps: CAPTION wins over everything, an argument with
// extensions is a file before the plain FILE test, and the description is read only when the name
// says nothing; the tests are case-sensitive substring matches.
ArgumentCompletion argumentCompletion(const HelpEntry& entry) {
  const std::string_view argument = entry.argument;
  if (argument.empty()) return {};
  if (contains(argument, "CAPTION")) return {ArgumentKind::Captions, {}};
  if (std::vector<std::string> found = extensions(argument); !found.empty()) return {ArgumentKind::Files, found};
  if (contains(argument, "FILE")) return {ArgumentKind::Files, {}};
  if (contains(argument, "DIR")) return {ArgumentKind::Folders, {}};
  if (std::vector<std::string> words = listedWords(entry.description); !words.empty()) {
    return {ArgumentKind::Words, words};
  }
  return {};
}

std::string bashCompletion(const HelpText& help, const CompletionInfo& info) {
  const std::string name = functionName(info.program);
  std::string script = "# bash completion for " + info.program + ", made from '" + info.program +
                       " --help' when the program is built.\n";
  // The caption array and its helper functions are written only when some option takes captions.
  bool captions = false;

  std::string cases;
  // These share one case arm that just returns, so typing such a value offers neither option names
  // nor files.
  std::vector<std::string> nothing;  // options whose value is typed, not chosen
  for (const HelpSection& section : help.sections) {
    for (const HelpEntry& entry : section.entries) {
      // Positional entries and switches need no arm on $prev: nothing is completed after them.
      if (entry.names.empty() || entry.argument.empty()) continue;
      const ArgumentCompletion completion = argumentCompletion(entry);
      const std::string pattern = joined(entry.names, "|");
      std::string action;
      switch (completion.kind) {
        case ArgumentKind::Nothing: nothing.push_back(pattern); continue;
        case ArgumentKind::Files:
          // No extensions gives any file, one gives _filedir 'png', several give the extglob
          // pattern '@(png|svg)'.
          action = completion.words.empty() ? "_filedir"
                   : completion.words.size() == 1 ? "_filedir " + shellQuoted(completion.words[0])
                                                  : "_filedir " + shellQuoted("@(" + joined(completion.words, "|") + ")");
          break;
        case ArgumentKind::Folders: action = "_filedir -d"; break;
        case ArgumentKind::Words:
          // compgen -W keeps the listed words that begin with what has been typed ($cur).
          action = "COMPREPLY=($(compgen -W " + shellQuoted(joined(completion.words, " ")) + " -- \"$cur\"))";
          break;
        case ArgumentKind::Captions:
          captions = true;
          action = name + "_captions";
          break;
      }
      // Each arm runs its action and returns, so the option and file completion below is not
      // reached.
      cases += "        " + pattern + ")\n            " + action + "\n            return\n            ;;\n";
    }
  }
  if (!nothing.empty()) cases += "        " + joined(nothing, "|") + ")\n            return\n            ;;\n";

  if (captions) {
    script += "\n" + name + "_caption_list=(\n";
    for (const std::string& caption : info.captions) script += "    " + shellQuoted(caption) + "\n";
    script += ")\n";
    script += replacedAll(kCaptionFunctions, "%PREFIX%", name);
  }

  std::vector<std::string> options = optionNames(help);
  // -n =: keeps '=' and ':' from splitting the word being completed, and the function gives up if
  // _init_completion fails.
  script += "\n" + name + "()\n{\n    local cur prev words cword\n    _init_completion -n =: || return\n\n";
  if (!cases.empty()) script += "    case $prev in\n" + cases + "    esac\n\n";
  // A word beginning with a dash completes to the option names, in the help text's order.
  script += "    if [[ $cur == -* ]]; then\n        COMPREPLY=($(compgen -W " + shellQuoted(joined(options, " ")) +
            " -- \"$cur\"))\n        return\n    fi\n";
  // Anything else completes to files, limited to the input extension when one is given.
  script += info.inputExtension.empty() ? "    _filedir\n" : "    _filedir " + shellQuoted(info.inputExtension) + "\n";
  // The function is registered only if its definition succeeded.
  script += "} &&\n    complete -F " + name + " " + info.program + "\n";
  return script;
}

}  // namespace velmora4
