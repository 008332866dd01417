// The primitive builders' counts, the vertices the contract fixes, the winding of their front
// faces, and the mesh data's bounding box, normals and buffer-size check.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "engine/render3d/IZarnetMesh.hpp"
#include "engine/render3d/MeshData.hpp"

using namespace zarn;

namespace
{
    ::testing::AssertionResult Near(const Float3& v, float x, float y, float z, float tolerance = 1e-5f)
    {
        // The tolerance is absolute and applies to each component on its own. A NaN component
        // fails, because a comparison with NaN is false.
        if (std::fabs(v.x - x) <= tolerance && std::fabs(v.y - y) <= tolerance && std::fabs(v.z - z) <= tolerance)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "(" << v.x << ", " << v.y << ", " << v.z << "), expected (" << x << ", "
                                             << y << ", " << z << ")";
    }

    ::testing::AssertionResult Near(const Float2& v, float u, float w, float tolerance = 1e-5f)
    {
        // The second texture coordinate is passed as w but compared with y.
        if (std::fabs(v.x - u) <= tolerance && std::fabs(v.y - w) <= tolerance)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "(" << v.x << ", " << v.y << "), expected (" << u << ", " << w << ")";
    }

    Float3 Sub(const Float3& a, const Float3& b) { return { a.x - b.x, a.y - b.y, a.z - b.z }; }
    // The order of the operands sets the sign: Cross of +x and +y gives +z, and swapping them
    // gives -z. BackwardTriangles depends on this.
    Float3 Cross(const Float3& a, const Float3& b)
    {
        return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
    }
    float Dot(const Float3& a, const Float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

    // Triangles whose face normal (cross(p1 - p0, p2 - p0), clockwise front in left-handed space)
    // points against the vertex normals; degenerate triangles (the sphere's poles) are skipped.
    int BackwardTriangles(const MeshData& data)
    {
        // A count rather than a bool, so a failing shape shows whether one triangle or every
        // triangle is turned.
        int backward = 0;
        // Writing the bound as t + 2 < size keeps an empty index list from wrapping the unsigned
        // subtraction size - 2, and leaves out one or two trailing indices.
        for (std::size_t t = 0; t + 2 < data.indices.size(); t += 3)
        {
            const MeshVertex& a = data.vertices[data.indices[t]];
            const MeshVertex& b = data.vertices[data.indices[t + 1]];
            const MeshVertex& c = data.vertices[data.indices[t + 2]];
            const Float3 face = Cross(Sub(b.position, a.position), Sub(c.position, a.position));
            // The cross product's squared length is compared, so the cut-off is a length of 1e-6.
            // Below that the direction is mostly rounding noise and its sign would mean nothing.
            if (Dot(face, face) < 1e-12f)
                continue;
            // The sum is left unnormalised because only the sign of the dot product below matters.
            const Float3 n{ a.normal.x + b.normal.x + c.normal.x, a.normal.y + b.normal.y + c.normal.y,
                            a.normal.z + b.normal.z + c.normal.z };
            // Zero counts as backward too, so a shape whose normals were left at zero is reported
            // instead of passing.
            if (Dot(face, n) <= 0.0f)
                ++backward;
        }
        return backward;
    }

    // An empty index list passes; the size checks in the calling test catch a shape that produced
    // none.
    bool IndicesInRange(const MeshData& data)
    {
        for (uint32 i : data.indices)
            if (i >= data.vertices.size())
                return false;
        return true;
    }
}

// The expected counts follow from the quality n. A sphere has (n + 1)(2n + 1) vertices and 12n²
// indices, a disc 2(n + 1) and 6n, a cylinder 4(n + 1) and 12n, a cone 3(n + 1) and 6n. For a
// sphere at n = 4 that is 5 * 9 = 45 vertices and 12 * 16 = 192 indices.
TEST(PrimitiveBuilders, CountsWindingAndIndexRangeOfEveryShape)
{
    struct Case
    {
        std::string name;
        // A function instead of a finished mesh, so each shape is built in its own turn of the
        // loop and released before the next one.
        std::function<MeshData()> build;
        std::size_t vertices;
        std::size_t indices;
        // False for the shapes seen from inside: their counts and index range are still checked,
        // only the winding check is left out.
        bool facesOutward;
    };
    // Rows named "as" pass a quality outside the accepted range and expect the counts of the
    // nearest bound: 4 to 100 for spheres, 4 to 1000 for discs, cylinders and cones. Boxes use 4
    // vertices and 6 indices per face, and planes have a front and a back of 4 vertices each.
    const Case cases[] = {
        { "box", [] { return MeshData::Box({ 1, 2, 3 }); }, 24, 36, true },
        { "box inside", [] { return MeshData::Cube(2, true); }, 24, 36, false },
        { "plane XZ", [] { return MeshData::Plane(2.0); }, 8, 12, true },
        { "plane XY", [] { return MeshData::VerticalPlane(Vec2{ 2, 1 }); }, 8, 12, true },
        { "plane YZ", [] { return MeshData::Plane(Vec2{ 2, 4 }, { 1, 1 }, { 0, 0 }, PlaneOrientation::YZ); }, 8, 12, true },
        { "sphere 12", [] { return MeshData::Sphere(1, 12); }, 13 * 25, 12 * 144, true },
        { "sphere quality 0 as 4", [] { return MeshData::Sphere(1, 0); }, 45, 192, true },
        { "sphere quality 3 as 4", [] { return MeshData::Sphere(1, 3); }, 45, 192, true },
        { "sphere quality 500 as 100", [] { return MeshData::Sphere(1, 500); }, 20301, 120000, true },
        { "sphere inside", [] { return MeshData::Sphere(1, 8, true); }, 9 * 17, 12 * 64, false },
        { "disc XZ", [] { return MeshData::Disc(1, PlaneOrientation::XZ, 10); }, 22, 60, true },
        { "disc XY", [] { return MeshData::Disc(1, PlaneOrientation::XY, 10); }, 22, 60, true },
        { "disc YZ", [] { return MeshData::Disc(1, PlaneOrientation::YZ, 10); }, 22, 60, true },
        { "disc quality 2 as 4", [] { return MeshData::Disc(1, PlaneOrientation::XZ, 2); }, 10, 24, true },
        { "disc quality 5000 as 1000", [] { return MeshData::Disc(1, PlaneOrientation::XZ, 5000); }, 2002, 6000, true },
        { "cylinder 4", [] { return MeshData::Cylinder({ 1, 2 }, 4); }, 20, 48, true },
        { "cylinder quality 1 as 4", [] { return MeshData::Cylinder({ 1, 2 }, 1); }, 20, 48, true },
        { "cylinder quality 2000 as 1000", [] { return MeshData::Cylinder({ 1, 2 }, 2000); }, 4004, 12000, true },
        { "cone 4", [] { return MeshData::Cone({ 1, 2 }, 4); }, 15, 24, true },
        { "cone quality 9999 as 1000", [] { return MeshData::Cone({ 1, 2 }, 9999); }, 3003, 6000, true },
    };
    for (const Case& c : cases)
    {
        const MeshData data = c.build();
        // These are EXPECT checks with the row's name attached, so one wrong shape does not hide
        // the results of the rows after it.
        EXPECT_EQ(data.vertices.size(), c.vertices) << c.name;
        EXPECT_EQ(data.indices.size(), c.indices) << c.name;
        EXPECT_TRUE(IndicesInRange(data)) << c.name;
        if (c.facesOutward)
        {
            EXPECT_EQ(BackwardTriangles(data), 0) << c.name << ": front faces run clockwise towards their normals";
        }
    }
}

TEST(PrimitiveBuilders, VerticesTheContractFixes)
{
    // Vertex 0 lies on the +z side while its normal points to -z, towards the cube's centre. The
    // texture is mirrored as well: u runs from 0 to -1 between the first two vertices.
    const MeshData inside = MeshData::Cube(1, true);
    EXPECT_TRUE(Near(inside.vertices[0].position, 0.5f, -0.5f, 0.5f));
    EXPECT_TRUE(Near(inside.vertices[0].normal, 0, 0, -1));
    EXPECT_TRUE(Near(inside.vertices[0].texcoord, 0, 0));
    EXPECT_TRUE(Near(inside.vertices[1].position, -0.5f, -0.5f, 0.5f));
    EXPECT_TRUE(Near(inside.vertices[1].texcoord, -1, 0));

    // Half the size gives the corners: x = ±1, y = ±2, z = ±3. With 4 vertices per face, vertex 12
    // opens the fourth face and vertex 23 closes the sixth.
    const MeshData box = MeshData::Box({ 2, 4, 6 });
    EXPECT_TRUE(Near(box.vertices[12].position, -1, 2, 3)) << "the +y face starts at its far-left corner";
    EXPECT_TRUE(Near(box.vertices[23].position, 1, -2, 3));
    // Indices 6 to 11 belong to the second face, whose vertices are 4 to 7, so they have to start
    // at 4 and end at 7.
    EXPECT_EQ(box.indices[6], 4u);
    EXPECT_EQ(box.indices[11], 7u);

    // In the YZ orientation the plane's first size runs along y and the second along z, which
    // leaves no extent along x.
    const MeshData yz = MeshData::Plane(Vec2{ 2, 4 }, { 1, 1 }, { 0, 0 }, PlaneOrientation::YZ);
    const OrientedBox yzBox = yz.boundingBox();
    EXPECT_DOUBLE_EQ(yzBox.size.x, 0.0);
    EXPECT_DOUBLE_EQ(yzBox.size.y, 2.0);
    EXPECT_DOUBLE_EQ(yzBox.size.z, 4.0);

    // A coordinate is offset plus tiling times the corner, so the far corner gets 0.5 + 2 = 2.5
    // and 0.25 + 3 = 3.25. The back's vertices follow the front's four, which makes vertex 7 the
    // partner of vertex 3.
    const MeshData uv = MeshData::Plane(Vec2{ 1, 1 }, { 2, 3 }, { 0.5, 0.25 });
    EXPECT_TRUE(Near(uv.vertices[3].texcoord, 2.5f, 3.25f));
    EXPECT_TRUE(Near(uv.vertices[7].texcoord, 2.5f, 3.25f)) << "the back repeats the front's coordinates";
    EXPECT_TRUE(Near(uv.vertices[4].normal, 0, -1, 0));

    // With n = 4 each side has a centre and 4 rim vertices, 5 in all, and 12 indices. The front's
    // last triangle is at indices 9 to 11. Index 12 opens the back with the front's last index, 1,
    // moved up by 5.
    const MeshData disc = MeshData::Disc(2, PlaneOrientation::XZ, 4);
    EXPECT_TRUE(Near(disc.vertices[2].position, 2, 0, 0));
    EXPECT_TRUE(Near(disc.vertices[2].texcoord, 0, 0.5f));
    EXPECT_EQ(disc.indices[9], 0u) << "the front closes with (0, n, 1)";
    EXPECT_EQ(disc.indices[10], 4u);
    EXPECT_EQ(disc.indices[12], 1u + 5u) << "the back reads the front backwards, shifted by n + 1";

    // Vertices 10 to 19 are the side, five top and bottom pairs for four segments. The seam needs
    // two pairs because u is 1 in the first (10, 11) and 0 in the last (18, 19); one shared pair
    // could not hold both.
    const MeshData cylinder = MeshData::Cylinder({ 1, 2 }, 4);
    EXPECT_TRUE(Near(cylinder.vertices[18].position, 0, 1, 1));
    EXPECT_TRUE(Near(cylinder.vertices[19].position, 0, -1, 1));
    EXPECT_TRUE(Near(cylinder.vertices[18].texcoord, 0, 0));
    EXPECT_TRUE(Near(cylinder.vertices[19].texcoord, 0, 1));
    EXPECT_TRUE(Near(cylinder.vertices[10].texcoord, 1, 0)) << "the seam's first pair has u = 1";

    // The centre at y = 1 with height 2 puts the cone between y = 0 and y = 2, unlike the cylinder
    // above, which reaches from -1 to 1.
    const OrientedBox cone = MeshData::Cone({ 1, 2 }, 4).boundingBox();
    EXPECT_NEAR(cone.center.x, 0.0, 1e-6);
    EXPECT_NEAR(cone.center.y, 1.0, 1e-6);
    EXPECT_NEAR(cone.center.z, 0.0, 1e-6);
    EXPECT_NEAR(cone.size.x, 2.0, 1e-6);
    EXPECT_NEAR(cone.size.y, 2.0, 1e-6);
    EXPECT_NEAR(cone.size.z, 2.0, 1e-6);

    // A ring holds 2n + 1 = 9 vertices, so ring r, column c is at r * 9 + c. Column 2 of 8 steps
    // is a quarter turn, giving u = 2 / 8, and ring 2 of 4 gives v = 2 / 4. At a pole any column
    // will do, since the ring shrinks to a point.
    const MeshData sphere = MeshData::Sphere(2, 4);
    EXPECT_TRUE(Near(sphere.vertices[0].position, 0, 2, 0)) << "ring 0 is the north pole";
    EXPECT_TRUE(Near(sphere.vertices[4 * 9 + 3].position, 0, -2, 0, 1e-5f)) << "ring n the south pole";
    EXPECT_TRUE(Near(sphere.vertices[2 * 9 + 2].position, 0, 0, 2, 1e-5f)) << "equator at a quarter turn: +z";
    EXPECT_TRUE(Near(sphere.vertices[2 * 9 + 2].texcoord, 0.25f, 0.5f));
}

TEST(PrimitiveBuilders, UnknownOrientationsGiveDegenerateShapesWithTheirUsualIndices)
{
    // The cast yields a value that names no orientation, so the builders have to take their
    // fallback path.
    const auto unknown = static_cast<PlaneOrientation>(7);
    const MeshData plane = MeshData::Plane(Vec2{ 2, 2 }, { 1, 1 }, { 0, 0 }, unknown);
    // ASSERT rather than EXPECT, because the checks below index into the vertices.
    ASSERT_EQ(plane.vertices.size(), 8u);
    for (const MeshVertex& v : plane.vertices)
    {
        EXPECT_TRUE(Near(v.position, 0, 0, 0));
        EXPECT_TRUE(Near(v.normal, 0, 0, 0));
    }
    // Only positions and normals depend on the orientation; texture coordinates are still written.
    EXPECT_TRUE(Near(plane.vertices[3].texcoord, 1, 1));
    EXPECT_EQ(plane.indices, MeshData::Plane(2.0).indices);

    const MeshData disc = MeshData::Disc(1, unknown, 4);
    ASSERT_EQ(disc.vertices.size(), 10u);
    // The centre keeps its texture coordinate, while the rim vertices checked below stay wholly
    // default.
    EXPECT_TRUE(Near(disc.vertices[0].texcoord, 0.5f, 0.5f));
    EXPECT_TRUE(Near(disc.vertices[0].normal, 0, 0, 0));
    EXPECT_EQ(disc.vertices[1], MeshVertex{});
    EXPECT_EQ(disc.vertices[9], MeshVertex{});
    EXPECT_EQ(disc.indices, MeshData::Disc(1, PlaneOrientation::XZ, 4).indices);
}

TEST(MeshData, BoundingBoxCoversEveryVertexReferencedOrNot)
{
    // An empty mesh gives a zero-sized box with the identity rotation (w = 1), not an all-zero
    // quaternion.
    EXPECT_DOUBLE_EQ(MeshData{}.boundingBox().size.x, 0.0);
    EXPECT_FLOAT_EQ(MeshData{}.boundingBox().rotation.w, 1.0f);
    MeshData data = MeshData::Cube(1);
    // No index refers to this vertex, yet it has to widen the box: x then runs from -0.5 to 5, so
    // the centre is 2.25 and the size 5.5.
    data.vertices.push_back({ { 5, 0, 0 }, {}, {} });
    const OrientedBox box = data.boundingBox();
    EXPECT_DOUBLE_EQ(box.center.x, 2.25);
    EXPECT_DOUBLE_EQ(box.size.x, 5.5);
    EXPECT_DOUBLE_EQ(box.size.y, 1.0);
    const OrientedBox null = MeshData::Box({ 3, 3, 3 }).boundingBox();
    EXPECT_DOUBLE_EQ(null.size.z, 3.0);
    EXPECT_DOUBLE_EQ(null.center.y, 0.0);
}

TEST(MeshData, ComputedNormalsAreAngleWeightedAndAnIndexPastTheEndFails)
{
    // Two faces of a box corner meeting at vertex 0: a quarter-turn angle in each.
    MeshData data;
    data.vertices = { { { 0, 0, 0 }, {}, {} }, { { 1, 0, 0 }, {}, {} }, { { 0, 1, 0 }, {}, {} }, { { 0, 0, 1 }, {}, {} } };
    // The first triangle faces -z and the second -x. Vertices 0 and 2 are shared, vertex 1 belongs
    // only to the first and vertex 3 only to the second.
    data.indices = { 0, 2, 1, 0, 3, 2 };
    ASSERT_TRUE(data.computeNormals());
    // Equal angles at vertex 0 weigh both faces alike: (0, 0, -1) + (-1, 0, 0) has length √2, and
    // normalising it leaves -√0.5 in x and z.
    const float h = std::sqrt(0.5f);
    EXPECT_TRUE(Near(data.vertices[0].normal, -h, 0, -h));
    EXPECT_TRUE(Near(data.vertices[1].normal, 0, 0, -1));
    EXPECT_TRUE(Near(data.vertices[3].normal, -1, 0, 0));

    MeshData flat = MeshData::Cube(1);
    // Clearing the built normals makes sure the values checked below come from computeNormals.
    for (MeshVertex& v : flat.vertices)
        v.normal = {};
    ASSERT_TRUE(flat.computeNormals());
    EXPECT_TRUE(Near(flat.vertices[0].normal, 0, 0, -1)) << "the box's vertices are not shared between faces";

    MeshData broken = data;
    // A recognisable normal that no computation would give. The first two triangles are valid, so
    // it survives only if the indices are checked before any normal is written.
    broken.vertices[0].normal = { 9, 9, 9 };
    broken.indices.push_back(0);
    broken.indices.push_back(1);
    // With four vertices, 4 is the first index past the end.
    broken.indices.push_back(4);
    EXPECT_FALSE(broken.computeNormals());
    EXPECT_TRUE(Near(broken.vertices[0].normal, 9, 9, 9)) << "untouched on failure";

    MeshData skipped = data;
    // Unlike the 4 above, an index of 0xFFFFFFFF does not make the call fail.
    skipped.indices.insert(skipped.indices.end(), { 0xFFFFFFFFu, 1, 2 });
    EXPECT_TRUE(skipped.computeNormals());
}

TEST(MeshData, ByteWidthsAreMeasuredWithoutWrapping)
{
    struct Case
    {
        uint64 vertices;
        uint64 indices;
        bool fits;
    };
    // A vertex takes 32 bytes and an index 4. Each failing row breaks only one of the two limits,
    // so neither check can hide behind the other. The last three rows would look small in 32-bit
    // arithmetic: 134217729 * 32 is 2^32 + 32.
    const Case cases[] = {
        { 24, 36, true },
        { 4194304, 33554432, true },        // 128 MiB each, the limit
        { 4194305, 36, false },             // one vertex past it
        { 24, 33554433, false },
        { 134217728, 36, false },           // 2^32 bytes: 0 in 32 bits
        { 134217729, 36, false },           // 32 bytes in 32 bits
        { 24, 1073741825, false },          // 4 bytes in 32 bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeshFitsInBuffers(c.vertices, c.indices), c.fits) << c.vertices << " vertices, " << c.indices;
}
