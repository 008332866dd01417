// The OBJ import over the fixtures: one vertex per distinct corner within a shape, the normals and
// texture coordinates of each corner, the materials, and the files it refuses.
#include "tests/logic/runtime-services/ServicesFixture.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "engine/foundation/TextConversion.hpp"
#include "engine/render3d/ObjImport.hpp"
#include "tests/logic/render3d/ObjFixtures.hpp"

using namespace zarn;
using namespace zarn::test;

namespace
{
    ::testing::AssertionResult Near(const Float3& v, float x, float y, float z, float tolerance = 1e-5f)
    {
        if (std::fabs(v.x - x) <= tolerance && std::fabs(v.y - y) <= tolerance && std::fabs(v.z - z) <= tolerance)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "(" << v.x << ", " << v.y << ", " << v.z << "), expected (" << x << ", "
                                             << y << ", " << z << ")";
    }

    bool SamePosition(const Float3& a, float x, float y, float z) { return Near(a, x, y, z); }

    class ObjImportTest : public ServicesTest
    {
    protected:
        void SetUp() override
        {
            ServicesTest::SetUp();
            WriteObjFixtures();
        }

        // Lines logged at level fail since the last call.
        std::vector<String> failures()
        {
            std::vector<String> lines;
            for (const LoggedLine& line : takeLog())
                if (line.level == LogLevel::Fail)
                    lines.push_back(line.text);
            return lines;
        }
    };
}

// Eight shared positions, six normals and four texture coordinates in six quads: 24 distinct
// corners, and every corner carries its own face's normal and texture coordinate.
TEST_F(ObjImportTest, CubeWithSharedPositionsGetsOneVertexPerCorner)
{
    const std::vector<ImportedShape> shapes = ImportObj(HerePath("cube.obj"));
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].name, String(L"cube"));
    const MeshData& mesh = shapes[0].mesh;
    EXPECT_EQ(mesh.vertices.size(), 24u);
    ASSERT_EQ(mesh.indices.size(), 36u);
    for (const uint32 index : mesh.indices)
        ASSERT_LT(index, mesh.vertices.size());

    // Per face (in file order): its normal; its corners lie on the face's plane.
    const struct
    {
        float nx, ny, nz;
    } faces[] = { { 0, 0, -1 }, { 0, 0, 1 }, { -1, 0, 0 }, { 1, 0, 0 }, { 0, -1, 0 }, { 0, 1, 0 } };
    for (std::size_t f = 0; f < 6; ++f)
    {
        std::set<uint32> corners;
        for (std::size_t i = 0; i < 6; ++i)
        {
            const MeshVertex& v = mesh.vertices[mesh.indices[6 * f + i]];
            corners.insert(mesh.indices[6 * f + i]);
            EXPECT_TRUE(Near(v.normal, faces[f].nx, faces[f].ny, faces[f].nz)) << "face " << f;
            const float along = v.position.x * faces[f].nx + v.position.y * faces[f].ny + v.position.z * faces[f].nz;
            EXPECT_FLOAT_EQ(along, 0.5f) << "face " << f;
        }
        EXPECT_EQ(corners.size(), 4u) << "face " << f << " has its own four corners";
    }

    // The first face, f 1/1/1 4/4/1 3/3/1 2/2/1: v is flipped, so (0.25, 0.75) becomes (0.25, 0.25).
    const struct
    {
        float x, y, u, v;
    } front[] = { { -0.5f, -0.5f, 0, 1 }, { -0.5f, 0.5f, 0.25f, 0.25f }, { 0.5f, 0.5f, 1, 0 }, { 0.5f, -0.5f, 1, 1 } };
    for (const auto& corner : front)
    {
        bool found = false;
        for (std::size_t i = 0; i < 6; ++i)
        {
            const MeshVertex& v = mesh.vertices[mesh.indices[i]];
            if (SamePosition(v.position, corner.x, corner.y, -0.5f))
            {
                found = true;
                EXPECT_FLOAT_EQ(v.texcoord.x, corner.u);
                EXPECT_FLOAT_EQ(v.texcoord.y, corner.v);
            }
        }
        EXPECT_TRUE(found) << corner.x << ", " << corner.y;
    }
    EXPECT_TRUE(failures().empty()) << "no material library, no message";
}

// Without normals: the ridge corners are shared by both faces and get the angle-weighted
// average of the two, the others their own face's normal.
TEST_F(ObjImportTest, MissingNormalsAreComputedFromTheFaces)
{
    const std::vector<ImportedShape> shapes = ImportObj(HerePath("no-normals.obj"));
    ASSERT_EQ(shapes.size(), 1u);
    const MeshData& mesh = shapes[0].mesh;
    EXPECT_EQ(mesh.vertices.size(), 6u);
    EXPECT_EQ(mesh.indices.size(), 12u);
    const float s = std::sqrt(0.5f);
    for (const MeshVertex& v : mesh.vertices)
    {
        if (v.position.x < -0.5f)
            EXPECT_TRUE(Near(v.normal, -s, s, 0));
        else if (v.position.x > 0.5f)
            EXPECT_TRUE(Near(v.normal, s, s, 0));
        else
            EXPECT_TRUE(Near(v.normal, 0, 1, 0)) << "ridge";
    }
}

// A face with a normal at one corner only: that corner keeps it, the others get the face's.
TEST_F(ObjImportTest, CornersWithoutNormalsBesideOnesWithThem)
{
    WriteTextFile("mixed.obj", "v 0 0 0\nv 0 1 0\nv 1 0 0\nvn 1 0 0\nf 1//1 2 3\n");
    const std::vector<ImportedShape> shapes = ImportObj(HerePath("mixed.obj"));
    ASSERT_EQ(shapes.size(), 1u);
    const MeshData& mesh = shapes[0].mesh;
    ASSERT_EQ(mesh.indices.size(), 3u);
    EXPECT_TRUE(Near(mesh.vertices[mesh.indices[0]].normal, 1, 0, 0));
    EXPECT_TRUE(Near(mesh.vertices[mesh.indices[1]].normal, 0, 0, -1));
    EXPECT_TRUE(Near(mesh.vertices[mesh.indices[2]].normal, 0, 0, -1));
}

