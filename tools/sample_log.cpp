// SPDX-License-Identifier: GPL-3.0-or-later
// Values follow a slow orbit: batteries between 7 and 8.4 V, solar currents that rise and fall
// with the sun, a unit quaternion turning slowly, a field of a few hundred mG.
#include "tools/sample_log.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "decoder/field_catalogue.h"
#include "decoder/kiss_decoder.h"
#include "decoder/stamp_time.h"
#include "decoder/frame_fields.h"

namespace velmora4::sample {
namespace {

// Deterministic 64-bit generator, so one seed gives the same log and the same expected records
// each run. Every value below is drawn from it in a fixed order, so adding or removing a call to
// next() shifts all later values for that seed.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {  // splitmix64: the same sequence on every platform
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double uniform(double lo, double hi) {
    // The top 53 bits of next() divided by 2^53 give a fraction in [0, 1), so the result lies in
    // [lo, hi); uniform(0, 50) adds at most just under 50.
    return lo + (hi - lo) * static_cast<double>(next() >> 11) / 9007199254740992.0;
  }

 private:
  std::uint64_t state_;
};

std::string stampText(std::uint64_t millisecondsOfPass) {
  // A long log runs on through the calendar, so every stamp names a real date and time.
  return stampTextOf(kPassEpochMs + static_cast<std::int64_t>(millisecondsOfPass));
}

// Stores w low byte first at the 1-based position: position 20 with 0x1234 gives f[19] = 0x34 and
// f[20] = 0x12.
void putWord(std::vector<std::uint8_t>& f, int position, std::uint16_t w) {
  f[static_cast<std::size_t>(position - 1)] = static_cast<std::uint8_t>(w & 0xFF);
  f[static_cast<std::size_t>(position)] = static_cast<std::uint8_t>(w >> 8);
}

// Copies the float's bit pattern and writes its four bytes low byte first from the 1-based
// position, the same order putWord uses.
void putSingle(std::vector<std::uint8_t>& f, int position, float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 4; ++i) f[static_cast<std::size_t>(position - 1 + i)] = static_cast<std::uint8_t>(bits >> (8 * i));
}

}  // namespace

// KISS escaping: a FEND byte becomes FESC TFEND and a FESC byte becomes FESC TFESC, so neither
// marker appears inside a frame; other bytes pass unchanged, and empty input appends nothing.
void appendEscaped(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t b : bytes) {
    if (b == kFend) {
      out.push_back(kFesc);
      out.push_back(kTfend);
    } else if (b == kFesc) {
      out.push_back(kFesc);
      out.push_back(kTfesc);
    } else {
      out.push_back(b);
    }
  }
}

// Empty bytes still give two FENDs, an empty frame.
void appendFrame(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  out.push_back(kFend);
  appendEscaped(out, bytes);
  out.push_back(kFend);
}

// The frame starts zeroed, which the Bit case needs: it only sets mask bits, so several flags can
// share one byte and a flag read as 0 stays clear.
std::vector<std::uint8_t> telemetryFrame(const RawTelemetry& raw, std::size_t trailer) {
  std::vector<std::uint8_t> f(static_cast<std::size_t>(kTelemetryFrameLength) + trailer, 0);
  f[0] = raw.typeByte;
  // The source is padded with spaces to kSourceLength characters, or cut to that length if longer.
  for (int i = 0; i < kSourceLength; ++i) {
    f[static_cast<std::size_t>(1 + i)] =
        i < static_cast<int>(raw.source.size()) ? static_cast<std::uint8_t>(raw.source[static_cast<std::size_t>(i)]) : ' ';
  }
  // kTelemetryMarkerPosition is 1-based like the catalogue's positions, hence the - 1.
  f[kTelemetryMarkerPosition - 1] = kStampMarker;
  f[9] = 0x01;  // positions 10 and 11 are not decoded
  f[10] = 0x00;
  for (const FieldDescriptor& d : FieldCatalogue) {
    const double reading = raw.readings[fieldIndex(d.field)];
    switch (d.reading) {
      // The reading is cast to 16 bits; generate() passes values its word() has already cut to
      // whole 16-bit numbers.
      case FieldReading::UInt16: putWord(f, d.position, static_cast<std::uint16_t>(reading)); break;
      case FieldReading::Single: putSingle(f, d.position, static_cast<float>(reading)); break;
      case FieldReading::Bit:
        if (reading != 0) f[static_cast<std::size_t>(d.position - 1)] |= d.mask;
        break;
    }
  }
  // Bytes past the frame's own length follow a fixed pattern: 0xA5 at trailer index 0, 0xA4 at 1,
  // and so on.
  for (std::size_t i = 0; i < trailer; ++i) f[static_cast<std::size_t>(kTelemetryFrameLength) + i] = static_cast<std::uint8_t>(0xA5 ^ i);
  return f;
}

