// Allocation of the record table.
#include "record_table.h"

namespace velmora4 {

DecodingState::DecodingState() : RecordTable(static_cast<std::size_t>(kRecordCapacity)) {
  for (auto& r : RecordTable) r.source.reserve(kSourceLength);
}

}  // namespace velmora4