// Normals as written (a corner of its own for the odd one); texture coordinates (0, 0).
TEST_F(ObjImportTest, MissingTextureCoordinatesAreZeroAndNormalsStayAsWritten)
{
    const std::vector<ImportedShape> shapes = ImportObj(HerePath("no-texcoords.obj"));
    ASSERT_EQ(shapes.size(), 1u);
    const MeshData& mesh = shapes[0].mesh;
    ASSERT_EQ(mesh.vertices.size(), 3u);
    ASSERT_EQ(mesh.indices.size(), 3u);
    const MeshVertex& a = mesh.vertices[mesh.indices[0]];
    const MeshVertex& c = mesh.vertices[mesh.indices[2]];
    EXPECT_TRUE(Near(a.normal, 0, 0, -1));
    EXPECT_TRUE(Near(c.normal, 0.6f, 0, -0.8f));
    for (const MeshVertex& v : mesh.vertices)
    {
        EXPECT_EQ(v.texcoord.x, 0.0f);
        EXPECT_EQ(v.texcoord.y, 0.0f);
    }
}

// Each shape holds only its own corners; the material's fields and its texture as a full path next
// to the model; a shape before any usemtl keeps a blank material and is reported once.
TEST_F(ObjImportTest, MaterialsAndTexturePathsPerShape)
{
    const std::vector<ImportedShape> shapes = ImportObj(HerePath("textured.obj"));
    ASSERT_EQ(shapes.size(), 2u);
    const ImportedShape& plain = shapes[0];
    const ImportedShape& painted = shapes[1];
    EXPECT_EQ(plain.name, String(L"plain"));
    EXPECT_EQ(plain.mesh.vertices.size(), 3u);
    for (const MeshVertex& v : plain.mesh.vertices)
        EXPECT_TRUE(Near(v.normal, 0, 0, -1)) << "computed for a shape without normals";
    EXPECT_TRUE(plain.material.name.empty());
    EXPECT_TRUE(plain.material.diffuseTexture.empty());
    EXPECT_EQ(plain.material.diffuse.r, 1.0) << "a blank material is white";

    EXPECT_EQ(painted.name, String(L"painted"));
    EXPECT_EQ(painted.mesh.vertices.size(), 4u) << "not the file's seven positions";
    EXPECT_EQ(painted.mesh.indices.size(), 6u);
    for (const MeshVertex& v : painted.mesh.vertices)
        EXPECT_FLOAT_EQ(v.position.z, 0.0f);
    const Material& m = painted.material;
    EXPECT_EQ(m.name, String(L"painted"));
    EXPECT_NEAR(m.ambient.r, 0.1, 1e-6);
    EXPECT_NEAR(m.ambient.g, 0.2, 1e-6);
    EXPECT_NEAR(m.ambient.b, 0.3, 1e-6);
    EXPECT_EQ(m.ambient.a, 1.0);
    EXPECT_NEAR(m.specular.g, 0.5, 1e-6);
    EXPECT_FLOAT_EQ(m.shininess, 32.0f);
    EXPECT_FLOAT_EQ(m.ior, 1.5f);
    EXPECT_FLOAT_EQ(m.dissolve, 0.75f);
    EXPECT_EQ(m.illum, 2);
    EXPECT_EQ(m.diffuseTexture, HerePath("checker.png"));
    EXPECT_TRUE(m.ambientTexture.empty());

    const std::vector<String> lines = failures();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], String(L"OBJ ファイル: Material が見つかりません。"));
}

// Files the import refuses whole, each with a logged error: indices past their arrays (also
// relative ones and those of a polygon the loader would drop), a zero index, empty index fields
// and a cut-off file.
TEST_F(ObjImportTest, BrokenFilesAreRefusedWithALoggedError)
{
    const std::string triangle = "v 0 0 0\nv 0 1 0\nv 1 0 0\nvt 0 0\nvn 0 0 -1\n";
    const struct
    {
        const char* name;
        std::string text;
        const wchar_t* message;
    } cases[] = {
        { "out-of-range.obj", "", L"OBJ ファイル: 範囲外のインデックスがあります。" },
        { "normal.obj", triangle + "f 1//1 2//1 3//2\n", L"OBJ ファイル: 範囲外のインデックスがあります。" },
        { "texcoord.obj", triangle + "f 1/1 2/2 3/1\n", L"OBJ ファイル: 範囲外のインデックスがあります。" },
        { "relative.obj", triangle + "f -1 -2 -5\n", L"OBJ ファイル: 範囲外のインデックスがあります。" },
        { "before-first.obj", triangle + "f -4 1 2\n", L"OBJ ファイル: 範囲外のインデックスがあります。" },
        { "quad.obj", triangle + "f 1 2 3 9\n", L"OBJ ファイル: 範囲外のインデックスがあります。" },
        { "second-shape.obj", triangle + "o a\nf 1 2 3\no b\nf 1 2 7\n", L"OBJ ファイル: 範囲外のインデックスがあります。" },
        { "zero.obj", triangle + "f 0 1 2\n", L"Failed parse `f' line" },
        // An empty last field ("v//", "v/vt/") reads as index 0, as the README lists.
        { "empty-normal.obj", triangle + "f 1// 2// 3//\n", L"Failed parse `f' line" },
        { "empty-normal-after-texcoord.obj", triangle + "f 1/1/ 2/1/ 3/1/\n", L"Failed parse `f' line" },
        { "truncated.obj", "", L"Failed parse `f' line" },
        { "missing.obj", "", L"Cannot open file [" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (!c.text.empty())
            WriteTextFile(c.name, c.text);
        takeLog();
        EXPECT_TRUE(ImportObj(HerePath(c.name)).empty());
        const std::vector<String> lines = failures();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].startsWith(c.message)) << lines[0].narrow();
        if (std::string(c.name) == "missing.obj")
        {
            EXPECT_EQ(lines[0], L"Cannot open file [" + HerePath(c.name) + L"]");
        }
    }
}

