// make_sample_log: writes a deterministic sample KISS log for trying out the decoders.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "output_file.h"
#include "sample_log.h"

int main(int argc, char** argv) {
  velmora4::sample::Options options;
  options.keepExpected = false;
  std::string output;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--seed" && hasValue) {
      options.seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--frames" && hasValue) {
      options.telemetryFrames = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--stamp-every" && hasValue) {
      options.stampEvery = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--shared-fends") {
      options.sharedFends = true;
    } else if (arg == "-o" && hasValue) {
      output = argv[++i];
    } else {
      std::cerr << "usage: make_sample_log [--seed N] [--frames N] [--stamp-every N] "
                   "[--shared-fends] -o FILE\n";
      return 2;
    }
  }
  if (output.empty()) {
    std::cerr << "make_sample_log: -o FILE is required\n";
    return 2;
  }
  const velmora4::sample::Log log = velmora4::sample::generate(options);
  const auto result = velmora4::writeOutputFile(output, [&](std::ostream& out) {
    out.write(reinterpret_cast<const char*>(log.bytes.data()), static_cast<std::streamsize>(log.bytes.size()));
  });
  if (!result.ok) {
    std::cerr << "make_sample_log: cannot write " << result.error << '\n';
    return 1;
  }
  std::cout << output << ": " << options.telemetryFrames << " telemetry frames, " << log.bytes.size()
            << " bytes\n";
  return 0;
}
