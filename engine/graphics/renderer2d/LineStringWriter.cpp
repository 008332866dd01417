// Polyline tessellation: drops points too close to matter at the current scale,
// splits joins too sharp for a mitre, then writes one strip of quads with
// mitred joins.

#include <cmath>
#include <vector>

#include "engine/graphics/renderer2d/Renderer2DBatchBuffer.hpp"
#include "engine/graphics/renderer2d/Renderer2DCommandList.hpp"
#include "engine/graphics/renderer2d/ShapeBatchWriter.hpp"

namespace zarn
{
    namespace
    {
        // A join whose edges meet at less than about 56.6 degrees is split.
        constexpr float32 SharpJoin = 0.55f;
        // How far the extra point of an exact reversal goes to the side.
        constexpr float32 ReversalShift = 0.001f;

        Float2 operator+(const Float2& a, const Float2& b) { return {a.x + b.x, a.y + b.y}; }
        Float2 operator-(const Float2& a, const Float2& b) { return {a.x - b.x, a.y - b.y}; }
        Float2 operator*(const Float2& a, float32 s) { return {a.x * s, a.y * s}; }
        float32 Dot(const Float2& a, const Float2& b) { return a.x * b.x + a.y * b.y; }
        float32 LengthSq(const Float2& a) { return Dot(a, a); }

        Float2 Unit(const Float2& a)
        {
            const float32 length = std::sqrt(LengthSq(a));
            return {a.x / length, a.y / length};
        }

        // The left-hand normal (-y, x), unit length.
        Float2 Normal(const Float2& d) { return Unit(Float2{-d.y, d.x}); }

        struct Split
        {
            bool sharp = false;
            Float2 shift; // cur + shift is the extra point
        };

        // Whether the join at cur is sharp and where its extra point goes (displaced with
        // sign +1 after cur, -1 before it).
        Split Join(const Float2& prev, const Float2& cur, const Float2& next, float32 eps, float32 sign)
        {
            Split split;
            if (!(Dot(Unit(prev - cur), Unit(next - cur)) > SharpJoin))
            {
                return split;
            }
            split.sharp = true;
            const Float2 u1 = Unit(cur - prev);
            const Float2 u2 = Unit(next - cur);
            const Float2 sum = u1 + u2;
            if (sum.x == 0.0f && sum.y == 0.0f)
            {
                split.shift = Normal(cur - prev) * (sign * ReversalShift);
                return split;
            }
            const Float2 h = Unit(sum);
            const float32 side = Dot(next - cur, h) >= 0.0f ? 1.0f : -1.0f;
            split.shift = h * (sign * side * eps);
            return split;
        }

        // Reduction: each point is compared with its predecessor in the input; a closed line
        // drops a last point that comes back to the first.
        std::vector<Float2> KeptPoints(const Vec2* points, std::size_t count, float32 eps, bool closed)
        {
            const auto at = [points](std::size_t i) {
                return Float2{static_cast<float32>(points[i].x), static_cast<float32>(points[i].y)};
            };
            std::vector<Float2> kept{at(0)};
            for (std::size_t i = 1; i + 1 < count; ++i)
            {
                if (LengthSq(at(i - 1) - at(i)) >= eps)
                {
                    kept.push_back(at(i));
                }
            }
            if (LengthSq(at(count - 2) - at(count - 1)) >= eps)
            {
                kept.push_back(at(count - 1));
            }
            if (closed && kept.size() >= 2 && LengthSq(kept.back() - kept.front()) <= eps)
            {
                kept.pop_back();
            }
            return kept;
        }

        // Join splitting: every sharp join gets an extra point beside it.
        std::vector<Float2> SplitSharpJoins(const std::vector<Float2>& kept, float32 eps, bool closed)
        {
            const std::size_t m = kept.size();
            std::vector<Float2> q{kept[0]};
            q.reserve(2 * m);
            const std::size_t lastJoin = m - 2 + (closed ? 1 : 0);
            for (std::size_t i = 1; i <= lastJoin; ++i)
            {
                const Float2& cur = kept[i];
                q.push_back(cur);
                const Split split = Join(kept[i - 1], cur, kept[(i + 1) % m], eps, 1.0f);
                if (split.sharp)
                {
                    q.push_back(cur + split.shift);
                }
            }
            if (!closed)
            {
                q.push_back(kept[m - 1]);
            }
            else
            {
                // The extra point of the join at the first point precedes it in the cycle.
                const Split split = Join(kept[m - 1], kept[0], kept[1], eps, -1.0f);
                if (split.sharp)
                {
                    q.push_back(kept[0] + split.shift);
                }
            }
            return q;
        }