// No terminator or length byte: the frame ends where appendFrame's closing FEND puts it.
std::vector<std::uint8_t> stampFrame(std::string_view text) {
  std::vector<std::uint8_t> f;
  f.reserve(text.size() + 1);
  f.push_back(kStampMarker);
  for (const char c : text) f.push_back(static_cast<std::uint8_t>(c));
  return f;
}

// Built from the same readings as telemetryFrame(raw), each scaled by its catalogue row through
// scaledValue, so a test can compare it with what the decoder makes of that frame.
TelemetryRecord expectedRecord(const RawTelemetry& raw, std::string_view stamp) {
  TelemetryRecord r;
  r.stamp = std::string(stamp);
  // Cut to kSourceLength like the frame's source bytes.
  r.source = raw.source.substr(0, kSourceLength);
  for (const FieldDescriptor& d : FieldCatalogue) {
    const std::size_t i = fieldIndex(d.field);
    r.values[i] = scaledValue(d, raw.readings[i]);
  }
  return r;
}

Log generate(const Options& options) {
  Log log;
  Random random(options.seed);
  // A capacity guess of 140 bytes per telemetry frame, stamps and escapes included; the vector
  // still grows past it when needed.
  log.bytes.reserve(options.telemetryFrames * 140);
  if (options.keepExpected) log.expected.reserve(options.telemetryFrames);

  // Without shared FENDs each frame brings its own pair, so neighbours are split by two FENDs.
  // With them, the previous closing FEND is dropped and appendFrame's opening FEND takes its
  // place, leaving one between frames.
  const auto emit = [&](const std::vector<std::uint8_t>& frame) {
    if (options.sharedFends && !log.bytes.empty()) {
      log.bytes.pop_back();  // the closing FEND of the last frame opens this one
    }
    appendFrame(log.bytes, frame);
  };

  // The four status bytes, named by the first field each carries, change a bit now and then.
  constexpr std::array<Field, 4> statusFields{Field::ReactionWheelStatusX, Field::CrossLink,
                                              Field::CameraStatus, Field::SunSensorStatus};
  // Starting values of the four status bytes, in statusFields' order; the loop toggles their bits
  // as it goes.
  std::array<std::uint8_t, 4> status{0x3F, 0x0B, 0x01, 0x07};
  // Maps a Bit field's byte position to the status byte whose first field sits there; a position
  // matching none of the four gives 0, so that byte's flags read 0.
  const auto statusByte = [&](std::int16_t position) -> std::uint8_t {
    for (std::size_t k = 0; k < statusFields.size(); ++k) {
      if (descriptor(statusFields[k]).position == position) return status[k];
    }
    return 0;
  };

  double q[4] = {1, 0, 0, 0};
  std::string stamp;
  // The first frame falls 0 to 600000 ms after the epoch, within the first ten minutes.
  std::uint64_t ms = static_cast<std::uint64_t>(random.uniform(0, 600000));
  for (std::size_t n = 0; n < options.telemetryFrames; ++n) {
    // Each frame comes 10000 ms after the last, plus 0 to 50 ms of jitter.
    ms += 10000 + static_cast<std::uint64_t>(random.uniform(0, 50));
    // With stampEvery 4, frames 0, 4, 8 and so on get a stamp frame first; frames in between keep
    // the last stamp for their expected records.
    if (options.stampEvery != 0 && n % options.stampEvery == 0) {
      // The stored stamp keeps a leading tab for the expected record, while the stamp frame
      // carries only the text after it.
      stamp = "\t" + stampText(ms);
      emit(stampFrame(std::string_view(stamp).substr(1)));
    }
    // Seconds times 2π over 5400 gives one full turn per 5400 s; at ms = 1350000 the phase is π/2
    // and sin is 1.
    const double phase = static_cast<double>(ms) / 1000.0 * 2 * 3.14159265358979 / 5400.0;  // 90-min orbit
    RawTelemetry raw;
    // word() and single() round a value the way the frame stores it, to a 16-bit integer or a
    // float, so raw's readings and the record built from them match the bytes written.
    const auto word = [](double v) { return static_cast<double>(static_cast<std::uint16_t>(v)); };
    const auto single = [](double v) { return static_cast<double>(static_cast<float>(v)); };
    // At sin = 1 this gives 838 to 842, and at sin = −1 it gives 698 to 702.
    raw.reading(Field::Batt1Voltage) = word(770 + 70 * std::sin(phase) + random.uniform(-2, 2));  // 1/100 V
    raw.reading(Field::Batt2Voltage) = word(765 + 70 * std::sin(phase + 0.2) + random.uniform(-2, 2));
    // A status word from 0 to 3.
    raw.reading(Field::Batt1Status) = word(static_cast<double>(random.next() % 4));
    raw.reading(Field::Batt2Status) = word(static_cast<double>(random.next() % 4));
    // Six panels, each 1.05 rad further round; max() gives 0 on the dark side, and up to 5 of
    // noise is added.
    for (int p = 0; p < 6; ++p) {
      const double sun = std::max(0.0, std::sin(phase + p * 1.05));
      raw.reading(fieldAfter(Field::SolarPanel1Current, p)) = word(420 * sun + random.uniform(0, 5));
    }
    for (int a = 0; a < 3; ++a) raw.reading(fieldAfter(Field::AccelerationX, a)) = single(random.uniform(-0.05, 0.05));
    // A small random step for each component, then dividing by the norm keeps the quaternion at
    // unit length.
    for (double& c : q) c += random.uniform(-0.02, 0.02);
    const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (int c = 0; c < 4; ++c) {
      q[c] /= norm;
      raw.reading(fieldAfter(Field::Quaternion1, c)) = single(q[c]);
    }
    for (int a = 0; a < 3; ++a) {
      // A peak of 0.35 G, with the three axes a radian apart in phase.
      raw.reading(fieldAfter(Field::MagneticFieldX, a)) = single(0.35 * std::sin(phase * 2 + a) + random.uniform(-0.01, 0.01));  // G
      raw.reading(fieldAfter(Field::AngularVelocityX, a)) = single(random.uniform(-0.05, 0.05));  // rad/s
      raw.reading(fieldAfter(Field::TorqueCoilCurrentX, a)) = single(random.uniform(-0.06, 0.06));  // A
      raw.reading(fieldAfter(Field::TorqueCoilTemperatureX, a)) = single(22 + 6 * std::sin(phase + a) + random.uniform(-0.5, 0.5));
    }
    // On average one frame in 16 toggles one of the low six bits of a random status byte. This
    // makes three next() calls, so changing it changes every later value.
    if (random.next() % 16 == 0) status[random.next() % 4] ^= static_cast<std::uint8_t>(1u << (random.next() % 6));
    // Bit readings are set after the toggle, so this frame's flags and its record show the new
    // status.
    for (const FieldDescriptor& d : FieldCatalogue) {
      if (d.reading == FieldReading::Bit) raw.reading(d.field) = (statusByte(d.position) & d.mask) != 0 ? 1 : 0;
    }
    emit(telemetryFrame(raw));
    // With stampEvery 0, every record's stamp is empty.
    if (options.keepExpected) log.expected.push_back(expectedRecord(raw, options.stampEvery ? stamp : ""));
  }
  return log;
}

