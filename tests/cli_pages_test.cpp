// SPDX-License-Identifier: GPL-3.0-or-later
// The manual page and completion generator: help texts of both programs' styles read into their
// parts, roff escapes, and what each kind of option argument completes to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/bash_completion.h"
#include "tools/help_text.h"
#include "tools/man_page.h"

namespace velmora4 {
namespace {

// The command line's style: no headings, forms continued by deeper lines, an entry whose term
// is wider than the column, exit statuses inside the closing paragraph.
constexpr const char* kDecodeStyle =
    "Usage: prog-x [-o FILE|-] [--format F]\n"
    "              FILE...\n"
    "       prog-x --kiss-tcp HOST:PORT [--log FILE]\n"
    "\n"
    "Decodes logs (.kss) as one run.\n"
    "A FILE of '-' is standard input.\n"
    "\n"
    "  -o, --output FILE  write to FILE instead\n"
    "                     '-' writes to standard output\n"
    "  --format F         csv (the default), influx (line protocol, timed\n"
    "                     by its stamp) or jsonl (one object per frame); the file ends in .csv\n"
    "  --kiss-tcp HOST:PORT  decode a TNC's stream live\n"
    "                     until interrupted\n"
    "  -q, --quiet        say less\n"
    "\n"
    "The decimal separator follows the locale. Exit status: 0 done, 1 an input\n"
    "or output failed, 2 wrong arguments, 3 a value out of range (--limits).\n";

// The window's style: description right under the usage line, headings, <FILE>.
constexpr const char* kWindowStyle =
    "Usage: prog [options] [FILE...]\n"
    "The window. The files named are opened.\n"
    "\n"
    "Options:\n"
    "  -h, --help       Displays help.\n"
    "  --limits <FILE>  Ranges of the fields, instead of\n"
    "                   limits.ini.\n"
    "  --fields \"CAPTION,CAPTION\"  The fields to chart.\n"
    "  --export-chart OUT.png|OUT.svg  Writes the chart.\n"
    "\n"
    "Arguments:\n"
    "  FILE             Log files to open.\n";

// The continuation line, indented deeper than "Usage:", is joined onto the form above it with one
// space, while the line that repeats "prog-x" starts a second form. The two description lines
// before the first blank line stay one paragraph, joined by a newline, so the vector holds a
// single string.
TEST(HelpText, ReadsTheCommandLineStyle) {
  const HelpText help = parseHelp(kDecodeStyle, "prog-x");
  EXPECT_EQ(help.usage, (std::vector<std::string>{"prog-x [-o FILE|-] [--format F] FILE...",
                                                  "prog-x --kiss-tcp HOST:PORT [--log FILE]"}));
  EXPECT_EQ(help.description, (std::vector<std::string>{"Decodes logs (.kss) as one run.\nA FILE of '-' is standard input."}));
  // With no heading line, every entry falls into one section whose heading is empty.
  ASSERT_EQ(help.sections.size(), 1u);
  EXPECT_EQ(help.sections[0].heading, "");
  const std::vector<HelpEntry>& entries = help.sections[0].entries;
  // Only lines that start with a dash open an entry. A line indented to the description column is
  // appended to the entry above with a newline, so "--format" keeps its three-line description as
  // one entry: four entries in all.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].names, (std::vector<std::string>{"-o", "--output"}));
  EXPECT_EQ(entries[0].argument, "FILE");
  EXPECT_EQ(entries[0].description, "write to FILE instead\n'-' writes to standard output");
  // The term "--kiss-tcp HOST:PORT" overruns the column, so its description begins two spaces
  // after it on the same line. The deeper line below still continues that entry, as with the
  // entries that fit.
  EXPECT_EQ(entries[2].names, (std::vector<std::string>{"--kiss-tcp"}));
  EXPECT_EQ(entries[2].argument, "HOST:PORT");
  EXPECT_EQ(entries[2].description, "decode a TNC's stream live\nuntil interrupted");
  // "-q, --quiet" takes nothing: the text after the names is description, not argument.
  EXPECT_EQ(entries[3].argument, "");
  // The closing paragraph is split at "Exit status:". What comes before it becomes a note. What
  // follows it becomes the exit status, with its line break turned into a space.
  EXPECT_EQ(help.notes, (std::vector<std::string>{"The decimal separator follows the locale."}));
  EXPECT_EQ(help.exitStatus, "0 done, 1 an input or output failed, 2 wrong arguments, 3 a value out of range (--limits).");
  // Every entry's names, in the order the help gives them, short form before long.
  EXPECT_EQ(optionNames(help), (std::vector<std::string>{"-o", "--output", "--format", "--kiss-tcp", "-q", "--quiet"}));
}

// In this style the description follows the usage line with no blank line between them. A line
// ending in ':' opens a section named without the colon.
TEST(HelpText, ReadsTheWindowStyle) {
  const HelpText help = parseHelp(kWindowStyle, "prog");
  EXPECT_EQ(help.usage, (std::vector<std::string>{"prog [options] [FILE...]"}));
  EXPECT_EQ(help.description, (std::vector<std::string>{"The window. The files named are opened."}));
  ASSERT_EQ(help.sections.size(), 2u);
  EXPECT_EQ(help.sections[0].heading, "Options");
  ASSERT_EQ(help.sections[0].entries.size(), 4u);
  // Arguments are kept as written, with angle brackets, quotes and '|' alternatives, so later
  // steps can read them.
  EXPECT_EQ(help.sections[0].entries[1].argument, "<FILE>");
  EXPECT_EQ(help.sections[0].entries[2].argument, "\"CAPTION,CAPTION\"");
  EXPECT_EQ(help.sections[0].entries[3].argument, "OUT.png|OUT.svg");
  EXPECT_EQ(help.sections[1].heading, "Arguments");
  ASSERT_EQ(help.sections[1].entries.size(), 1u);
  // An entry in the Arguments section has no option names: its term becomes the argument.
  EXPECT_TRUE(help.sections[1].entries[0].names.empty());
  EXPECT_EQ(help.sections[1].entries[0].argument, "FILE");
  // No "Exit status:" in the text gives an empty string, not a missing part.
  EXPECT_EQ(help.exitStatus, "");
}

// A '.' or '\'' at the start of a line gets "\&" so that roff does not read it as a request.
// Dashes become "\-", lone ones too, except a hyphen between two word characters. A backslash
// becomes "\e", and characters outside ASCII become \[uXXXX].
TEST(ManPage, EscapesWhatRoffWouldRead) {
  const struct {
    const char* text;
    const char* roff;
  } cases[] = {
      {".csv or .tlm", "\\&.csv or .tlm"},
      {"'-' writes", "\\&'\\-' writes"},
      {"a\\b", "a\\eb"},
      {"unless -o names --log, e.g. (--limits)", "unless \\-o names \\-\\-log, e.g. (\\-\\-limits)"},
      {"Velmora-4 time-series A-B", "Velmora-4 time-series A-B"},
      {"m/s\u00B2 \u2026", "m/s\\[u00B2] \\[u2026]"},
  };
  // The source text is streamed so that a failing case names itself.
  for (const auto& c : cases) EXPECT_EQ(roffText(c.text), c.roff) << c.text;
}

// The header carries the name upper-cased and escaped, section 1 and the given source string. NAME
// joins name and summary with "\-". Option names are bold and arguments italic, and each part of
// "HOST:PORT" is set in italic on its own. Each exit status becomes its own .TP item, and each
// see-also name a .BR line.
TEST(ManPage, HoldsEveryPartOfTheHelp) {
  const std::string page = manPage(parseHelp(kDecodeStyle, "prog-x"), {"prog-x", "decode logs", "prog 1.0", {"prog"}});
  for (const char* part : {
           ".TH PROG\\-X 1 \"\" \"prog 1.0\" \"User Commands\"\n",
           ".SH NAME\nprog\\-x \\- decode logs\n",
           "\\fBprog\\-x\\fR [\\fB\\-o\\fR \\fIFILE\\fR|\\-] [\\fB\\-\\-format\\fR \\fIF\\fR] \\fIFILE\\fR...\n",
           ".TP\n\\fB\\-o\\fR, \\fB\\-\\-output\\fR \\fIFILE\\fR\n.br\nwrite to FILE instead\n\\&'\\-' writes to standard output\n",
           ".TP\n\\fB\\-\\-kiss\\-tcp\\fR \\fIHOST\\fR:\\fIPORT\\fR\n",
           ".SH \"EXIT STATUS\"\n.TP\n.B 0\ndone\n.TP\n.B 1\nan input or output failed\n",
           ".TP\n.B 3\na value out of range (\\-\\-limits)\n",
           ".SH \"SEE ALSO\"\n.BR prog (1)\n",
       }) {
    // On failure the whole page is printed, so the missing part can be compared by eye.
    EXPECT_NE(page.find(part), std::string::npos) << part << "\nnot in\n" << page;
  }
  // The window's headings give sections of their own.
  const std::string window = manPage(parseHelp(kWindowStyle, "prog"), {"prog", "the window", "prog 1.0", {}});
  // Headings become upper-cased .SH sections. A nameless entry shows its argument in italic.
  EXPECT_NE(window.find(".SH OPTIONS\n"), std::string::npos);
  EXPECT_NE(window.find(".SH ARGUMENTS\n.TP\n\\fIFILE\\fR\n.br\nLog files to open.\n"), std::string::npos);
  // Without exit statuses, no EXIT STATUS section is written at all.
  EXPECT_EQ(window.find("EXIT STATUS"), std::string::npos);
}

// The completion kind is read from an entry's argument text and, for lists of choices, from its
// description.
TEST(BashCompletion, OffersWhatEachArgumentTakes) {
  const auto kind = [](const char* argument, const char* description) {
    return argumentCompletion({{"--x"}, argument, description});
  };
  // "FILE" completes to files. "<FILE>" offers no extension words.
  EXPECT_EQ(kind("FILE", "").kind, ArgumentKind::Files);
  EXPECT_TRUE(kind("<FILE>", "").words.empty());
  // Each alternative after a dot gives an extension, so "OUT.png|OUT.svg" offers png and svg.
  EXPECT_EQ(kind("OUT.png|OUT.svg", "").words, (std::vector<std::string>{"png", "svg"}));
  EXPECT_EQ(kind("OUT.pdf", "").words, (std::vector<std::string>{"pdf"}));
  EXPECT_EQ(kind("\"CAPTION,CAPTION\"", "").kind, ArgumentKind::Captions);
  EXPECT_EQ(kind("DIR", "").kind, ArgumentKind::Folders);
  // The description opens with words separated by commas and a final "or". Parenthetical remarks,
  // even one that breaks over a line, are skipped, which leaves three choices.
  const ArgumentCompletion formats =
      kind("F", "csv (the default), influx (line protocol, one line\nper frame) or jsonl (one object); ends in .csv, .lp or .jsonl");
  EXPECT_EQ(formats.kind, ArgumentKind::Words);
  EXPECT_EQ(formats.words, (std::vector<std::string>{"csv", "influx", "jsonl"}));
  // Prose that merely starts with two words joined by "or" is no list of choices.
  EXPECT_EQ(kind("N", "files or folders to read").kind, ArgumentKind::Nothing);
  // Prose without such a list gives nothing to complete, whatever the argument looks like.
  EXPECT_EQ(kind("[HOST:]PORT", "serve frames, as a TNC does, on PORT").kind, ArgumentKind::Nothing);
}

}  // namespace
}  // namespace velmora4
