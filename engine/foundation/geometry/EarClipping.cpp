/*
 * Cuts a ring into triangles by repeatedly clipping the sharpest ear. The working vertices stay in
 * one array and are linked by index into a circle; a clip marks one inactive, joins its two
 * neighbours and evaluates only those two again. A ring of n vertices, n above 3, yields n - 3
 * triangles from the loop and a last one from the three vertices left. The Vec2 overload runs the
 * index overload and looks the corners up.
 */
#include "engine/foundation/geometry/EarClipping.hpp"

#include <cmath>
#include <cstddef>

namespace zarn
{
    namespace
    {
        // A ring vertex and its state. previous and next are positions in the same array and are
        // kept current only while the vertex is active.
        struct EarVertex
        {
            Vec2 p;
            std::size_t previous = 0;
            std::size_t next = 0;
            // The cosine at the corner, not an angle: near 1 for a needle, 0 for a right angle, -1
            // for a straight line.
            double angle = 0.0;
            bool active = true;
            bool convex = false;
            bool ear = false;
        };

        // (p2 - p1) x (p3 - p1) > 0.
        bool IsConvex(const Vec2& p1, const Vec2& p2, const Vec2& p3)
        {
            // (0,0), (1,0), (1,1) give 1 * 1 - 1 * 0 = 1, convex. Points on one line give 0, so a
            // flat corner never becomes an ear.
            return (p3.y - p1.y) * (p2.x - p1.x) - (p3.x - p1.x) * (p2.y - p1.y) > 0.0;
        }

        // Strictly inside the convex corner triangle p1, p2, p3.
        bool IsInside(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Vec2& p)
        {
            // p takes the middle place, so an inner point turns the other way at each edge. A
            // point on an edge gives 0 and is accepted too, so a vertex touching the border blocks
            // the ear.
            return !IsConvex(p1, p, p2) && !IsConvex(p2, p, p3) && !IsConvex(p3, p, p1);
        }

        Vec2 Normalized(const Vec2& v)
        {
            // A zero vector is returned unchanged, which avoids a division by zero when neighbours
            // coincide; the cosine is then 0.
            const double length = std::sqrt(v.x * v.x + v.y * v.y);
            return length != 0.0 ? Vec2{v.x / length, v.y / length} : v;
        }

        // Derives convexity, cosine and ear state from the current links, so it must run again
        // once a neighbour has changed.
        void UpdateVertex(std::vector<EarVertex>& vertices, std::size_t index)
        {
            EarVertex& v = vertices[index];
            const Vec2& p1 = vertices[v.previous].p;
            const Vec2& p3 = vertices[v.next].p;
            v.convex = IsConvex(p1, v.p, p3);
            const Vec2 a = Normalized(p1 - v.p);
            const Vec2 b = Normalized(p3 - v.p);
            v.angle = a.x * b.x + a.y * b.y;
            v.ear = false;
            if (!v.convex)
            {
                return;
            }
            v.ear = true;
            // Every vertex of the ring counts, clipped ones too, except those at the corner's
            // own coordinates.
            for (const EarVertex& other : vertices)
            {
                // IsInside accepts the corner's own points, so without this skip no corner could
                // be an ear.
                if (other.p == v.p || other.p == p1 || other.p == p3)
                {
                    continue;
                }
                if (IsInside(p1, v.p, p3, other.p))
                {
                    v.ear = false;
                    return;
                }
            }
        }

        void Append(std::vector<std::size_t>& corners, std::size_t a, std::size_t b, std::size_t c)
        {
            corners.push_back(a);
            corners.push_back(b);
            corners.push_back(c);
        }
    }

    bool TriangulateEarClipping(const std::vector<Vec2>& ring, std::vector<Vec2>& triangles)
    {
        std::vector<std::size_t> corners;
        const bool complete = TriangulateEarClipping(ring, corners);
        triangles.reserve(triangles.size() + corners.size());
        // Runs after a failure as well: the triangles clipped up to then are still appended.
        for (const std::size_t corner : corners)
        {
            triangles.push_back(ring[corner]);
        }
        return complete;
    }

    bool TriangulateEarClipping(const std::vector<Vec2>& ring, std::vector<std::size_t>& corners)
    {
        const std::size_t n = ring.size();
        if (n < 3)
        {
            return false;
        }
        // No convexity test here, so either winding succeeds; a larger convex ring wound the other
        // way has no convex corner and returns false.
        if (n == 3)
        {
            Append(corners, 0, 1, 2);
            return true;
        }

        std::vector<EarVertex> vertices(n);
        for (std::size_t i = 0; i < n; ++i)
        {
            vertices[i].p = ring[i];
            vertices[i].previous = (i == 0) ? n - 1 : i - 1;
            vertices[i].next = (i + 1 == n) ? 0 : i + 1;
        }
        // A separate pass, because each test reads the positions and links of other vertices.
        for (std::size_t i = 0; i < n; ++i)
        {
            UpdateVertex(vertices, i);
        }

        for (std::size_t step = 0; step + 3 < n; ++step)
        {
            EarVertex* ear = nullptr;
            for (EarVertex& v : vertices)
            {
                if (v.active && v.ear && (ear == nullptr || v.angle > ear->angle))
                {
                    ear = &v;
                }
            }
            if (ear == nullptr)
            {
                return false;
            }
            const std::size_t e = static_cast<std::size_t>(ear - vertices.data());
            Append(corners, ear->previous, e, ear->next);
            ear->active = false;
            vertices[ear->previous].next = ear->next;
            vertices[ear->next].previous = ear->previous;
            // Three vertices remain after this clip and are output without an ear test, so no
            // update is needed. With n = 5 this is step 1.
            if (step + 4 == n)
            {
                break;
            }
            UpdateVertex(vertices, ear->previous);
            UpdateVertex(vertices, ear->next);
        }

        // The first active vertex and its two links are the last triangle.
        for (std::size_t i = 0; i < n; ++i)
        {
            if (vertices[i].active)
            {
                Append(corners, vertices[i].previous, i, vertices[i].next);
                break;
            }
        }
        return true;
    }
}
