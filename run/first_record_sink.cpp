#include "run/first_record_sink.h"

namespace velmora4 {

TelemetryRecord* FirstRecordSink::nextRecord() {
  if (!begun_) {
    begun_ = true;
    if (onFirst_) onFirst_();
  }
  return table_.nextRecord();
}

}  // namespace velmora4
