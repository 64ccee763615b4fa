#include "decoder/live_framer.h"

#include <cstdio>
#include <ctime>

#include "decoder/kiss_decoder.h"

namespace velmora4 {

std::string receiveStampText(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(when.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &seconds);
#else
  gmtime_r(&seconds, &utc);
#endif
  char text[96];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d.%03d UTC", utc.tm_mday, utc.tm_mon + 1,
                utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms % 1000));
  return text;
}

LiveFramer::LiveFramer(StampSource stampNow) : stampNow_(std::move(stampNow)) {}

std::size_t LiveFramer::receive(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out) {
  std::size_t cut = 0;
  lastFrameEnd_ = 0;
  const auto frameEnded = [&] {
    ++framesEnded_;
    lastFrameEnd_ = out.size();
  };
  for (const std::uint8_t b : bytes) {
    switch (state_) {
      case State::BeforeFirstFend:
        if (b == kFend) state_ = State::BetweenFrames;
        break;
      case State::BetweenFrames:
        if (b == kFend) break;  // an empty frame: nothing to keep
        {
          const std::string stamp = stampNow_();
          out.push_back(kFend);
          out.push_back(kStampMarker);
          for (const char c : stamp) out.push_back(static_cast<std::uint8_t>(c));  // ASCII: no escapes
          out.push_back(kFend);
        }
        out.push_back(kFend);
        out.push_back(b);
        state_ = State::InFrame;
        frameBytes_ = 1;
        ++frames_;
        break;
      case State::InFrame:
        if (b == kFend) {
          out.push_back(b);
          state_ = State::BetweenFrames;
          frameEnded();
        } else if (++frameBytes_ > kLongestLiveFrame) {
          out.push_back(kFend);  // the log keeps a closed frame
          state_ = State::Dropping;
          frameEnded();
          ++cut;
        } else {
          out.push_back(b);
        }
        break;
      case State::Dropping:
        if (b == kFend) state_ = State::BetweenFrames;
        break;
    }
  }
  return cut;
}

void LiveFramer::connectionLost() { state_ = State::BeforeFirstFend; }

}  // namespace velmora4
