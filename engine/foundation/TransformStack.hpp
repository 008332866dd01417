#pragma once
// A stack of 2D transforms and their product in push order. Each entry keeps the combined
// matrix reached by its push, so a pop returns exactly to the matrix before that push, and
// set() gives the base the first push multiplies.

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

        // Back to the combined matrix before the last push; nothing when empty.
        void pop();

        // Empties the stack; combined = m, and m is the base later pushes build on.
        void set(const Mat3x2& m);

        const Mat3x2& combined() const noexcept { return m_combined.empty() ? m_base : m_combined.back(); }
        // The base under the stack: identity, or the matrix of the last set().
        const Mat3x2& base() const noexcept { return m_base; }
        std::size_t size() const noexcept { return m_combined.size(); }
        bool empty() const noexcept { return m_combined.empty(); }

        friend bool operator==(const TransformStack&, const TransformStack&) = default;

    private:
        Mat3x2 m_base;
        std::vector<Mat3x2> m_combined; // the combined matrix after each push, oldest first
    };
}