// Records are numbered from 1 straight through the passes: truths of 28 and 30 frames give records
// 1 to 28 and 29 to 58, for passes 1 and 2.
std::vector<PassFigures> passFigures(const std::vector<PassTruth>& truth) {
  std::vector<PassFigures> passes;
  int first = 1;
  for (const PassTruth& t : truth) {
    PassFigures& p = passes.emplace_back();
    p.number = static_cast<int>(passes.size());
    p.firstRecord = first;
    p.lastRecord = first + static_cast<int>(t.frames) - 1;
    first = p.lastRecord + 1;
    p.startMs = t.startMs;
    p.endMs = t.endMs;
    p.frames = t.frames;
    p.damaged = t.damaged;
    p.medianSpacing = t.medianSpacing;
    p.longestSilence = t.longestSilence;
    p.missed = t.missed;
  }
  return passes;
}

PassesLog generatePasses(const std::vector<PassPlan>& plans, std::int64_t spacingMs) {
  PassesLog log;
  // serial counts every frame sent, across all passes and lost ones included, since the loop's
  // increment also runs on continue. It is a 16-bit count.
  std::uint16_t serial = 0;
  for (const PassPlan& plan : plans) {
    const auto planned = [](const std::vector<std::size_t>& list, std::size_t i) {
      return std::find(list.begin(), list.end(), i) != list.end();
    };
    std::vector<std::int64_t> heard;  // the stamps of the frames decoded
    PassTruth truth;
    for (std::size_t i = 0; i < plan.sent; ++i, ++serial) {
      // A lost frame leaves no bytes at all, neither stamp nor frame.
      if (planned(plan.lost, i)) continue;
      const std::int64_t ms = plan.startMs + static_cast<std::int64_t>(i) * spacingMs;
      appendFrame(log.bytes, stampFrame(stampText(static_cast<std::uint64_t>(ms))));
      RawTelemetry raw;
      raw.reading(Field::SolarPanel1Current) = serial;
      raw.reading(Field::Batt1Voltage) = 780;
      std::vector<std::uint8_t> frame = telemetryFrame(raw);
      // A damaged frame still follows its stamp but is cut to 50 bytes. It is counted in damaged,
      // and its time is not added to heard.
      if (planned(plan.damaged, i)) {
        frame.resize(50);
        ++truth.damaged;
      } else {
        // heard keeps absolute times, with the epoch added, like PassTruth's start and end.
        heard.push_back(kPassEpochMs + ms);
      }
      appendFrame(log.bytes, frame);
    }
    truth.frames = heard.size();
    // With nothing heard, start and end stay 0. With one frame heard there are no gaps, so spacing
    // and silence stay 0.
    if (!heard.empty()) {
      truth.startMs = heard.front();
      truth.endMs = heard.back();
    }
    std::vector<std::int64_t> gaps;
    for (std::size_t k = 1; k < heard.size(); ++k) gaps.push_back(heard[k] - heard[k - 1]);
    // Each gap counts the frames not heard inside it: a 30000 ms gap at 10000 ms spacing gives 2
    // missed. Losses before the first or after the last frame heard are not counted.
    for (const std::int64_t gap : gaps) truth.missed += static_cast<std::size_t>(gap / spacingMs - 1);
    std::sort(gaps.begin(), gaps.end());
    if (!gaps.empty()) {
      const std::size_t n = gaps.size();
      // For an even count the median is the mean of the middle two: gaps of 10, 10, 20 and 30 s
      // give 15 s.
      const double middle = n % 2 == 1 ? static_cast<double>(gaps[n / 2])
                                       : static_cast<double>(gaps[n / 2 - 1] + gaps[n / 2]) / 2;
      // Both figures are kept in seconds.
      truth.medianSpacing = middle / 1000.0;
      truth.longestSilence = static_cast<double>(gaps.back()) / 1000.0;
    }
    log.truth.push_back(truth);
  }
  return log;
}

