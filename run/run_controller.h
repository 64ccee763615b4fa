// SPDX-License-Identifier: GPL-3.0-or-later
// The run's lifecycle in one place, without a window: which run is shown and from which inputs,
// whether a new one may start, when the decoder must stop, how many records a run keeps, which
// record is shown, and which commands can act. It is the only writer of these; each change of
// phase, inputs or live run is announced through one callback.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "decoder/kiss_decoder.h"
#include "run/batch.h"
#include "run/table_pieces.h"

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

  // The one listener, told after every change of phase, inputs or live run.
  void onChange(std::function<void()> listener) { onChange_ = std::move(listener); }

  [[nodiscard]] RunPhase phase() const { return phase_; }
  [[nodiscard]] bool live() const { return phase_ == RunPhase::Live; }
  [[nodiscard]] CommandStates commands() const;

  // The files the next run of files decodes, in the order of a selection. They stay for an
  // Open whose dialog is cancelled, which decodes them again.
  void choose(std::vector<std::string> paths);
  [[nodiscard]] const std::vector<std::string>& chosen() const { return chosen_; }
  // The run's inputs: its files, or the log of a live run once it has begun. Names as bytes.
  [[nodiscard]] const std::vector<std::string>& inputs() const { return inputs_; }

  // The most records a run keeps (MAX_RECORDS); a run grows no further.
  void setCapacity(int records) { state_.recordCapacity = records; }
  [[nodiscard]] int capacity() const { return state_.recordCapacity; }

  // A new run of files starts: refused while one is decoded or the program ends. The run shown
  // so far ends here, not earlier: a refused or cancelled choice leaves it as it was.
  [[nodiscard]] bool beginDecoding();
  // Decodes the chosen files as one run; currentInputPath names each file while it is read,
  // and the last one afterwards. Only between beginDecoding() and endDecoding(). Large regular
  // files are decoded on every core as `pieces` says, unless the hooks decode them otherwise;
  // its onProgress is where the caller answers meanwhile. Each file's summaries are built on
  // every core before afterFile.
  RunOutcome decode(DecodeOptions options, BatchHooks hooks, PieceOptions pieces = {});
  // Regular files from this size on are decoded in pieces.
  void decodeInPiecesFrom(std::uint64_t bytes) { piecesFrom_ = bytes; }
  // The files are read; a stop asked for meanwhile stays in force.
  void endDecoding();

  // A live connection opens; the run shown stays until liveRunBegins().
  [[nodiscard]] bool beginLive();
  // The first live record comes: the live run replaces the one shown, named after its log.
  void liveRunBegins(const std::string& logPath);
  [[nodiscard]] bool liveRunBegun() const { return liveRunBegun_; }
  void endLive();

  // A long export reads the run shown: while it runs no command acts, so that no new run
  // starts under it. Refused when exports cannot act now.
  [[nodiscard]] bool beginExport();
  void endExport();
  [[nodiscard]] bool exporting() const { return exporting_; }
  // Counts the runs begun: work on a run's records ends when the number moves on (the first
  // record of a live run replaces the run shown).
  [[nodiscard]] unsigned long long runNumber() const { return runNumber_; }

  // Close or Exit: a decoding run stops at its next frame and nothing new starts.
  void stop();
  // Cancel: the decoding run stops at its next frame (or piece) and keeps what it has decoded;
  // the window stays, and may open again.
  void cancelDecoding();
  [[nodiscard]] bool decodingCancelled() const { return phase_ == RunPhase::Decoding && stopRequested_; }
  [[nodiscard]] bool stopping() const { return phase_ == RunPhase::Stopping; }
  // For the decoder's stop option: true once the current decoding must end.
  [[nodiscard]] const bool* stopFlag() const { return &stopRequested_; }

  // The record the user asks to see (the scroll bar's position, a click on the chart, a key).
  void show(int wanted) { wanted_ = wanted; }
  // The record shown: the wanted one within 1..N, or 0 when the run is empty.
  [[nodiscard]] int shownPosition() const { return shownPosition(wanted_); }
  [[nodiscard]] int shownPosition(int wanted) const;
  [[nodiscard]] int shownCount() const;

 private:
  void startRun();
  void changed() const;

  DecodingState& state_;
  RunPhase phase_ = RunPhase::Idle;
  bool stopRequested_ = false;
  bool liveRunBegun_ = false;
  bool exporting_ = false;
  unsigned long long runNumber_ = 0;
  std::vector<std::string> inputs_;
  std::vector<std::string> chosen_;
  int wanted_ = 1;
  std::uint64_t piecesFrom_ = kTablePiecesFrom;
  std::function<void()> onChange_;
};

}  // namespace velmora4