// Bytes that are no text (a picture, an archive, UTF-16 without its mark) are refused with a
// line rather than read as a model of nothing; text with the control characters text files hold
// (form feeds, tabs, CR LF, an end-of-file mark) and bytes of any code page is read.
TEST_F(ObjImportTest, BytesThatAreNoTextAreRefused)
{
    using namespace std::string_literals;
    const std::string quad = "v 0 0 0\nv 0 1 0\nv 1 0 0\nv 1 1 0\nf 1 2 4 3\n";
    std::string unmarkedUTF16;
    for (const char c : quad)
        unmarkedUTF16 += std::string{ c, '\0' };
    const struct
    {
        const char* name;
        std::string bytes;
        bool read;
    } cases[] = {
        { "a PNG", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89"s, false },
        { "a ZIP", "PK\x03\x04\x14\0\0\0\x08\0"s + quad, false },
        { "UTF-16 without a mark", unmarkedUTF16, false },
        { "one NUL among the lines", quad + "# \0\n"s, false },
        { "an escape among the lines", quad + "# \x1b[0m\n", false },
        { "tabs, a form feed, CR LF and an end-of-file mark", "v\t0 0 0\r\nv 0 1 0\r\n\f\r\nv 1 0 0\r\nv 1 1 0\r\nf 1 2 4 3\r\n\x1a", true },
        { "Latin-1 and Shift_JIS comments", "# caf\xe9\n# \x83\x82\x83\x66\x83\x8b\n" + quad, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteTextFile("bytes.obj", c.bytes);
        takeLog();
        const std::vector<ImportedShape> shapes = ImportObj(HerePath("bytes.obj"));
        const std::vector<String> lines = failures();
        if (c.read)
        {
            EXPECT_TRUE(lines.empty());
            EXPECT_EQ(shapes.size(), 1u);
            if (!shapes.empty())
                EXPECT_EQ(shapes[0].mesh.indices.size(), 6u);
            continue;
        }
        EXPECT_TRUE(shapes.empty());
        EXPECT_EQ(lines, std::vector<String>{ L"OBJ ファイル: テキストのファイルではありません。[" + HerePath("bytes.obj") + L"]" });
    }
}

namespace
{
    // n positions on a circle and one face through all of them, in order: a convex polygon.
    std::string PolygonText(std::size_t n)
    {
        std::string text;
        for (std::size_t i = 0; i < n; ++i)
        {
            const double a = 6.283185307179586 * double(i) / double(n);
            text += "v " + std::to_string(std::cos(a)) + " " + std::to_string(std::sin(a)) + " 0\n";
        }
        text += "f";
        for (std::size_t i = 1; i <= n; ++i)
            text += " " + std::to_string(i);
        return text + "\n";
    }

    // One triangle before the first "o" line, then one more after each of objects "o" lines.
    std::string Objects(std::size_t objects)
    {
        std::string text = "v 0 0 0\nv 0 1 0\nv 1 0 0\nf 1 2 3\n";
        for (std::size_t i = 0; i < objects; ++i)
            text += "o s" + std::to_string(i) + "\nf 1 2 3\n";
        return text;
    }

    // count objects, each begun by one line per start (the start and the object's number), and
    // each with one triangle unless faces is false.
    std::string Shapes(std::size_t count, std::initializer_list<const char*> starts, bool faces = true)
    {
        std::string text = "v 0 0 0\nv 0 1 0\nv 1 0 0\n";
        for (std::size_t i = 0; i < count; ++i)
        {
            for (const char* start : starts)
                text += start + std::to_string(i) + "\n";
            if (faces)
                text += "f 1 2 3\n";
        }
        return text;
    }

    // A library of count materials, each with four textures of names of its own.
    std::string Materials(std::size_t count)
    {
        std::string text;
        for (std::size_t i = 0; i < count; ++i)
        {
            const std::string n = std::to_string(i);
            text += "newmtl m" + n + "\nmap_Ka a" + n + ".png\nmap_Kd d" + n + ".png\nmap_Ks s" + n + ".png\nmap_Ns n" + n + ".png\n";
        }
        return text;
    }

    std::string UsingMaterials(const std::string& library)
    {
        return "mtllib " + library + "\nv 0 0 0\nv 0 1 0\nv 1 0 0\nusemtl m1\nf 1 2 3\n";
    }
}

// Files crafted to cost far more than their size: each is refused before the loader works on
// it, with a logged error, and the same file at the limit is read whole.
TEST_F(ObjImportTest, FilesBeyondTheLimitsAreRefusedAndFilesAtThemRead)
{
    WriteTextFile("at-limit.mtl", Materials(ObjLimits::Materials));
    WriteTextFile("beyond-limit.mtl", Materials(ObjLimits::Materials + 1));
    WriteTextFile("half.mtl", Materials(ObjLimits::Materials / 2 + 1));
    const struct
    {
        const char* name;
        std::string text;
        const wchar_t* message; // null: read
        std::size_t shapes;
    } cases[] = {
        { "corners-at-limit.obj", PolygonText(ObjLimits::FaceCorners), nullptr, 1 },
        { "shapes-at-limit.obj", Objects(ObjLimits::Shapes - 1), nullptr, ObjLimits::Shapes },
        { "shapes-beyond.obj", Objects(ObjLimits::Shapes), L"OBJ ファイル: シェイプが 16384 個を超えます。[", 0 },
        { "objects-at-limit.obj", Shapes(ObjLimits::Shapes, { "o s" }), nullptr, ObjLimits::Shapes },
        { "objects-beyond.obj", Shapes(ObjLimits::Shapes + 1, { "o s" }), L"OBJ ファイル: シェイプが 16384 個を超えます。[", 0 },
        // An exporter's "o name" and "g name" before each object's faces begin one shape.
        { "object-groups-at-limit.obj", Shapes(ObjLimits::Shapes, { "o s", "g s" }), nullptr, ObjLimits::Shapes },
        { "object-groups-beyond.obj", Shapes(ObjLimits::Shapes + 1, { "o s", "g s" }), L"OBJ ファイル: シェイプが 16384 個を超えます。[", 0 },
        { "empty-groups.obj", Shapes(ObjLimits::Shapes + 1, { "g e" }, false) + "g last\nf 1 2 3\n", nullptr, 1 },
        { "materials-at-limit.obj", UsingMaterials("at-limit.mtl"), nullptr, 1 },
        { "materials-beyond.obj", UsingMaterials("beyond-limit.mtl"), L"OBJ ファイル: マテリアルが 4096 個を超えます。[", 0 },
        // The count is over all the libraries of the file; one named twice is read once.
        { "one-library-twice.obj", "mtllib half.mtl\n" + UsingMaterials("half.mtl"), nullptr, 1 },
        { "two-halves.obj", "mtllib half.mtl\nmtllib at-limit.mtl\n" + Objects(1), L"OBJ ファイル: マテリアルが 4096 個を超えます。[", 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteTextFile(c.name, c.text);
        takeLog();
        const std::vector<ImportedShape> shapes = ImportObj(HerePath(c.name));
        const std::vector<String> lines = failures();
        EXPECT_EQ(shapes.size(), c.shapes);
        if (c.message)
        {
            EXPECT_EQ(lines.size(), 1u);
            if (lines.empty())
                continue;
            EXPECT_TRUE(lines[0].startsWith(c.message)) << lines[0].narrow();
            EXPECT_TRUE(lines[0].endsWith(HerePath(c.name) + L"]")) << lines[0].narrow();
        }
        else
        {
            EXPECT_TRUE(lines.empty()) << (lines.empty() ? std::string() : lines[0].narrow());
        }
    }
}

// What a file at the limits reads to: the polygon's triangles, and each material's four textures
// as full paths next to the model.
TEST_F(ObjImportTest, ALargePolygonAndManyTexturedMaterialsReadCorrectly)
{
    WriteTextFile("polygon.obj", PolygonText(ObjLimits::FaceCorners));
    const std::vector<ImportedShape> polygon = ImportObj(HerePath("polygon.obj"));
    ASSERT_EQ(polygon.size(), 1u);
    EXPECT_EQ(polygon[0].mesh.vertices.size(), ObjLimits::FaceCorners);
    EXPECT_EQ(polygon[0].mesh.indices.size(), 3 * (ObjLimits::FaceCorners - 2));
    for (const uint32 index : polygon[0].mesh.indices)
        ASSERT_LT(index, ObjLimits::FaceCorners);

    WriteTextFile("textures.mtl", Materials(ObjLimits::Materials));
    std::string text = "mtllib textures.mtl\nv 0 0 0\nv 0 1 0\nv 1 0 0\n";
    for (const int used : { 0, 1234, 4095, 1234 })
        text += "o s" + std::to_string(used) + "\nusemtl m" + std::to_string(used) + "\nf 1 2 3\n";
    WriteTextFile("textures.obj", text);
    const std::vector<ImportedShape> shapes = ImportObj(HerePath("textures.obj"));
    ASSERT_EQ(shapes.size(), 4u);
    const int used[] = { 0, 1234, 4095, 1234 };
    for (std::size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const Material& m = shapes[i].material;
        const std::string n = std::to_string(used[i]);
        EXPECT_EQ(m.name, Widen("m" + n));
        EXPECT_EQ(m.ambientTexture, HerePath("a" + n + ".png"));
        EXPECT_EQ(m.diffuseTexture, HerePath("d" + n + ".png"));
        EXPECT_EQ(m.specularTexture, HerePath("s" + n + ".png"));
        EXPECT_EQ(m.shininessTexture, HerePath("n" + n + ".png"));
    }
    EXPECT_TRUE(failures().empty());
}

namespace
{
    struct Point3
    {
        double x, y, z;
    };

    Point3 Minus(const Point3& a, const Point3& b) { return { a.x - b.x, a.y - b.y, a.z - b.z }; }
    Point3 Cross(const Point3& a, const Point3& b)
    {
        return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
    }
    double Dot(const Point3& a, const Point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    Point3 At(const MeshVertex& v) { return { v.position.x, v.position.y, v.position.z }; }

    // Twice the polygon's area vector: its normal in its own winding, as long as twice its area.
    Point3 AreaVector(const std::vector<Point3>& polygon)
    {
        Point3 sum{ 0, 0, 0 };
        for (std::size_t i = 0; i < polygon.size(); ++i)
        {
            const Point3 c = Cross(polygon[i], polygon[(i + 1) % polygon.size()]);
            sum = { sum.x + c.x, sum.y + c.y, sum.z + c.z };
        }
        return sum;
    }

    // Whether p, in the polygon's plane, lies inside it (even-odd rule, seen along normal).
    bool Inside(const std::vector<Point3>& polygon, const Point3& p, const Point3& normal)
    {
        const auto flat = [&](const Point3& q) {
            if (std::fabs(normal.x) >= std::fabs(normal.y) && std::fabs(normal.x) >= std::fabs(normal.z))
                return std::make_pair(q.y, q.z);
            if (std::fabs(normal.y) >= std::fabs(normal.z))
                return std::make_pair(q.z, q.x);
            return std::make_pair(q.x, q.y);
        };
        const auto [px, py] = flat(p);
        bool inside = false;
        for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++)
        {
            const auto [xi, yi] = flat(polygon[i]);
            const auto [xj, yj] = flat(polygon[j]);
            if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi)
                inside = !inside;
        }
        return inside;
    }

    std::string ObjOf(const std::vector<std::pair<std::string, std::vector<Point3>>>& polygons)
    {
        std::string text;
        std::size_t first = 1;
        for (const auto& [name, polygon] : polygons)
        {
            text += "o " + name + "\n";
            for (const Point3& p : polygon)
                text += "v " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z) + "\n";
            text += "f";
            for (std::size_t i = 0; i < polygon.size(); ++i)
                text += " " + std::to_string(first + i);
            text += "\n";
            first += polygon.size();
        }
        return text;
    }
}

// Concave polygons in the three planes, wound either way, become their n - 2 triangles: each in
// the polygon's own winding, inside it, and together covering it exactly once.
TEST_F(ObjImportTest, ConcavePolygonsBecomeTrianglesThatCoverThemInTheirWinding)
{
    const std::vector<std::pair<std::string, std::vector<Point3>>> polygons = {
        // A square with a notch, counter-clockwise seen from +z.
        { "notch", { { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 2, 1, 0 }, { 0, 4, 0 } } },
        // A U on the plane x = 2, clockwise seen from +x.
        { "u", { { 2, 0, 3 }, { 2, 1, 3 }, { 2, 1, 1 }, { 2, 2, 1 }, { 2, 2, 3 }, { 2, 3, 3 }, { 2, 3, 0 }, { 2, 0, 0 } } },
        // A comb of two teeth on the plane y = 1, counter-clockwise seen from +y.
        { "comb", { { 0, 1, 0 }, { 0, 1, 3 }, { 1, 1, 3 }, { 1, 1, 1 }, { 2, 1, 1 }, { 2, 1, 3 }, { 3, 1, 0 } } },
        // A spiral band on the plane z = x / 4 + y / 2, out of every axis plane.
        { "spiral", { { 0, 0, 0 }, { 5, 0, 1.25 }, { 5, 5, 3.75 }, { 1, 5, 2.75 }, { 1, 2, 1.25 }, { 3, 2, 1.75 }, { 3, 3, 2.25 }, { 2, 3, 2 }, { 2, 4, 2.5 }, { 4, 4, 3 }, { 4, 1, 1.5 }, { 0, 1, 0.5 } } },
    };
    WriteTextFile("concave.obj", ObjOf(polygons));
    const std::vector<ImportedShape> shapes = ImportObj(HerePath("concave.obj"));
    ASSERT_EQ(shapes.size(), polygons.size());
    for (std::size_t s = 0; s < polygons.size(); ++s)
    {
        const auto& [name, polygon] = polygons[s];
        SCOPED_TRACE(name);
        const MeshData& mesh = shapes[s].mesh;
        EXPECT_EQ(mesh.vertices.size(), polygon.size());
        ASSERT_EQ(mesh.indices.size(), 3 * (polygon.size() - 2));
        const Point3 area = AreaVector(polygon);
        const double twiceArea = std::sqrt(Dot(area, area));
        double covered = 0.0;
        for (std::size_t t = 0; t < mesh.indices.size(); t += 3)
        {
            const Point3 a = At(mesh.vertices[mesh.indices[t]]);
            const Point3 b = At(mesh.vertices[mesh.indices[t + 1]]);
            const Point3 c = At(mesh.vertices[mesh.indices[t + 2]]);
            const double along = Dot(Cross(Minus(b, a), Minus(c, a)), area) / twiceArea;
            EXPECT_GT(along, 1e-3) << "triangle " << t / 3 << " turns the polygon's way";
            covered += along;
            const Point3 centre{ (a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3 };
            EXPECT_TRUE(Inside(polygon, centre, area)) << "triangle " << t / 3;
        }
        EXPECT_NEAR(covered, twiceArea, 1e-3 * twiceArea);
    }
    EXPECT_TRUE(takeLog().empty());
}

// Degenerate polygons: what has an area is triangulated; the triangles a face's corners do not
// make (of the corners' count less two) are counted in one warning for the file, those of
// corners that add no area too (a shape left with no triangle stays a shape, with an empty mesh).
TEST_F(ObjImportTest, DegeneratePolygonsKeepWhatHasAnAreaAndTheRestIsLogged)
{
    const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 3 0 0\nv 0.5 0 0\n";
    const struct
    {
        const char* name;
        std::string faces;
        double area; // of the second shape's triangles
        const wchar_t* warning;
    } cases[] = {
        { "a repeated corner", "f 1 2 2 3 4\n", 1.0, L"OBJ ファイル: 縮退した面の三角形 1 個を作れませんでした。[" },
        { "a corner on an edge", "f 1 7 2 3 4\n", 1.0, nullptr },
        { "a spike out and back along an edge", "f 1 2 5 2 3 4\n", 1.0, L"OBJ ファイル: 縮退した面の三角形 2 個を作れませんでした。[" },
        { "every corner on one line", "f 1 7 2 5 6\n", 0.0, L"OBJ ファイル: 縮退した面の三角形 3 個を作れませんでした。[" },
        { "every corner at one point", "f 1 1 1 1\n", 0.0, L"OBJ ファイル: 縮退した面の三角形 2 個を作れませんでした。[" },
        { "two corners", "f 1 2\n", 0.0, L"OBJ ファイル: 頂点が 3 個に満たない面 1 個を読み飛ばしました。[" },
        { "a line beside a square", "f 1 7 2 5 6\nf 1 2 3 4\n", 1.0, L"OBJ ファイル: 縮退した面の三角形 3 個を作れませんでした。[" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteTextFile("degenerate.obj", square + "o good\nf 1 2 3\no odd\n" + c.faces);
        takeLog();
        const std::vector<ImportedShape> shapes = ImportObj(HerePath("degenerate.obj"));
        std::vector<String> warnings;
        for (const LoggedLine& line : takeLog())
        {
            EXPECT_EQ(line.level, LogLevel::Warning) << line.text.narrow();
            warnings.push_back(line.text);
        }
        ASSERT_EQ(shapes.size(), 2u);
        EXPECT_EQ(shapes[0].mesh.indices.size(), 3u);
        const MeshData& mesh = shapes[1].mesh;
        double area = 0.0;
        for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
        {
            const Point3 a = At(mesh.vertices[mesh.indices[t]]);
            const Point3 b = At(mesh.vertices[mesh.indices[t + 1]]);
            const Point3 c = At(mesh.vertices[mesh.indices[t + 2]]);
            const double z = Cross(Minus(b, a), Minus(c, a)).z / 2;
            EXPECT_GE(z, 0.0) << "triangle " << t / 3 << " turns the polygon's way";
            area += z;
        }
        EXPECT_NEAR(area, c.area, 1e-6);
        if (c.warning)
        {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_TRUE(warnings[0].startsWith(c.warning)) << warnings[0].narrow();
            EXPECT_TRUE(warnings[0].endsWith(HerePath("degenerate.obj") + L"]")) << warnings[0].narrow();
        }
        else
        {
            EXPECT_TRUE(warnings.empty()) << warnings[0].narrow();
        }
    }
}

// Texture options before a texture's name, each with its own count of values (one to three
// numbers for -o, -s and -t), are skipped: the name is what follows, to the end of the line.
TEST_F(ObjImportTest, TextureOptionsBeforeTheNameAreSkipped)
{
    const struct
    {
        const char* line;
        const char* name;
    } cases[] = {
        { "map_Kd x.jpg", "x.jpg" },
        { "map_Kd -o 0.1 x.jpg", "x.jpg" },
        { "map_Kd -o 0.1 0.2 x.jpg", "x.jpg" },
        { "map_Kd -o 0.1 0.2 0.3 x.jpg", "x.jpg" },
        { "map_Kd -s 0.1 0.2 x.jpg", "x.jpg" },
        { "map_Kd -t -1e-2 x.jpg", "x.jpg" },
        { "map_Kd -s 2 -o .5 1 x.jpg", "x.jpg" },
        { "map_Kd -bm 1 x.jpg", "x.jpg" },
        { "map_Kd -boost 2.5 x.jpg", "x.jpg" },
        { "map_Kd -texres 512 x.jpg", "x.jpg" },
        { "map_Kd -mm 0 1 x.jpg", "x.jpg" },
        { "map_Kd -clamp on x.jpg", "x.jpg" },
        { "map_Kd -blendu on -blendv off -cc on x.jpg", "x.jpg" },
        { "map_Kd -imfchan r x.jpg", "x.jpg" },
        { "map_Kd -o 1 2 3 1.png", "1.png" },
        { "map_Kd -o 0.1 my texture.jpg", "my texture.jpg" },
        { "map_Kd\t-s 1\t x.jpg \t", "x.jpg" },
        { "map_Kd -clamp x.jpg", "x.jpg" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        WriteTextFile("options.mtl", std::string("newmtl m\n") + c.line + "\nmap_Ka -o 0.1 a.jpg\nmap_Ks -s 0.5 0.5 s.jpg\n"
                                     "map_Ns -t 1 2 n.jpg\n");
        WriteTextFile("options.obj", "mtllib options.mtl\nv 0 0 0\nv 0 1 0\nv 1 0 0\nusemtl m\nf 1 2 3\n");
        const std::vector<ImportedShape> shapes = ImportObj(HerePath("options.obj"));
        ASSERT_EQ(shapes.size(), 1u);
        EXPECT_EQ(shapes[0].material.diffuseTexture, HerePath(c.name));
        EXPECT_EQ(shapes[0].material.ambientTexture, HerePath("a.jpg"));
        EXPECT_EQ(shapes[0].material.specularTexture, HerePath("s.jpg"));
        EXPECT_EQ(shapes[0].material.shininessTexture, HerePath("n.jpg"));
    }
}

// Each distinct material library is read once per import, whether it loaded, is missing or was
// refused, however many "mtllib" lines name it.
TEST_F(ObjImportTest, EachMaterialLibraryIsReadOncePerImport)
{
    WriteTextFile("two.mtl", Materials(2));
    WriteTextFile("beyond.mtl", Materials(ObjLimits::Materials + 1));
    const auto repeated = [](const std::string& line) {
        std::string text;
        for (int i = 0; i < 2000; ++i)
            text += line + "\n";
        return text;
    };
    const struct
    {
        const char* name;
        std::string text;
        std::size_t shapes;
        std::map<std::wstring, int> reads;
    } cases[] = {
        { "missing.obj", repeated("mtllib missing.mtl") + UsingMaterials("two.mtl"), 1,
          { { L"missing.obj", 1 }, { L"missing.mtl", 1 }, { L"two.mtl", 1 } } },
        { "either.obj", repeated("mtllib missing.mtl two.mtl") + UsingMaterials("two.mtl"), 1,
          { { L"either.obj", 1 }, { L"missing.mtl two.mtl", 1 }, { L"missing.mtl", 1 }, { L"two.mtl", 1 } } },
        { "refused.obj", repeated("mtllib beyond.mtl") + UsingMaterials("two.mtl"), 0,
          { { L"refused.obj", 1 }, { L"beyond.mtl", 1 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteTextFile(c.name, c.text);
        std::map<std::wstring, int> reads;
        const ObjFileReader counting = [&](const String& path, std::string& text) {
            const std::filesystem::path file(static_cast<const std::wstring&>(path));
            ++reads[file.filename().wstring()];
            std::ifstream in(file, std::ios::binary);
            if (!in)
                return false;
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            return true;
        };
        EXPECT_EQ(ImportObj(HerePath(c.name), counting).size(), c.shapes);
        EXPECT_EQ(reads, c.reads);
    }
}

// An "mtllib" line may name several libraries, as exporters write it: the materials of every one
// are there, each library read once (one named again on a later line too), a missing one among
// them costing only its own materials.
TEST_F(ObjImportTest, EveryLibraryOfAnMtllibLineIsRead)
{
    WriteTextFile("lib-a.mtl", "newmtl red\nKd 1 0 0\n");
    WriteTextFile("lib-b.mtl", "newmtl green\nKd 0 1 0\n");
    WriteTextFile("lib-c.mtl", "newmtl blue\nKd 0 0 1\n");
    const std::string shapes = "v 0 0 0\nv 0 1 0\nv 1 0 0\no a\nusemtl red\nf 1 2 3\no b\nusemtl green\nf 1 2 3\n"
                               "o c\nusemtl blue\nf 1 2 3\n";
    const struct
    {
        const char* name;
        std::string libraries;
        std::vector<std::wstring> materials; // of shapes a, b and c
        std::map<std::wstring, int> reads;
    } cases[] = {
        // The whole rest of each line is tried first, as one name (a name may hold blanks).
        { "three on one line", "mtllib lib-a.mtl lib-b.mtl lib-c.mtl\n", { L"red", L"green", L"blue" },
          { { L"lib-a.mtl lib-b.mtl lib-c.mtl", 1 }, { L"lib-a.mtl", 1 }, { L"lib-b.mtl", 1 }, { L"lib-c.mtl", 1 } } },
        { "two lines, one named again", "mtllib lib-a.mtl lib-b.mtl\nmtllib lib-b.mtl lib-c.mtl\n", { L"red", L"green", L"blue" },
          { { L"lib-a.mtl lib-b.mtl", 1 }, { L"lib-b.mtl lib-c.mtl", 1 }, { L"lib-a.mtl", 1 }, { L"lib-b.mtl", 1 }, { L"lib-c.mtl", 1 } } },
        { "a missing one between", "mtllib lib-a.mtl missing.mtl lib-c.mtl\n", { L"red", L"", L"blue" },
          { { L"lib-a.mtl missing.mtl lib-c.mtl", 1 }, { L"lib-a.mtl", 1 }, { L"missing.mtl", 1 }, { L"lib-c.mtl", 1 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteTextFile("libraries.obj", c.libraries + shapes);
        std::map<std::wstring, int> reads;
        const ObjFileReader counting = [&](const String& path, std::string& text) {
            const std::filesystem::path file(static_cast<const std::wstring&>(path));
            if (file.extension() == ".mtl")
                ++reads[file.filename().wstring()];
            std::ifstream in(file, std::ios::binary);
            if (!in)
                return false;
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            return true;
        };
        const std::vector<ImportedShape> imported = ImportObj(HerePath("libraries.obj"), counting);
        ASSERT_EQ(imported.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(imported[i].material.name, String(c.materials[i])) << "shape " << i;
        EXPECT_EQ(reads, c.reads);
    }
}

// "mtllib my model.mtl", as Blender writes it for "my model.blend": the library of the whole name
// is read and its words are not tried, so the material is there and nothing is logged. When no
// library has the whole name, its words are libraries of their own, and only a missing word is said.
TEST_F(ObjImportTest, AnMtllibLineNamesTheLibraryOfItsWholeRestFirst)
{
    takeLog();
    const std::vector<ImportedShape> shapes = ImportObj(HerePath("my model.obj"));
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].material.name, String(L"Material"));
    EXPECT_NEAR(shapes[0].material.diffuse.r, 0.8, 1e-6);
    EXPECT_NEAR(shapes[0].material.diffuse.g, 0.1, 1e-6);
    EXPECT_TRUE(takeLog().empty());

    WriteTextFile("my.mtl", "newmtl Material\nKd 0 0 1\n");
    WriteTextFile("words.obj", "mtllib my.mtl missing.mtl\nv 0 0 0\nv 0 1 0\nv 1 0 0\nusemtl Material\nf 1 2 3\n");
    const std::vector<ImportedShape> words = ImportObj(HerePath("words.obj"));
    ASSERT_EQ(words.size(), 1u);
    EXPECT_NEAR(words[0].material.diffuse.b, 1.0, 1e-6);
    const std::vector<LoggedLine> lines = takeLog();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].text.startsWith(L"OBJ ファイル: マテリアルライブラリ \"missing.mtl\" を読み込めません。")) << lines[0].text.narrow();
}

// A face of more corners than the ear clipping takes is read, not the whole model refused: a
// convex one as a fan of its corners, a concave one passed over with a line while the rest of
// the model stays. Counts of 256 corners and more (the loader keeps a count in a byte, 259 reads
// as 3) take their own corners, and the faces after them theirs.
TEST_F(ObjImportTest, FacesOfMoreCornersThanTheEarClippingTakesAreRead)
{
    for (const std::size_t n : { ObjLimits::FaceCorners + 1, std::size_t{259}, std::size_t{512}, std::size_t{3000} })
    {
        SCOPED_TRACE(n);
        // The polygon, then a triangle of its own after it.
        std::string text = PolygonText(n) + "v 5 5 0\nv 5 6 0\nv 6 5 0\nf -3 -2 -1\n";
        WriteTextFile("large.obj", text);
        takeLog();
        const std::vector<ImportedShape> shapes = ImportObj(HerePath("large.obj"));
        EXPECT_TRUE(takeLog().empty());
        ASSERT_EQ(shapes.size(), 1u);
        const MeshData& mesh = shapes[0].mesh;
        EXPECT_EQ(mesh.vertices.size(), n + 3);
        ASSERT_EQ(mesh.indices.size(), 3 * (n - 2) + 3);
        // Every triangle of the fan has the polygon's winding (counter-clockwise seen from +z)
        // and together they cover its area.
        double area = 0.0;
        for (std::size_t t = 0; t + 3 <= mesh.indices.size() - 3; t += 3)
        {
            const Float3& a = mesh.vertices[mesh.indices[t]].position;
            const Float3& b = mesh.vertices[mesh.indices[t + 1]].position;
            const Float3& c = mesh.vertices[mesh.indices[t + 2]].position;
            const double twice = (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
            ASSERT_GE(twice, -1e-9) << "triangle " << t / 3;
            area += twice / 2.0;
        }
        EXPECT_NEAR(area, 0.5 * double(n) * std::sin(6.283185307179586 / double(n)), 1e-3);
        const std::size_t last = mesh.indices.size() - 3;
        EXPECT_TRUE(SamePosition(mesh.vertices[mesh.indices[last]].position, 5, 5, 0)) << "the triangle after it is its own";
    }

    // A star of 600 corners is concave: passed over with a warning; the triangle after it stays.
    std::string star;
    for (std::size_t i = 0; i < 600; ++i)
    {
        const double a = 6.283185307179586 * double(i) / 600.0, r = i % 2 ? 0.5 : 1.0;
        star += "v " + std::to_string(r * std::cos(a)) + " " + std::to_string(r * std::sin(a)) + " 0\n";
    }
    star += "f";
    for (std::size_t i = 1; i <= 600; ++i)
        star += " " + std::to_string(i);
    star += "\nv 5 5 0\nv 5 6 0\nv 6 5 0\nf -3 -2 -1\n";
    WriteTextFile("star.obj", star);
    takeLog();
    const std::vector<ImportedShape> shapes = ImportObj(HerePath("star.obj"));
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].mesh.indices.size(), 3u);
    const std::vector<LoggedLine> lines = takeLog();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogLevel::Warning);
    EXPECT_TRUE(lines[0].text.startsWith(L"OBJ ファイル: 頂点が 256 個を超える凹んだ面 1 個は")) << lines[0].text.narrow();
}

// Exporters write UTF-8 with a byte-order mark, and some UTF-16 (either byte order, with its
// mark): the model and its library read as the plain UTF-8 file does, the first line included.
TEST_F(ObjImportTest, ByteOrderMarksAndUTF16TextReadAsPlainUTF8)
{
    const std::string obj = "mtllib marked.mtl\nv 0 0 0\nv 0 1 0\nv 1 0 0\nv 1 1 0\nusemtl green\nf 1 2 4 3\n";
    const std::string mtl = "newmtl green\nKd 0 1 0\n";
    const auto utf16 = [](const std::string& utf8, bool little) {
        const String text = FromUTF8(utf8);
        std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
        for (const wchar_t unit : static_cast<const std::wstring&>(text))
        {
            const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>((unit >> 8) & 0xFF);
            bytes += little ? std::string{ low, high } : std::string{ high, low };
        }
        return bytes;
    };
    const struct
    {
        const char* name;
        std::string obj, mtl;
    } cases[] = {
        { "UTF-8 with a mark", "\xEF\xBB\xBF" + obj, "\xEF\xBB\xBF" + mtl },
        { "UTF-16, little-endian", utf16(obj, true), utf16(mtl, true) },
        { "UTF-16, big-endian", utf16(obj, false), utf16(mtl, false) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteTextFile("marked.obj", c.obj);
        WriteTextFile("marked.mtl", c.mtl);
        takeLog();
        const std::vector<ImportedShape> shapes = ImportObj(HerePath("marked.obj"));
        EXPECT_TRUE(failures().empty());
        ASSERT_EQ(shapes.size(), 1u);
        EXPECT_EQ(shapes[0].mesh.vertices.size(), 4u);
        EXPECT_EQ(shapes[0].mesh.indices.size(), 6u);
        for (const MeshVertex& v : shapes[0].mesh.vertices)
            EXPECT_FLOAT_EQ(v.position.z, 0.0f);
        EXPECT_EQ(shapes[0].material.name, String(L"green"));
        EXPECT_NEAR(shapes[0].material.diffuse.g, 1.0, 1e-6);
    }
}

// Exporters change the material within one object ("usemtl" between its faces): each material
// the object's faces use is a node of the object's name, in the order the materials first
// appear, with the faces of that material; faces of an unknown material make a node with a
// blank material, reported; a library that cannot be read is named in a warning.
TEST_F(ObjImportTest, AnObjectWhoseFacesChangeMaterialIsANodePerMaterial)
{
    WriteTextFile("two.mtl", "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n");
    const std::string quad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\n";
    WriteTextFile("changing.obj", "mtllib two.mtl\nmtllib absent.mtl\n" + quad
                                      + "o box\nusemtl red\nf 1 2 3 4\nusemtl blue\nf 2 5 6 3\nusemtl red\nf 1 2 3\n"
                                        "usemtl nosuch\nf 2 5 6\n");
    takeLog();
    const std::vector<ImportedShape> shapes = ImportObj(HerePath("changing.obj"));
    std::vector<String> lines;
    for (const LoggedLine& line : takeLog())
        lines.push_back(line.text);
    ASSERT_EQ(shapes.size(), 3u);
    const struct
    {
        const wchar_t* material;
        std::size_t triangles;
    } expected[] = { { L"red", 3 }, { L"blue", 2 }, { L"", 1 } };
    for (std::size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(shapes[i].name, String(L"box"));
        EXPECT_EQ(shapes[i].material.name, String(expected[i].material));
        EXPECT_EQ(shapes[i].mesh.indices.size(), 3 * expected[i].triangles);
    }
    EXPECT_NEAR(shapes[1].material.diffuse.b, 1.0, 1e-6);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], String(L"OBJ ファイル: Material が見つかりません。"));
    EXPECT_EQ(lines[1], L"OBJ ファイル: マテリアルライブラリ \"absent.mtl\" を読み込めません。[" + HerePath("changing.obj") + L"]");
}

// Exporters write names in UTF-8: a library's file name, an object's and a material's name read
// as such; a name that is not UTF-8 is read in the system's code page, as before.
TEST_F(ObjImportTest, NamesWrittenInUTF8ReadAsWritten)
{
    const auto write = [](const std::wstring& name, const std::wstring& text) {
        std::ofstream out(std::filesystem::path(name), std::ios::binary | std::ios::trunc);
        out << ToUTF8(StringView(text));
        ASSERT_TRUE(out.good());
    };
    const auto here = [](const std::wstring& name) {
        return FileSystem::FullPath(String((std::filesystem::current_path() / name).wstring()));
    };
    write(L"材質.mtl", L"newmtl 赤い布\nKd 1 0 0\nmap_Kd 布.png\n");
    write(L"named.obj", L"mtllib 材質.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\no 箱\nusemtl 赤い布\nf 1 2 3\n");
    takeLog();
    const std::vector<ImportedShape> shapes = ImportObj(here(L"named.obj"));
    EXPECT_TRUE(takeLog().empty());
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].name, String(L"箱"));
    EXPECT_EQ(shapes[0].material.name, String(L"赤い布"));
    EXPECT_EQ(shapes[0].material.diffuseTexture, here(L"布.png"));
}
