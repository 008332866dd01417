// The model component over a mesh component that keeps the data it is given: ids, the nodes'
// meshes, the messages of refused files, and the texture assets registered while models use them.
#include "tests/logic/runtime-services/ServicesFixture.hpp"

#include "engine/runtime/assets/IZarnetAsset.hpp"
#include "engine/render3d/IZarnetModel.hpp"
#include "tests/logic/render3d/ObjFixtures.hpp"

using namespace zarn;
using namespace zarn::test;

namespace
{
    // Hands out ids 1, 2, ... and keeps each mesh's data until it is released.
    class FakeMesh final : public IZarnetMesh
    {
    public:
        bool init() override { return true; }
        uint32 create(const MeshData& data, bool) override
        {
            // The id is the vector's size after the push, so mesh n sits at index n - 1 and 0
            // stays free to mean no mesh: the first mesh gets id 1 and is meshes[0].
            meshes.push_back(data);
            live.push_back(true);
            return static_cast<uint32>(meshes.size());
        }
        void release(uint32 id) override
        {
            // Only the flag changes. The data and its slot stay, so later ids do not shift and a
            // test can still look at a released mesh. Zero and ids beyond the last one are
            // ignored.
            if (id != 0 && id <= live.size())
                live[id - 1] = false;
        }
        // Zero counts as an empty mesh; another id must be one that create returned, since the
        // index is not checked.
        uint32 vertexCount(uint32 id) override { return id ? static_cast<uint32>(meshes[id - 1].vertices.size()) : 0; }
        uint32 indexCount(uint32 id) override { return id ? static_cast<uint32>(meshes[id - 1].indices.size()) : 0; }
        OrientedBox boundingBox(uint32) override { return {}; }
        bool updateIndices(uint32, const std::vector<uint32>&, bool) override { return false; }
        bool updateVertices(uint32, const std::vector<MeshVertex>&, bool) override { return false; }
        void bind(uint32) override {}

        // Parallel to live: create appends to both, so one index serves both.
        std::vector<MeshData> meshes;
        std::vector<bool> live;
    };

    const String TextureGroup = L"Texture";

    class ModelTest : public ServicesTest
    {
    protected:
        void SetUp() override
        {
            ServicesTest::SetUp();
            // A borrowed pointer: the unique_ptr is handed to install, and the tests only look
            // into the fake through it.
            meshes = &install(&ZarnetEngine::mesh, std::make_unique<FakeMesh>());
            ASSERT_TRUE(GetModel()->init());
            WriteObjFixtures();
            // Drops what the set-up logged, so that a test sees only its own lines.
            takeLog();
        }

        // Matches the start of a line at level Fail and leaves the log as it is, so several texts
        // can be checked in a row. An empty text matches any Fail line.
        bool wasLogged(const String& text)
        {
            for (const LoggedLine& line : logged)
                if (line.level == LogLevel::Fail && line.text.startsWith(text))
                    return true;
            return false;
        }

        FakeMesh* meshes = nullptr;
    };
}

TEST_F(ModelTest, NodesCarryTheirMeshesAndMaterials)
{
    IZarnetModel& models = *GetModel();
    const uint32 id = models.create(HerePath("textured.obj"));
    ASSERT_NE(id, 0u);
    const std::vector<ModelNode>& nodes = models.getNodes(id);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].name, String(L"plain"));
    EXPECT_EQ(nodes[1].name, String(L"painted"));
    ASSERT_EQ(meshes->meshes.size(), 2u);
    // Each node got one mesh, in node order, so the second holds id 2 and its data is meshes[1].
    EXPECT_EQ(nodes[1].mesh.id(), 2u);
    EXPECT_EQ(meshes->meshes[1].vertices.size(), 4u);
    EXPECT_EQ(nodes[1].mesh.indexCount(), 6u);
    // Only the path is compared; the fixtures write no checker.png.
    EXPECT_EQ(nodes[1].material.diffuseTexture, HerePath("checker.png"));

    models.release(id);
    EXPECT_TRUE(models.getNodes(id).empty());
    EXPECT_FALSE(meshes->live[0] || meshes->live[1]) << "the nodes' meshes go with the model";
}

TEST_F(ModelTest, RefusedPathsGiveIdZeroAndTheirMessages)
{
    IZarnetModel& models = *GetModel();
    EXPECT_EQ(models.create(L""), 0u);
    EXPECT_TRUE(wasLogged(L"CModel: 空のファイルパスです。"));
    const struct
    {
        const char* name;
        const wchar_t* cause;
    } cases[] = {
        { "missing.obj", L"Cannot open file [" },
        { "out-of-range.obj", L"OBJ ファイル: 範囲外のインデックスがあります。" },
        { "truncated.obj", L"Failed parse `f' line" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The closing message is the same for each case, so without this a line left by the
        // previous case would satisfy the check.
        takeLog();
        EXPECT_EQ(models.create(HerePath(c.name)), 0u);
        EXPECT_TRUE(wasLogged(c.cause));
        EXPECT_TRUE(wasLogged(L"CModel: Model の作成に失敗しました。"));
    }
    EXPECT_TRUE(meshes->meshes.empty()) << "nothing of a refused file reaches the mesh component";
    EXPECT_TRUE(models.getNodes(0).empty());
}

// Two models share a texture: registered by the first one's references, kept while either uses
// it, unregistered with the last. Ids never handed out are ignored.
TEST_F(ModelTest, SharedTextureIsRegisteredOnceAndDroppedWithTheLastUser)
{
    IZarnetModel& models = *GetModel();
    const String texture = HerePath("checker.png");
    const uint32 first = models.create(HerePath("textured.obj"));
    const uint32 second = models.create(HerePath("textured.obj"));
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    // Creating a model registers no texture; that takes addTextureReferences.
    EXPECT_FALSE(GetAsset()->isRegistered(TextureGroup, texture));

    models.addTextureReferences(first);
    EXPECT_TRUE(GetAsset()->isRegistered(TextureGroup, texture));
    models.addTextureReferences(second);
    takeLog();
    models.release(first);
    // Two models referred to the texture and one still does. release gives up the model's
    // reference itself, with no call of dropTextureReferences.
    EXPECT_TRUE(GetAsset()->isRegistered(TextureGroup, texture));
    models.addTextureReferences(12345);
    models.dropTextureReferences(12345);
    models.release(12345);
    EXPECT_TRUE(GetAsset()->isRegistered(TextureGroup, texture));
    models.release(second);
    EXPECT_FALSE(GetAsset()->isRegistered(TextureGroup, texture));
    // The empty text stands for any Fail line since the takeLog above, so this covers the unknown
    // id 12345 as well as both releases.
    EXPECT_FALSE(wasLogged(L"")) << "no failure on the way";

    // A model made again registers it again.
    const uint32 third = models.create(HerePath("textured.obj"));
    models.addTextureReferences(third);
    EXPECT_TRUE(GetAsset()->isRegistered(TextureGroup, texture));
    models.release(third);
    EXPECT_FALSE(GetAsset()->isRegistered(TextureGroup, texture));
}
