// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/write_failure_keeper.h"

#include <cerrno>

namespace velmora4 {

WriteFailureKeeper::WriteFailureKeeper(std::ostream& stream) : stream_(stream), target_(*stream.rdbuf()) {
  stream_.rdbuf(this);
}

WriteFailureKeeper::~WriteFailureKeeper() {
  // rdbuf() clears the state; a failure already seen stays seen.
  const std::ios::iostate state = stream_.rdstate();
  stream_.rdbuf(&target_);
  stream_.setstate(state);
}

// errno is cleared first: a failure that sets none is not given a stale reason.
WriteFailureKeeper::int_type WriteFailureKeeper::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  errno = 0;
  const int_type put = target_.sputc(traits_type::to_char_type(c));
  keep(traits_type::eq_int_type(put, traits_type::eof()));
  return put;
}

std::streamsize WriteFailureKeeper::xsputn(const char* text, std::streamsize count) {
  errno = 0;
  const std::streamsize put = target_.sputn(text, count);
  keep(put != count);
  return put;
}

int WriteFailureKeeper::sync() {
  errno = 0;
  const int synced = target_.pubsync();
  keep(synced != 0);
  return synced;
}

void WriteFailureKeeper::keep(bool failed) {
  if (failed && failure_ == 0) failure_ = errno;
}

}  // namespace velmora4
