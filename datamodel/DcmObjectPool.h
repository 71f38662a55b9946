#ifndef DATAMODEL_DCMOBJECTPOOL_H
#define DATAMODEL_DCMOBJECTPOOL_H

#include <cstddef>

// Recycled memory for the nodes of data sets.  A program that reads one
// file after another (a worklist server reads thousands per query) makes
// and frees the same few dozen small objects again and again; the general
// heap spends far more on each of those than on keeping a few freed blocks
// of each size at hand.  Every block comes from the global operator new and
// a block not kept goes back through the global operator delete, so the
// heap the program holds is what it always was, plus at most a few freed
// blocks per size.
//
// Each thread keeps blocks of its own.  Under AddressSanitizer nothing is
// kept, so that a use of freed memory is still caught.

// A block of at least size bytes; null when none can be had.
void* dcmPoolAllocate(std::size_t size) noexcept;
// Gives back a block of dcmPoolAllocate with the size it was asked with.
void dcmPoolRelease(void* block, std::size_t size) noexcept;

#endif
