#pragma once

// Running out of memory on demand. A test binary that links allocation_failure.cpp has its global
// operator new replaced: while an AllocationFailure lives, the calling thread's allocations fail
// with std::bad_alloc once the given number of them has succeeded. Other threads are unaffected.

#include <cstddef>

namespace vellomar::testing {

class AllocationFailure {
public:
    // The first `succeeding` allocations of this thread still succeed; every one after them fails.
    explicit AllocationFailure(std::size_t succeeding);
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;
    ~AllocationFailure();

    // Whether an allocation failed meanwhile.
    bool failed() const;
};

}  // namespace vellomar::testing