        // Half the thickness across point j of the strip: square at open ends, along the
        // mitre elsewhere.
        Float2 StripSide(const std::vector<Float2>& q, std::size_t j, float32 half, bool closed)
        {
            const std::size_t k = q.size();
            if (!closed && (j == 0 || j == k - 1))
            {
                // Open ends are cut square at the end points.
                const Float2 d = (j == 0) ? q[1] - q[0] : q[k - 1] - q[k - 2];
                return Normal(d) * half;
            }
            const Float2 din = q[j] - q[(j + k - 1) % k];
            const Float2 dout = q[(j + 1) % k] - q[j];
            const Float2 nin = Normal(din);
            const Float2 h = Unit(Unit(din) + Unit(dout));
            const Float2 mitre{-h.y, h.x};
            return mitre * (half / Dot(mitre, nin));
        }

        // Two vertices per point, one on each side of the line, moved by offset.
        void WriteStripVertices(const std::vector<Float2>& q, float32 thickness, bool closed, const Color& colour,
                                const Optional<Float2>& offset, Vertex2D* vertices)
        {
            const float32 half = thickness * 0.5f;
            for (std::size_t j = 0; j < q.size(); ++j)
            {
                const Float2 side = StripSide(q, j, half, closed);
                const Float2 a = q[j] - side;
                const Float2 b = q[j] + side;
                vertices[2 * j] = Vertex2D{a.x, a.y, 0.0f, 0.0f, colour};
                vertices[2 * j + 1] = Vertex2D{b.x, b.y, 0.0f, 0.0f, colour};
            }
            if (offset)
            {
                for (std::size_t i = 0; i < 2 * q.size(); ++i)
                {
                    vertices[i].x += offset->x;
                    vertices[i].y += offset->y;
                }
            }
        }

        // Two triangles per segment; a closed strip's last segment wraps to its first pair.
        void WriteStripIndices(std::size_t segments, uint32 vertexCount, uint32 base, uint32* indices)
        {
            for (std::size_t s = 0; s < segments; ++s)
            {
                const uint32 v = static_cast<uint32>(2 * s);
                *indices++ = base + v % vertexCount;
                *indices++ = base + (v + 1) % vertexCount;
                *indices++ = base + (v + 2) % vertexCount;
                *indices++ = base + (v + 2) % vertexCount;
                *indices++ = base + (v + 1) % vertexCount;
                *indices++ = base + (v + 3) % vertexCount;
            }
        }
    }

    void ShapeBatchWriter::addLineString(const Vec2* points, uint16 count, const Optional<Float2>& offset,
                                         float32 thickness, const Color& colour, bool closed)
    {
        if (points == nullptr || count < 2)
        {
            return;
        }
        const float32 eps = static_cast<float32>(0.01 / static_cast<double>(maxScaling()));
        const std::vector<Float2> kept = KeptPoints(points, count, eps, closed);
        if (kept.size() < 2)
        {
            return;
        }
        const std::vector<Float2> q = SplitSharpJoins(kept, eps, closed);

        const std::size_t k = q.size();
        const std::size_t segments = k - 1 + (closed ? 1 : 0);
        Vertex2D* vertices = nullptr;
        uint32* indices = nullptr;
        uint32 base = 0;
        if (!m_batches.reserve(2 * k, 6 * segments, m_commands, vertices, indices, base))
        {
            return;
        }
        WriteStripVertices(q, thickness, closed, colour, offset, vertices);
        WriteStripIndices(segments, static_cast<uint32>(2 * k), base, indices);
        m_commands.pushDraw(static_cast<uint32>(6 * segments), Renderer2DVSMode::BuiltIn, Renderer2DPSMode::Shape);
    }
}
