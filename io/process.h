// SPDX-License-Identifier: GPL-3.0-or-later
// What the programs ask of their own process before they open anything.
#pragma once

#include <csignal>
#include <string>
#include <vector>

namespace velmora4 {

// The program's arguments in UTF-8 (on Windows from the wide command line: argv holds them
// in the system's code page, where most scripts do not fit).
[[nodiscard]] std::vector<std::string> programArguments(int argc, char** argv);

// The decimal separator of the user's locale, once the program has taken it with
// setlocale(LC_ALL, ""): on Windows as the user's regional settings give it (the C runtime may
// not see a separator the user chose there).
[[nodiscard]] std::string userDecimalSeparator();

// The words for the errno of a failed write to standard output, as strerror() gives them; on
// Windows a pipe whose reader has gone is "Broken pipe" as on POSIX (its C runtime says
// "Invalid argument").
[[nodiscard]] std::string standardOutputFailureText(int error);

// What the system adds to a program's name to make its file's name: "" on POSIX, ".exe" on
// Windows. Messages name a program as the user would find it on the PATH.
[[nodiscard]] const char* executableSuffix();

// Where userDecimalSeparator() takes the separator from, in words for the help.
[[nodiscard]] const char* decimalSeparatorOrigin();

// Raises the number of files the process may hold open to the most the system allows: every
// input of a run stays open from its check to its decoding.
void allowManyOpenFiles();

// Makes the process safe to start in any state: a closed standard input, output or error is
// taken by a stand-in that fails every use (so no log or output file opened later can take its
// number and receive what was meant for the terminal), and a write past the file-size limit
// fails with "File too large" instead of ending the process with a frame half written.
void settleProcess();

// From now on an interrupt (Ctrl+C, and a request to end: SIGTERM or SIGHUP, a console's
// close) sets `interrupted` instead of ending the process, for a loop that looks at it often.
void catchInterrupts(volatile std::sig_atomic_t& interrupted);

// A write to a pipe whose reader has gone fails instead of ending the process: for a server,
// whose messages are not its work.
void ignoreBrokenPipes();

}  // namespace velmora4
