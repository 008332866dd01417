// The OBJ import over the fixtures: one vertex per distinct corner within a shape, the normals and
// texture coordinates of each corner, the materials, and the files it refuses.
#include "tests/logic/runtime-services/ServicesFixture.hpp"

#include <cmath>
#include <set>
#include <string>
#include <tuple>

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
// relative ones and those of a polygon the loader would drop), a zero index and a cut-off file.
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
        { "truncated.obj", "", L"Failed parse `f' line" },
        { "missing.obj", "", L"OBJ ファイル: ファイルを開けません。[" },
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
        { "corners-beyond.obj", PolygonText(ObjLimits::FaceCorners + 1), L"OBJ ファイル: 頂点が 256 個を超える面があります。[", 0 },
        { "shapes-at-limit.obj", Objects(ObjLimits::Shapes - 1), nullptr, ObjLimits::Shapes },
        { "shapes-beyond.obj", Objects(ObjLimits::Shapes), L"OBJ ファイル: シェイプが 16384 個を超えます。[", 0 },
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
