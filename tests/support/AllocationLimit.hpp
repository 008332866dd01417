#pragma once
// Allocation failure on demand: while an AllocationLimit lives, every operator new on its
// thread that asks for more than the limit throws std::bad_alloc, the way a 32-bit process
// fails once its address space is taken. The replacement operator new is in
// AllocationLimit.cpp, linked into the test executables.

#include <cstddef>

namespace zarn::test
{
    class AllocationLimit
    {
    public:
        explicit AllocationLimit(std::size_t bytes);
        ~AllocationLimit();
        AllocationLimit(const AllocationLimit&) = delete;
        AllocationLimit& operator=(const AllocationLimit&) = delete;

        // How many allocations were refused since this limit was set.
        static std::size_t refused();

    private:
        std::size_t m_previous;
    };

    // Counts the operator new calls on its thread of at least the given size while it lives: a
    // piece of work done once or once per item shows in the count.
    class AllocationCount
    {
    public:
        explicit AllocationCount(std::size_t atLeast);
        ~AllocationCount();
        AllocationCount(const AllocationCount&) = delete;
        AllocationCount& operator=(const AllocationCount&) = delete;

        std::size_t count() const;

    private:
        std::size_t m_previousSize;
        std::size_t m_previousCount;
    };
}
