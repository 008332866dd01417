#pragma once
// Makes memory run out on purpose: while an AllocationLimit lives, every single request of the
// thread that made it for more than the given bytes fails with std::bad_alloc, as it would in a
// full address space. The test executables replace the global operator new to do this.

#include <cstddef>

namespace zarn::test
{
    class AllocationLimit
    {
    public:
        explicit AllocationLimit(std::size_t largestBlock);
        ~AllocationLimit();
        AllocationLimit(const AllocationLimit&) = delete;
        AllocationLimit& operator=(const AllocationLimit&) = delete;

    private:
        std::size_t m_previous;
    };
}
