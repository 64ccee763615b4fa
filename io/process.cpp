/*
 * Raises the soft limit on open files to the hard limit, ignoring any failure to set it.
 */
#include "io/process.h"

#include <sys/resource.h>

namespace velmora4 {

void allowManyOpenFiles() {
  if (rlimit files{}; getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    (void)setrlimit(RLIMIT_NOFILE, &files);
  }
}

}  // namespace velmora4
