// What the programs ask of their own process.
#pragma once

namespace velmora4 {

// Raises the number of files the process may hold open to the most the system allows: every
// input of a run stays open from its check to its decoding.
void allowManyOpenFiles();

}  // namespace velmora4
