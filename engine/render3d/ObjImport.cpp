// The OBJ import over tinyobjloader: the loader's shared attribute arrays and per-corner indices
// become one vertex per distinct corner of each shape, every index checked against its array.
#include "engine/render3d/ObjImport.hpp"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include <tiny_obj_loader.h>

#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/Format.hpp"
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

        // Texture names as full paths, each name worked out once per import.
        class TexturePaths
        {
        public:
            explicit TexturePaths(const String& base) : m_base(base) {}

            String operator()(const std::string& name)
            {
                if (name.empty())
                    return String();
                const auto [it, added] = m_paths.try_emplace(name);
                if (added)
                    it->second = FileSystem::FullPath(m_base + Widen(name));
                return it->second;
            }

        private:
            String m_base;
            std::unordered_map<std::string, String> m_paths;
        };

        Material ToMaterial(const tinyobj::material_t& m, TexturePaths& texturePath)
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
            material.ambientTexture = texturePath(m.ambient_texname);
            material.diffuseTexture = texturePath(m.diffuse_texname);
            material.specularTexture = texturePath(m.specular_texname);
            material.shininessTexture = texturePath(m.specular_highlight_texname);
            return material;
        }

        // The whole file in one read; false when it cannot be opened or read.
        bool ReadText(const String& path, std::string& text)
        {
            std::ifstream file(std::filesystem::path(std::wstring(path)), std::ios::binary);
            if (!file)
                return false;
            std::ostringstream bytes;
            bytes << file.rdbuf();
            if (file.bad())
                return false;
            text = std::move(bytes).str();
            return true;
        }

        bool IsBlank(char c) { return c == ' ' || c == '\t'; }

        // Calls line(keyword, rest) for every line of the text, the keyword being its first word.
        template <class Line>
        void ForEachLine(std::string_view text, Line&& line)
        {
            std::size_t at = 0;
            while (at < text.size())
            {
                std::size_t end = text.find_first_of("\r\n", at);
                if (end == std::string_view::npos)
                    end = text.size();
                std::string_view rest = text.substr(at, end - at);
                at = end + 1;
                std::size_t word = 0;
                while (word < rest.size() && IsBlank(rest[word]))
                    ++word;
                std::size_t wordEnd = word;
                while (wordEnd < rest.size() && !IsBlank(rest[wordEnd]))
                    ++wordEnd;
                if (!line(rest.substr(word, wordEnd - word), rest.substr(wordEnd)))
                    return;
            }
        }

        std::size_t CountWords(std::string_view text)
        {
            std::size_t words = 0;
            for (std::size_t i = 0; i < text.size(); ++i)
                if (!IsBlank(text[i]) && (i == 0 || IsBlank(text[i - 1])))
                    ++words;
            return words;
        }

        // Whether the OBJ text stays within ObjLimits' corners and shapes; logged when not.
        bool ObjWithinLimits(const std::string& text, const String& path)
        {
            bool within = true;
            std::size_t shapeStarts = 0;
            ForEachLine(text, [&](std::string_view keyword, std::string_view rest) {
                if (keyword == "f" && CountWords(rest) > ObjLimits::FaceCorners)
                {
                    Log(LogLevel::Fail, Format(L"OBJ ファイル: 頂点が ", ObjLimits::FaceCorners,
                                               L" 個を超える面があります。[", path, L"]"));
                    within = false;
                }
                else if ((keyword == "o" || keyword == "g") && ++shapeStarts >= ObjLimits::Shapes)
                {
                    Log(LogLevel::Fail, Format(L"OBJ ファイル: シェイプが ", ObjLimits::Shapes, L" 個を超えます。[", path, L"]"));
                    within = false;
                }
                return within;
            });
            return within;
        }

        // The material libraries, each read in one pass and refused, before the loader makes a
        // single material of them, once all the libraries of the file name more than ObjLimits allows.
        class BoundedMaterialReader final : public tinyobj::MaterialReader
        {
        public:
            explicit BoundedMaterialReader(const String& base) : m_base(base) {}

            bool operator()(const std::string& name, std::vector<tinyobj::material_t>* materials,
                            std::map<std::string, int>* names, std::string* warning, std::string* error) override
            {
                std::string text;
                if (!ReadText(m_base + Widen(name), text))
                {
                    if (warning)
                        *warning += "Material file [ " + name + " ] not found\n";
                    return false;
                }
                ForEachLine(text, [&](std::string_view keyword, std::string_view) {
                    if (keyword == "newmtl")
                        ++m_materials;
                    return true;
                });
                if (m_materials > ObjLimits::Materials)
                {
                    m_refused = true;
                    return false;
                }
                std::istringstream stream(std::move(text));
                tinyobj::LoadMtl(names, materials, &stream, warning, error);
                return true;
            }

            bool refused() const noexcept { return m_refused; }

        private:
            String m_base;
            std::size_t m_materials = 0;
            bool m_refused = false;
        };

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
        std::string text;
        if (!ReadText(path, text))
        {
            Log(LogLevel::Fail, L"OBJ ファイル: ファイルを開けません。[" + path + L"]");
            return {};
        }
        if (!ObjWithinLimits(text, path))
            return {};
        std::istringstream stream(std::move(text));
        BoundedMaterialReader materialReader(base);
        const bool read = tinyobj::LoadObj(&attrib, &shapes, &materials, &warning, &error, &stream, &materialReader, true);
        if (materialReader.refused())
        {
            Log(LogLevel::Fail, Format(L"OBJ ファイル: マテリアルが ", ObjLimits::Materials, L" 個を超えます。[", path, L"]"));
            return {};
        }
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
        TexturePaths texturePath(base);
        for (const tinyobj::material_t& m : materials)
            converted.push_back(ToMaterial(m, texturePath));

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
