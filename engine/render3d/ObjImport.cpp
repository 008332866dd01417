// The OBJ import over tinyobjloader: the loader's shared attribute arrays and per-corner indices
// become one vertex per distinct corner of each shape, every index checked against its array.
#include "engine/render3d/ObjImport.hpp"

#include <map>
#include <string>
#include <tuple>

#include <tiny_obj_loader.h>

#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/foundation/TextConversion.hpp"

namespace zarn
{
    namespace
    {
        ColorF ToColor(const tinyobj::real_t (&c)[3])
        {
            return ColorF(c[0], c[1], c[2], 1.0);
        }

        String TexturePath(const String& base, const std::string& name)
        {
            return name.empty() ? String() : FileSystem::FullPath(base + Widen(name));
        }

        Material ToMaterial(const tinyobj::material_t& m, const String& base)
        {
            Material material;
            material.name = Widen(m.name);
            material.ambient = ToColor(m.ambient);
            material.diffuse = ToColor(m.diffuse);
            material.specular = ToColor(m.specular);
            material.transmittance = ToColor(m.transmittance);
            material.emission = ToColor(m.emission);
            material.shininess = static_cast<float32>(m.shininess);
            material.ior = static_cast<float32>(m.ior);
            material.dissolve = static_cast<float32>(m.dissolve);
            material.illum = m.illum;
            material.ambientTexture = TexturePath(base, m.ambient_texname);
            material.diffuseTexture = TexturePath(base, m.diffuse_texname);
            material.specularTexture = TexturePath(base, m.specular_texname);
            material.shininessTexture = TexturePath(base, m.specular_highlight_texname);
            return material;
        }

        // index in [0, count), or -1 (absent) where allowed. The loader turns relative indices
        // into absolute ones without checking either kind.
        bool IndexFits(int index, std::size_t count, bool optional)
        {
            if (index == -1)
                return optional;
            return index >= 0 && static_cast<std::size_t>(index) < count;
        }

        // Every corner of the shape names a position, and at most a texture coordinate and a
        // normal, that the attribute arrays hold.
        bool CornersFit(const tinyobj::shape_t& shape, const tinyobj::attrib_t& attrib)
        {
            const std::size_t positions = attrib.vertices.size() / 3;
            const std::size_t texcoords = attrib.texcoords.size() / 2;
            const std::size_t normals = attrib.normals.size() / 3;
            for (const tinyobj::index_t& corner : shape.mesh.indices)
            {
                if (!IndexFits(corner.vertex_index, positions, false)
                    || !IndexFits(corner.texcoord_index, texcoords, true)
                    || !IndexFits(corner.normal_index, normals, true))
                    return false;
            }
            return true;
        }

        // One vertex per distinct corner; v is flipped (the OBJ's v axis points up, ours down).
        // Corners without a normal get the angle-weighted normal of the faces around them.
        MeshData BuildMesh(const tinyobj::shape_t& shape, const tinyobj::attrib_t& attrib)
        {
            MeshData data;
            std::map<std::tuple<int, int, int>, uint32> made;
            std::vector<bool> needsNormal;
            bool anyWithoutNormal = false;
            data.indices.reserve(shape.mesh.indices.size());
            for (const tinyobj::index_t& corner : shape.mesh.indices)
            {
                const auto key = std::make_tuple(corner.vertex_index, corner.texcoord_index, corner.normal_index);
                const auto [it, added] = made.try_emplace(key, static_cast<uint32>(data.vertices.size()));
                if (added)
                {
                    MeshVertex v{};
                    const std::size_t p = 3 * static_cast<std::size_t>(corner.vertex_index);
                    v.position = { static_cast<float32>(attrib.vertices[p]), static_cast<float32>(attrib.vertices[p + 1]),
                                   static_cast<float32>(attrib.vertices[p + 2]) };
                    if (corner.texcoord_index >= 0)
                    {
                        const std::size_t t = 2 * static_cast<std::size_t>(corner.texcoord_index);
                        v.texcoord = { static_cast<float32>(attrib.texcoords[t]),
                                       static_cast<float32>(1.0 - attrib.texcoords[t + 1]) };
                    }
                    if (corner.normal_index >= 0)
                    {
                        const std::size_t n = 3 * static_cast<std::size_t>(corner.normal_index);
                        v.normal = { static_cast<float32>(attrib.normals[n]), static_cast<float32>(attrib.normals[n + 1]),
                                     static_cast<float32>(attrib.normals[n + 2]) };
                    }
                    data.vertices.push_back(v);
                    needsNormal.push_back(corner.normal_index < 0);
                    anyWithoutNormal = anyWithoutNormal || corner.normal_index < 0;
                }
                data.indices.push_back(it->second);
            }
            if (anyWithoutNormal)
            {
                // A failure leaves those normals zero; the indices were made here, so it does not happen.
                MeshData computed = data;
                if (computed.computeNormals())
                    for (std::size_t i = 0; i < data.vertices.size(); ++i)
                        if (needsNormal[i])
                            data.vertices[i].normal = computed.vertices[i].normal;
            }
            return data;
        }
    }

    std::vector<ImportedShape> ImportObj(const String& path)
    {
        const String base = FileSystem::ParentPath(path);
        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warning, error;
        const std::string objPath = path.narrow();
        const std::string basePath = base.narrow();
        const bool read = tinyobj::LoadObj(&attrib, &shapes, &materials, &warning, &error, objPath.c_str(),
                                           basePath.c_str(), true);
        if (!error.empty() || !read)
        {
            Log(LogLevel::Fail, error.empty() ? String(L"OBJ ファイル: 読み込みに失敗しました。") : Widen(error).trimmed());
            return {};
        }
        // The loader drops a polygon whose position index is out of range and only warns.
        if (warning.find("invalid vertex index") != std::string::npos)
        {
            Log(LogLevel::Fail, L"OBJ ファイル: 範囲外のインデックスがあります。[" + path + L"]");
            return {};
        }

        std::vector<Material> converted;
        converted.reserve(materials.size());
        for (const tinyobj::material_t& m : materials)
            converted.push_back(ToMaterial(m, base));

        std::vector<ImportedShape> imported;
        imported.reserve(shapes.size());
        for (const tinyobj::shape_t& shape : shapes)
        {
            if (!CornersFit(shape, attrib))
            {
                Log(LogLevel::Fail, L"OBJ ファイル: 範囲外のインデックスがあります。[" + path + L"]");
                return {};
            }
            ImportedShape node;
            node.name = Widen(shape.name);
            node.mesh = BuildMesh(shape, attrib);
            if (!converted.empty() && !shape.mesh.material_ids.empty())
            {
                const int number = shape.mesh.material_ids.front();
                if (number >= 0 && static_cast<std::size_t>(number) < converted.size())
                    node.material = converted[static_cast<std::size_t>(number)];
                else
                    Log(LogLevel::Fail, L"OBJ ファイル: Material が見つかりません。");
            }
            imported.push_back(std::move(node));
        }
        return imported;
    }
}
