// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the manual page: NAME, SYNOPSIS from the usage forms, DESCRIPTION from the prose,
// one section per option list, EXIT STATUS and SEE ALSO.
#include "tools/man_page.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace velmora4 {
namespace {

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Where a dash starts an option name: at the start of a word, before a letter, digit or dash.
bool startsOption(std::string_view s, std::size_t i) {
  if (s[i] != '-' || i + 1 >= s.size()) return false;
  if (i > 0 && std::string_view(" ([|'\"`,/=").find(s[i - 1]) == std::string_view::npos) return false;
  return s[i + 1] == '-' || std::isalnum(static_cast<unsigned char>(s[i + 1])) != 0;
}

// A dash standing alone as a word ("FILE|-", "'-'"): the argument that means standard output.
bool loneDash(std::string_view s, std::size_t i) {
  if (s[i] != '-') return false;
  const bool before = i == 0 || std::string_view(" ([|'\"`,/=").find(s[i - 1]) != std::string_view::npos;
  const bool after = i + 1 == s.size() || std::string_view(" )]|'\"`,;.").find(s[i + 1]) != std::string_view::npos;
  return before && after;
}

std::size_t optionEnd(std::string_view s, std::size_t i) {
  while (i < s.size() && (s[i] == '-' || isWordChar(s[i]))) ++i;
  return i;
}

// One UTF-8 sequence at `i` as \[uXXXX]; an invalid byte as a question mark.
std::string codePoint(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t lead = byte(i);
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (length == 1 || i + length > s.size()) return "?";
  std::uint32_t value = lead & (0x7Fu >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return "?";
    value = (value << 6) | (byte(i + k) & 0x3Fu);
  }
  i += length - 1;
  char name[16];
  std::snprintf(name, sizeof name, "\\[u%04X]", static_cast<unsigned>(value));
  return name;
}

std::string escapeRun(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\\') {
      out += "\\e";
    } else if (loneDash(s, i)) {
      out += "\\-";
    } else if (c == '-' && startsOption(s, i)) {
      const std::size_t end = optionEnd(s, i);
      for (; i < end; ++i) out += s[i] == '-' ? std::string("\\-") : std::string(1, s[i]);
      --i;
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      out += codePoint(s, i);
    } else {
      out += c;
    }
  }
  return out;
}

// The program's name with every dash a minus sign: it is typed as it stands.
std::string commandName(std::string_view program) {
  std::string out;
  for (const char c : program) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

// Synopsis and option terms: option names bold, the program bold, metavariables (words in
// capitals: FILE, N, HOST:PORT) italic, the brackets and bars of the grammar plain.
std::string styledTerm(std::string_view s, std::string_view program) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const bool boundary = i == 0 || !isWordChar(s[i - 1]);
    if (boundary && s.substr(i, program.size()) == program &&
        (i + program.size() == s.size() || !isWordChar(s[i + program.size()]))) {
      out += "\\fB" + commandName(program) + "\\fR";
      i += program.size();
    } else if (startsOption(s, i)) {
      const std::size_t end = optionEnd(s, i);
      out += "\\fB" + escapeRun(s.substr(i, end - i)) + "\\fR";
      i = end;
    } else if (isWordChar(s[i])) {
      std::size_t end = i;
      bool lower = false;
      bool upper = false;
      while (end < s.size() && isWordChar(s[end])) {
        lower = lower || std::islower(static_cast<unsigned char>(s[end])) != 0;
        upper = upper || std::isupper(static_cast<unsigned char>(s[end])) != 0;
        ++end;
      }
      const std::string word = escapeRun(s.substr(i, end - i));
      out += upper && !lower ? "\\fI" + word + "\\fR" : word;
      i = end;
    } else {
      std::size_t end = i + 1;
      while (end < s.size() && !isWordChar(s[end]) && !startsOption(s, end)) ++end;
      out += escapeRun(s.substr(i, end - i));
      i = end;
    }
  }
  return out;
}

// Each line of `text` as a text line of the page.
std::string textLines(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    out += roffText(text.substr(start, end - start));
    out += '\n';
    start = end + 1;
  }
  return out;
}

