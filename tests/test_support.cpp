// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/test_support.h"

#include <algorithm>
#include <array>
#include <bit>

#include "decoder/field_catalogue.h"


#include <atomic>
#include <chrono>
#include <limits>
#include <thread>
#include <fstream>
#include <random>
#include <sstream>

#include "tools/sample_log.h"

namespace velmora4::test {

// Test helpers that build logs and decode them in memory. They edit a single reading inside a
// stored record, append blank records, and run a program with its output captured. setReading
// copies a record's frame, patches the field's bytes as its catalogue entry describes, and writes
// the copy back. TempDir makes a randomly named directory that other users can read, and on
// destruction restores owner rights before removing it. decodeAll decodes with an unbounded
// capacity so the whole buffer comes back as records with its counts.
void setReading(RecordColumns& table, int n, int field, double reading) {
  std::array<std::uint8_t, kTelemetryFrameLength> frame{};
  // Only the first kTelemetryFrameLength bytes are copied, so frame n must hold at least that
  // many.
  std::copy_n(table.frame(n).begin(), frame.size(), frame.begin());
  const FieldDescriptor& d = FieldCatalogue[static_cast<std::size_t>(field)];
  // Catalogue positions count from 1, hence the minus one.
  std::uint8_t* at = frame.data() + d.position - 1;
  switch (d.reading) {
    // Low byte first: 4660 (0x1234) is stored as 0x34, 0x12.
    case FieldReading::UInt16: {
      const auto word = static_cast<std::uint16_t>(reading);
      at[0] = static_cast<std::uint8_t>(word & 0xFF);
      at[1] = static_cast<std::uint8_t>(word >> 8);
      break;
    }
    case FieldReading::Single: {
      // The reading is narrowed to float, and its four bytes are written lowest first.
      const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(reading));
      for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(bits >> (8 * i));
      break;
    }
    // Only the mask's bits are set or cleared; the byte's other bits are kept.
    case FieldReading::Bit:
      *at = static_cast<std::uint8_t>(reading != 0 ? (*at | d.mask) : (*at & ~d.mask));
      break;
  }
  table.replaceFrame(n, frame);
}

// The record is an all-zero frame; the result is whatever append reports, so a full table returns
// false.
bool appendBlankRecord(RecordColumns& table, std::string_view stamp) {
  const std::array<std::uint8_t, kTelemetryFrameLength> frame{};
  return table.append(frame, stamp);
}

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

// If the directory cannot be made under base, it is made under the system temp directory instead;
// that second attempt throws on failure.
TempDir::TempDir(const std::filesystem::path& base) {
  std::random_device random;
  const auto name = "velmora4-test-" + std::to_string(random()) + std::to_string(random());
  std::error_code ec;
  path_ = base / name;
  if (!std::filesystem::create_directories(path_, ec)) {
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(path_);
  }
  // Readable by others whatever the umask: some tests run the decoder as an unprivileged user.
  using std::filesystem::perms;
  std::filesystem::permissions(path_, perms::owner_all | perms::group_read | perms::group_exec |
                                          perms::others_read | perms::others_exec);
}

TempDir::~TempDir() {
  // Every call takes an error_code, so the destructor never throws, and a failed walk still
  // reaches remove_all.
  std::error_code ec;
  // Tests may take rights away; give them back so everything can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

// Binary mode writes the bytes unchanged, with no newline translation.
void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(utf8Path(path), std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeFile(const std::string& path, std::string_view text) {
  std::ofstream out(utf8Path(path), std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string readFile(const std::string& path) {
  std::ifstream in(utf8Path(path), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// VmSize is given in kB, so it is scaled to bytes; without the file or the line the result is 0.
std::uint64_t addressSpaceInUse() {
  std::istringstream status(readFile("/proc/self/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmSize:")) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

// Both streams go to files in dir and are read only after the process has exited; the files are
// then removed, with errors ignored.
ProgramRun runToEnd(const std::vector<std::string>& argv, const TempDir& dir, bool unprivileged) {
  const std::string outPath = dir.file(".stdout");
  const std::string errPath = dir.file(".stderr");
  ProgramRun run;
  run.status = waitForExit(startProcess(argv, outPath, errPath, unprivileged));
  run.out = readFile(outPath);
  run.err = readFile(errPath);
  std::error_code ignored;
  std::filesystem::remove(utf8Path(outPath), ignored);
  std::filesystem::remove(utf8Path(errPath), ignored);
  return run;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes kissFrame(const Bytes& frame) {
  Bytes out;
  sample::appendFrame(out, frame);
  return out;
}

// Byte 0 is 0x00, bytes 1 to 7 are 'A' to 'G', and byte 8 is 9 when present; the rest is fill, so
// a length of 3 gives 00 'A' 'B'.
Bytes telemetryFrameOfLength(std::size_t ownBytes, std::uint8_t fill) {
  Bytes f(ownBytes, fill);
  f[0] = 0x00;
  for (std::size_t i = 1; i < 8 && i < ownBytes; ++i) f[i] = static_cast<std::uint8_t>('A' + i - 1);
  if (ownBytes >= 9) f[8] = 9;
  return f;
}

// Records are numbered from 1, so this collects records 1 to count.
std::vector<TelemetryRecord> recordsOf(const DecodingState& state, int count) {
  std::vector<TelemetryRecord> records;
  for (int n = 1; n <= count; ++n) records.push_back(state.record(n));
  return records;
}

DecodedBytes decodeAll(const Bytes& bytes) {
  DecodingState state;
  state.recordCapacity = std::numeric_limits<std::int32_t>::max();
  const FileOutcome outcome = decodeLogBytes(state, bytes);
  return {recordsOf(state, state.recordCount), outcome.counts};
}

// The passes start 5 400 000 ms apart, ninety minutes each.
std::vector<sample::PassPlan> threePasses() {
  return {
      // Damage at a pass's edges stays in that pass; losses there are not seen.
      {.startMs = 0, .sent = 40, .lost = {5, 6, 7, 20}, .damaged = {12, 30, 39}},
      {.startMs = 5'400'000, .sent = 25, .lost = {0, 24}, .damaged = {1}},
      {.startMs = 10'800'000, .sent = 12, .lost = {}, .damaged = {11}},
  };
}

}  // namespace velmora4::test
