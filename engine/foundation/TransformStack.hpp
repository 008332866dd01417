#pragma once
// A stack of 2D transforms and their product in push order (identity while empty).

#include <cstddef>
#include <vector>

#include "engine/foundation/Mat3x2.hpp"

namespace zarn
{
    class TransformStack
    {
    public:
        // Appends m; combined = combined * m.
        void push(const Mat3x2& m);

        // Removes the last matrix and rebuilds combined from the rest; nothing when empty.
        void pop();

        // Empties the stack; combined = m.
        void set(const Mat3x2& m);

        const Mat3x2& combined() const noexcept { return m_combined; }
        const std::vector<Mat3x2>& matrices() const noexcept { return m_matrices; }
        std::size_t size() const noexcept { return m_matrices.size(); }
        bool empty() const noexcept { return m_matrices.empty(); }

    private:
        std::vector<Mat3x2> m_matrices;
        Mat3x2 m_combined;
    };
}
