// SPDX-License-Identifier: GPL-3.0-or-later
// Reads a --help text into usage forms, paragraphs, option lists and the exit status.
#include "tools/help_text.h"

#include <cstddef>

namespace velmora4 {
namespace {

// Entries start at most this deep; their continuation lines lie deeper.
constexpr std::size_t kEntryIndent = 4;

// A final newline adds no empty line, "a\n\nb" gives "a", "" and "b", and empty text gives no
// lines.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Only blanks count, not tabs; an all-blank line gives its whole length.
std::size_t indentOf(std::string_view line) {
  const std::size_t first = line.find_first_not_of(' ');
  return first == std::string_view::npos ? line.size() : first;
}

std::string_view trimmed(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

bool isBlank(std::string_view line) { return trimmed(line).empty(); }

// "word word" with every run of blanks made one.
void appendWords(std::string& to, std::string_view words) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == ' ') {
      if (!to.empty() && to.back() != ' ') to += ' ';
    } else {
      to += words[i];
    }
  }
  while (!to.empty() && to.back() == ' ') to.pop_back();
}

void appendLine(std::string& to, std::string_view line) {
  if (!to.empty()) to += '\n';
  to += trimmed(line);
}

// The word must end at a blank or the end: "velmora4-decode" does not start "velmora4-decoder".
bool startsWithWord(std::string_view s, std::string_view word) {
  return s.substr(0, word.size()) == word && (s.size() == word.size() || s[word.size()] == ' ');
}

// "Options:" alone on its line, with an indented list below it.
bool isHeading(std::string_view line, std::string_view next) {
  const std::string_view t = trimmed(line);
  return indentOf(line) == 0 && t.size() > 1 && t.size() <= 40 && t.back() == ':' &&
         t.find(':') == t.size() - 1 && t.find(". ") == std::string_view::npos && !isBlank(next) &&
         indentOf(next) > 0;
}

// Two blanks part the term from its text: "  -o, --output FILE  Where" gives names -o and
// --output, argument FILE; "--seed=N" gives --seed and N; a term not starting with '-' is all
// argument, with no names.
HelpEntry readEntryTerm(std::string_view line) {
  HelpEntry entry;
  std::string_view rest = trimmed(line);
  const std::size_t gap = rest.find("  ");
  std::string_view term = rest.substr(0, gap);
  if (gap != std::string_view::npos) entry.description = std::string(trimmed(rest.substr(gap)));
  // Names first ("-o," "--output"), then the argument, which may itself hold blanks.
  while (!term.empty() && term.front() == '-') {
    std::size_t end = term.find_first_of(" ,=");
    std::string_view name = term.substr(0, end);
    entry.names.emplace_back(name);
    term.remove_prefix(name.size());
    if (!term.empty() && term.front() == ',') term.remove_prefix(1);
    if (!term.empty() && term.front() == '=') term.remove_prefix(1);
    term = trimmed(term);
  }
  entry.argument = std::string(term);
  return entry;
}

// Takes "Exit status: ..." to the end of its paragraph out of the paragraphs.
std::string takeExitStatus(std::vector<std::string>& paragraphs) {
  constexpr std::string_view kLead = "Exit status:";
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    const std::size_t at = paragraphs[i].find(kLead);
    if (at == std::string::npos) continue;
    std::string status;
    appendWords(status, trimmed(paragraphs[i].substr(at + kLead.size())));
    // appendWords leaves newlines alone, so they are turned into blanks here to make one line.
    for (char& c : status) {
      if (c == '\n') c = ' ';
    }
    std::string before = paragraphs[i].substr(0, at);
    while (!before.empty() && (before.back() == ' ' || before.back() == '\n')) before.pop_back();
    if (before.empty()) {
      paragraphs.erase(paragraphs.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      paragraphs[i] = before;
    }
    return status;
  }
  return {};
}

}  // namespace

HelpText parseHelp(std::string_view text, std::string_view program) {
  HelpText help;
  const std::vector<std::string_view> lines = splitLines(text);
  std::size_t i = 0;
  while (i < lines.size() && isBlank(lines[i])) ++i;
  if (i < lines.size() && trimmed(lines[i]).substr(0, 6) == "Usage:") {
    help.usage.emplace_back();
    appendWords(help.usage.back(), trimmed(trimmed(lines[i]).substr(6)));
    // Further lines must be indented and not blank; one starting with the program's name opens a
    // new form, any other continues the current one: "Usage: prog [OPTIONS] FILE" then "
    // prog --version" gives two forms.
    for (++i; i < lines.size() && !isBlank(lines[i]) && indentOf(lines[i]) > 0; ++i) {
      const std::string_view line = trimmed(lines[i]);
      if (startsWithWord(line, program)) help.usage.emplace_back();
      if (!help.usage.back().empty()) help.usage.back() += ' ';
      appendWords(help.usage.back(), line);
    }
  }

  // Both pointers are cleared or reassigned whenever the vector they point into may grow, so they
  // never outlive an emplace_back or push_back that could move it.
  std::string* paragraph = nullptr;  // the prose paragraph being read, if any
  HelpEntry* entry = nullptr;        // the entry being read, if any
  // Set by prose that follows a list, so the next entry opens a new unheaded section instead of
  // joining the list above.
  bool proseAfterList = false;
  for (; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    // A blank line ends both; a deep line after it is then read as prose, since no entry is open.
    if (isBlank(line)) {
      paragraph = nullptr;
      entry = nullptr;
      continue;
    }
    const std::size_t indent = indentOf(line);
    const std::string_view next = i + 1 < lines.size() ? lines[i + 1] : std::string_view{};
    if (indent == 0 && isHeading(line, next)) {
      const std::string_view t = trimmed(line);
      help.sections.push_back({std::string(t.substr(0, t.size() - 1)), {}});
      proseAfterList = false;
      paragraph = nullptr;
      entry = nullptr;
    } else if (indent == 0 || (indent > kEntryIndent && entry == nullptr)) {
      entry = nullptr;
      if (paragraph == nullptr) {
        std::vector<std::string>& to = help.sections.empty() ? help.description : help.notes;
        paragraph = &to.emplace_back();
      }
      proseAfterList = !help.sections.empty();
      appendLine(*paragraph, line);
    } else if (indent <= kEntryIndent) {
      // A list without a heading of its own, or one after prose that followed a list.
      if (help.sections.empty() || proseAfterList) help.sections.push_back({});
      proseAfterList = false;
      paragraph = nullptr;
      entry = &help.sections.back().entries.emplace_back(readEntryTerm(line));
    } else {
      appendLine(entry->description, line);
    }
  }
  // Notes are searched first, so a status after the lists wins over one in the description.
  help.exitStatus = takeExitStatus(help.notes);
  if (help.exitStatus.empty()) help.exitStatus = takeExitStatus(help.description);
  return help;
}

std::vector<std::string> optionNames(const HelpText& help) {
  std::vector<std::string> names;
  for (const HelpSection& section : help.sections) {
    for (const HelpEntry& entry : section.entries) names.insert(names.end(), entry.names.begin(), entry.names.end());
  }
  return names;
}

}  // namespace velmora4
