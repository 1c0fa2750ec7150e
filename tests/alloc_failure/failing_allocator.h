// An allocator that fails on request: arm(k) makes the k-th allocation from
// then on fail (operator new throws std::bad_alloc, malloc returns null), and
// live() counts the blocks handed out and not yet freed.
#ifndef ORNA_FAILING_ALLOCATOR_H
#define ORNA_FAILING_ALLOCATOR_H

#include <cstddef>

namespace failing {

void arm(long k);
void disarm();
// Allocations since the last arm() or reset().
long counted();
void reset();
// Blocks allocated and not yet freed, of those this allocator has seen.
long live();
// Whether the armed failure happened.
bool fired();

}  // namespace failing

#endif