StationsLogs generateStations(std::uint64_t seed, std::int64_t startMs, std::size_t sent,
                              const std::vector<StationPlan>& stations, std::int64_t spacingMs) {
  // The satellite's frames are built once and shared by all stations, so copies differ only where
  // a plan damages or flips them.
  Random random(seed);
  std::vector<std::vector<std::uint8_t>> frames;
  for (std::size_t i = 0; i < sent; ++i) {
    RawTelemetry raw;
    for (const Field f : {Field::Quaternion1, Field::Quaternion2, Field::Quaternion3, Field::Quaternion4,
                          Field::MagneticFieldX, Field::MagneticFieldY, Field::AngularVelocityZ}) {
      raw.reading(f) = static_cast<double>(static_cast<float>(random.uniform(-1, 1)));
    }
    // Frame i carries i, so frames sent at different i differ in this field.
    raw.reading(Field::SolarPanel1Current) = static_cast<double>(i);
    frames.push_back(telemetryFrame(raw));
  }
  StationsLogs out;
  // One copy decoded: its time on the station's clock, the station, the index sent, whether it was
  // flipped, and its stamp with the leading tab the records carry.
  struct Copy {
    std::int64_t time;
    std::size_t station;
    std::size_t sent;
    bool flipped;
    std::string stamp;
  };
  std::vector<Copy> copies;  // every copy decoded, in the stations' order
  const auto listed = [](const std::vector<std::size_t>& list, std::size_t i) {
    return std::find(list.begin(), list.end(), i) != list.end();
  };
  for (std::size_t s = 0; s < stations.size(); ++s) {
    const StationPlan& plan = stations[s];
    std::vector<std::uint8_t>& log = out.logs.emplace_back();
    // Frames from plan.from up to but not including plan.to, capped at sent; the default to of
    // SIZE_MAX runs to the end.
    for (std::size_t i = plan.from; i < std::min(plan.to, sent); ++i) {
      if (listed(plan.lost, i)) continue;
      // The station's clock offset moves both its stamp and the time the merge orders copies by.
      const std::int64_t ms = startMs + static_cast<std::int64_t>(i) * spacingMs + plan.clockOffsetMs;
      const std::string stamp = stampText(static_cast<std::uint64_t>(ms));
      appendFrame(log, stampFrame(stamp));
      std::vector<std::uint8_t> frame = frames[i];
      // A damaged copy is counted but never becomes a copy for the merge.
      if (listed(plan.damaged, i)) {
        frame.resize(50);
        ++out.damaged;
      } else {
        const bool flipped = listed(plan.flipped, i);
        if (flipped) frame[40] ^= 0x10;  // a byte of Quaternion 4
        copies.push_back({ms, s, i, flipped, "\t" + stamp});
      }
      appendFrame(log, frame);
    }
  }
  // The earliest copy of each frame stands for all; equal times keep the stations' order.
  std::stable_sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) { return a.time < b.time; });
  // seen and out.frames grow together, so a key's index in seen is its frame's index in
  // out.frames.
  std::vector<std::pair<std::size_t, bool>> seen;
  for (const Copy& c : copies) {
    // A flipped and an unflipped copy of the same frame differ in bytes, so they count as two
    // frames; only copies equal in both parts are duplicates.
    const auto key = std::pair(c.sent, c.flipped);
    const auto at = std::find(seen.begin(), seen.end(), key);
    if (at != seen.end()) {
      // A later copy adds its station to the first copy's heardBy and counts as a duplicate,
      // without another record.
      out.frames[static_cast<std::size_t>(at - seen.begin())].heardBy.push_back(c.station);
      ++out.duplicates;
      continue;
    }
    seen.push_back(key);
    out.frames.push_back({c.sent, c.flipped, c.station, {c.station}});
    // The record is decoded from the first copy, flipped again if it was, with that copy's stamp
    // and source bytes 1 to kSourceLength.
    std::vector<std::uint8_t> frame = frames[c.sent];
    if (c.flipped) frame[40] ^= 0x10;
    TelemetryRecord r{c.stamp, std::string(reinterpret_cast<const char*>(frame.data()) + 1, kSourceLength), {}};
    decodeFields(frame.data(), r.values.data());
    out.merged.push_back(r);
  }
  return out;
}

bool writeLogFile(const std::string& path, Options options) {
  // The records are not needed for a file, and a large log's records would take much memory.
  options.keepExpected = false;
  const Log log = generate(options);
  // If the file cannot be opened or written, the stream's fail state carries through to the flush,
  // and false is returned.
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(log.bytes.data()), static_cast<std::streamsize>(log.bytes.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace velmora4::sample
