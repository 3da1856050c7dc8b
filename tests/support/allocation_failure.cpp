#include "support/allocation_failure.h"

#include <cstdlib>
#include <new>

namespace {

// Allocations left before they fail, or -1 while nothing is armed.
thread_local long t_left = -1;
thread_local bool t_failed = false;

}  // namespace

namespace vellomar::testing {

AllocationFailure::AllocationFailure(std::size_t succeeding)
{
    t_failed = false;
    t_left = static_cast<long>(succeeding);
}

AllocationFailure::~AllocationFailure() { t_left = -1; }

bool AllocationFailure::failed() const { return t_failed; }

}  // namespace vellomar::testing

// The default operator delete frees with std::free, which matches.
void* operator new(std::size_t size)
{
    if (t_left == 0) {
        t_failed = true;
        throw std::bad_alloc();
    }
    if (t_left > 0)
        --t_left;
    for (;;) {
        if (void* memory = std::malloc(size == 0 ? 1 : size))
            return memory;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

void* operator new[](std::size_t size) { return ::operator new(size); }
