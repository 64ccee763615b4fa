// SPDX-License-Identifier: GPL-3.0-or-later
// make_sample_log: writes a deterministic sample KISS log for trying out the decoders.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "decoder/text_conversions.h"
#include "io/output_file.h"
#include "tools/sample_log.h"

namespace {

constexpr const char* kUsage =
    "usage: make_sample_log [--seed N] [--frames N] [--stamp-every N] [--shared-fends] -o FILE\n";

}  // namespace

int main(int argc, char** argv) {
  velmora4::sample::Options options;
  options.keepExpected = false;
  std::string output;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that takes a value matches only when another argument follows; otherwise it falls
    // through to the usage error.
    const bool hasValue = i + 1 < argc;
    std::uint64_t* number = nullptr;
    // The counts are copied into 64-bit temporaries, the type the number parser gives, and written
    // back below; both start from the current options each time, so writing both back leaves the
    // one not given unchanged.
    std::uint64_t frames = options.telemetryFrames;
    std::uint64_t stampEvery = options.stampEvery;
    if (arg == "--seed" && hasValue) {
      number = &options.seed;
    } else if (arg == "--frames" && hasValue) {
      number = &frames;
    } else if (arg == "--stamp-every" && hasValue) {
      number = &stampEvery;
    } else if (arg == "--shared-fends") {
      options.sharedFends = true;
    } else if (arg == "-o" && hasValue) {
      // A later -o replaces an earlier one.
      output = argv[++i];
    } else if (arg == "-h" || arg == "--help") {
      std::cout << kUsage;
      return 0;
    } else {
      std::cerr << kUsage;
      return 2;
    }
    if (number) {
      // Consumes the value; text that is not a whole number ends the program with status 2.
      const auto n = velmora4::parseWholeNumber(argv[++i]);
      if (!n) {
        std::cerr << "make_sample_log: " << arg << " needs a whole number, not '" << argv[i] << "'\n";
        return 2;
      }
      *number = *n;
      options.telemetryFrames = static_cast<std::size_t>(frames);
      options.stampEvery = static_cast<std::size_t>(stampEvery);
    }
  }
  if (output.empty()) {
    std::cerr << "make_sample_log: -o FILE is required\n";
    return 2;
  }
  const velmora4::sample::Log log = velmora4::sample::generate(options);
  // The generated bytes are written as they stand, through the output-file helper, which reports
  // failure in its result.
  const auto result = velmora4::writeOutputFile(output, [&](std::ostream& out) {
    out.write(reinterpret_cast<const char*>(log.bytes.data()), static_cast<std::streamsize>(log.bytes.size()));
  });
  if (!result.ok) {
    std::cerr << "make_sample_log: cannot write " << result.error << '\n';
    return 1;
  }
  // Reports the telemetry frame count asked for and the size of the log written.
  std::cout << output << ": " << options.telemetryFrames << " telemetry frames, " << log.bytes.size()
            << " bytes\n";
  return 0;
}