std::string upper(std::string_view s) {
  std::string out;
  for (const char c : s) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// "0 done, 1 an input failed, 2 wrong arguments." as its numbered items; empty when the text is
// not of that shape.
std::vector<std::pair<std::string, std::string>> statusItems(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> items;
  while (!text.empty() && text.back() == '.') text.remove_suffix(1);
  std::size_t start = 0;
  int depth = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] == '(') ++depth;
    if (i < text.size() && text[i] == ')') --depth;
    const bool split = i == text.size() || (depth == 0 && text.substr(i, 2) == ", " && i + 2 < text.size() &&
                                            std::isdigit(static_cast<unsigned char>(text[i + 2])) != 0);
    if (!split) continue;
    const std::string_view item = text.substr(start, i - start);
    const std::size_t blank = item.find(' ');
    if (blank == std::string_view::npos || blank == 0 ||
        item.substr(0, blank).find_first_not_of("0123456789") != std::string_view::npos) {
      return {};
    }
    items.emplace_back(std::string(item.substr(0, blank)), std::string(item.substr(blank + 1)));
    start = i + 2;
  }
  return items;
}

}  // namespace

std::string roffText(std::string_view text) {
  std::string out = escapeRun(text);
  if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
  return out;
}

std::string manPage(const HelpText& help, const ManPageInfo& info) {
  std::string page;
  page += ".\\\" " + info.program + "(1), made from '" + info.program + " --help' when the program is built.\n";
  page += ".TH " + commandName(upper(info.program)) + " 1 \"\" \"" + roffText(info.source) + "\" \"User Commands\"\n";
  page += ".SH NAME\n" + commandName(info.program) + " \\- " + roffText(info.summary) + "\n";

  if (!help.usage.empty()) {
    page += ".SH SYNOPSIS\n.nh\n.ad l\n";
    for (const std::string& form : help.usage) {
      // A hanging indent, so that a long form's further lines stand under its options.
      page += ".PP\n.in +4n\n.ti -4n\n" + styledTerm(form, info.program) + "\n.in\n";
    }
    page += ".ad\n";  // hyphenation stays off: names like VELMORA4_INFLUX_PASSWORD must not be split
  }

  page += ".SH DESCRIPTION\n";
  bool first = true;
  const auto paragraphs = [&](const std::vector<std::string>& list) {
    for (const std::string& paragraph : list) {
      if (!first) page += ".PP\n";
      first = false;
      page += textLines(paragraph);
    }
  };
  paragraphs(help.description);
  paragraphs(help.notes);

  for (const HelpSection& section : help.sections) {
    page += ".SH " + (section.heading.empty() ? std::string("OPTIONS") : roffText(upper(section.heading))) + "\n";
    for (const HelpEntry& entry : section.entries) {
      std::string term;
      for (const std::string& name : entry.names) term += (term.empty() ? "" : ", ") + styledTerm(name, info.program);
      if (!entry.argument.empty()) term += (term.empty() ? "" : " ") + styledTerm(entry.argument, info.program);
      page += ".TP\n" + term + "\n";
      // Its text on a line of its own, even under a tag short enough to share one with it.
      if (!entry.description.empty()) page += ".br\n" + textLines(entry.description);
    }
  }

  if (!help.exitStatus.empty()) {
    page += ".SH \"EXIT STATUS\"\n";
    const auto items = statusItems(help.exitStatus);
    if (items.empty()) page += textLines(help.exitStatus);
    for (const auto& [code, meaning] : items) page += ".TP\n.B " + code + "\n" + textLines(meaning);
  }

  if (!info.seeAlso.empty()) {
    page += ".SH \"SEE ALSO\"\n";
    for (std::size_t i = 0; i < info.seeAlso.size(); ++i) {
      page += ".BR " + commandName(info.seeAlso[i]) + " (1)" + (i + 1 < info.seeAlso.size() ? "," : "") + "\n";
    }
  }
  return page;
}

}  // namespace velmora4
