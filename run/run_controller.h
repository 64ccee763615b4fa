// The run's lifecycle in one place, without a window: which run is shown, whether a new one may
// start, when the decoder must stop, and which commands can act. The window asks it and shows
// what it says.
#pragma once

#include <string>

#include "decoder/kiss_decoder.h"

namespace velmora4 {

enum class RunPhase {
  Idle,      // a run (perhaps empty) is shown and nothing reads input
  Decoding,  // files of a new run are being decoded
  Live,      // a live connection is open; its run begins with its first record
  Stopping,  // the window closes or the program ends: nothing new starts
};

// Which commands can act now. File > Connect reads "Disconnect" while live.
struct CommandStates {
  bool open = false;
  bool connect = false;  // Connect, or Disconnect while live
  bool exports = false;
  bool screenshot = false;
  bool disconnectCaption = false;
};

class RunController {
 public:
  explicit RunController(DecodingState& state) : state_(state) {}
  RunController(const RunController&) = delete;
  RunController& operator=(const RunController&) = delete;

  [[nodiscard]] RunPhase phase() const { return phase_; }
  [[nodiscard]] CommandStates commands() const;

  // A new run of files starts: refused while one is decoded or the program ends. The run shown
  // so far ends here, not earlier: a refused or cancelled choice leaves it as it was.
  [[nodiscard]] bool beginDecoding();
  // The files are read; a stop asked for meanwhile stays in force.
  void endDecoding();

  // A live connection opens; the run shown stays until liveRunBegins().
  [[nodiscard]] bool beginLive();
  // The first live record comes: the live run replaces the one shown, named after its log.
  void liveRunBegins(const std::string& logPath);
  [[nodiscard]] bool liveRunBegun() const { return liveRunBegun_; }
  void endLive();

  // Close or Exit: a decoding run stops at its next frame and nothing new starts.
  void stop();
  [[nodiscard]] bool stopping() const { return phase_ == RunPhase::Stopping; }
  // For the decoder's stop option: true once the current decoding must end.
  [[nodiscard]] const bool* stopFlag() const { return &stopRequested_; }

  // The record the view shows for a wanted position: within 1..N, or 0 when the run is empty.
  [[nodiscard]] int shownPosition(int wanted) const;
  [[nodiscard]] int shownCount() const;

 private:
  void startRun();

  DecodingState& state_;
  RunPhase phase_ = RunPhase::Idle;
  bool stopRequested_ = false;
  bool liveRunBegun_ = false;
};

}  // namespace velmora4
