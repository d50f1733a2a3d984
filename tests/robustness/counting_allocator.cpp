// In a file of its own, so that no call site sees both the allocation and its release.
#include "tests/robustness/counting_allocator.h"

#include <cstdlib>
#include <new>

AllocationGate gate;

void* operator new(std::size_t size)
{
    void* block = gate.admits() ? std::malloc(size == 0 ? 1 : size) : nullptr;
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}
