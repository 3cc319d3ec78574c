#pragma once
// Hands the heap's freed pages back to the system. A first list of twenty
// thousand objects and its batch to the page pass through several times
// the rows' size on the way; without this the process keeps that peak as
// its size, not the rows it holds.

#include <cstddef>

namespace lumavane::cluster::live {

// Lists or batches of this many rows give their memory back once done.
inline constexpr std::size_t kGiveBackRows = 1000;

void give_back_freed_memory();

}  // namespace lumavane::cluster::live
