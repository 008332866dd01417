// The OBJ import over tinyobjloader: the OBJ and MTL texts read, bounded and made plain for the
// loader, the materials converted, and each loaded shape made into nodes (ObjMeshes.cpp builds
// their meshes: one vertex per distinct corner, every index checked against its array).
#include "engine/render3d/ObjImport.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>

#include <tiny_obj_loader.h>

#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/Format.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/foundation/TextConversion.hpp"
#include "engine/render3d/ObjMeshes.hpp"

namespace zarn
{
    namespace
    {
        using objImport::BuildMesh;
        using objImport::CornersFit;
        using objImport::SplitByMaterial;
        using objImport::Triangulate;

        // Whether the bytes are well-formed UTF-8 (shortest forms, no surrogates, at most U+10FFFF).
        bool IsUTF8(const std::string& bytes)
        {
            for (std::size_t i = 0; i < bytes.size();)
            {
                const auto b = static_cast<unsigned char>(bytes[i]);
                const std::size_t length = b < 0x80 ? 1 : b >= 0xC2 && b < 0xE0 ? 2 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xF0 && b < 0xF5 ? 4 : 0;
                if (length == 0 || i + length > bytes.size())
                    return false;
                for (std::size_t k = 1; k < length; ++k)
                    if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80)
                        return false;
                const auto second = length > 1 ? static_cast<unsigned char>(bytes[i + 1]) : 0x80;
                if ((b == 0xE0 && second < 0xA0) || (b == 0xED && second >= 0xA0) || (b == 0xF0 && second < 0x90)
                    || (b == 0xF4 && second >= 0x90))
                    return false;
                i += length;
            }
            return true;
        }

        // A name from the model's text (a file, object or material name): exporters write UTF-8;
        // what is not UTF-8 is taken in the system's code page.
        String NameText(const std::string& bytes)
        {
            return IsUTF8(bytes) ? FromUTF8(bytes) : Widen(bytes);
        }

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
                    it->second = FileSystem::FullPath(m_base + NameText(name));
                return it->second;
            }

        private:
            String m_base;
            std::unordered_map<std::string, String> m_paths;
        };

        Material ToMaterial(const tinyobj::material_t& m, TexturePaths& texturePath)
        {
            Material material;
            material.name = NameText(m.name);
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

        // The text as UTF-8 without a byte-order mark: exporters write UTF-8 with one, and some
        // UTF-16 (little- or big-endian, with its mark). The loader reads neither.
        void AsPlainUTF8(std::string& text)
        {
            const auto startsWith = [&](std::string_view mark) { return std::string_view(text).substr(0, mark.size()) == mark; };
            if (startsWith("\xEF\xBB\xBF"))
            {
                text.erase(0, 3);
                return;
            }
            const bool little = startsWith("\xFF\xFE");
            if (!little && !startsWith("\xFE\xFF"))
                return;
            std::wstring units;
            units.reserve(text.size() / 2);
            for (std::size_t i = 2; i + 1 < text.size(); i += 2)
            {
                const auto first = static_cast<unsigned char>(text[i]), second = static_cast<unsigned char>(text[i + 1]);
                units.push_back(static_cast<wchar_t>(little ? first | second << 8 : first << 8 | second));
            }
            text = ToUTF8(units.data(), units.size());
        }

        // Whether the bytes can be text: no NUL and no control character that text files do
        // not hold (tab, line feed, vertical tab, form feed, carriage return and the old end of
        // file mark, 0x1A, they may). A picture or any other binary file has some at its start.
        bool IsText(std::string_view text)
        {
            return std::none_of(text.begin(), text.end(), [](char c) {
                const auto byte = static_cast<unsigned char>(c);
                return byte < 0x20 && !(byte >= 0x09 && byte <= 0x0D) && byte != 0x1A;
            });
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

        // Whether the OBJ text stays within ObjLimits' shapes; logged when not. Shapes are counted
        // as the loader makes them: an "o" or "g" line without faces after it makes none. The
        // corner count of every face the loader keeps (three corners or more) goes into
        // faceCorners in file order, the order of the loader's shapes and their faces: the loader
        // itself keeps a count in a byte.
        bool ObjWithinLimits(const std::string& text, const String& path, std::vector<std::size_t>& faceCorners)
        {
            bool within = true;
            std::size_t shapes = 0;
            bool inShape = false; // a face since the file's start or the last "o" or "g" line
            ForEachLine(text, [&](std::string_view keyword, std::string_view rest) {
                if (keyword == "f")
                {
                    if (const std::size_t corners = CountWords(rest); corners >= 3)
                        faceCorners.push_back(corners);
                }
                if (keyword == "o" || keyword == "g")
                {
                    inShape = false;
                }
                else if ((keyword == "f" || keyword == "l" || keyword == "p") && !inShape)
                {
                    inShape = true;
                    if (++shapes > ObjLimits::Shapes)
                    {
                        Log(LogLevel::Fail, Format(L"OBJ ファイル: シェイプが ", ObjLimits::Shapes, L" 個を超えます。[", path, L"]"));
                        within = false;
                    }
                }
                return within;
            });
            return within;
        }

        // Whether word is a decimal number: sign, digits with at most one point, exponent.
        bool IsNumber(std::string_view word)
        {
            std::size_t i = 0;
            if (i < word.size() && (word[i] == '+' || word[i] == '-'))
                ++i;
            bool digits = false, point = false;
            for (; i < word.size(); ++i)
            {
                if (word[i] >= '0' && word[i] <= '9')
                    digits = true;
                else if (word[i] == '.' && !point)
                    point = true;
                else
                    break;
            }
            if (!digits)
                return false;
            if (i < word.size() && (word[i] == 'e' || word[i] == 'E'))
            {
                ++i;
                if (i < word.size() && (word[i] == '+' || word[i] == '-'))
                    ++i;
                const std::size_t exponent = i;
                while (i < word.size() && word[i] >= '0' && word[i] <= '9')
                    ++i;
                if (i == exponent)
                    return false;
            }
            return i == word.size();
        }

        // The options a texture statement may give before the texture's name, and what each
        // takes: up to `numbers` numbers (at least one), or one word (`onOff`: only "on" or "off").
        struct TextureOption
        {
            std::string_view name;
            int numbers;
            bool onOff;
        };
        constexpr TextureOption TextureOptions[] = {
            { "-blendu", 0, true }, { "-blendv", 0, true }, { "-cc", 0, true },     { "-clamp", 0, true },
            { "-boost", 1, false }, { "-bm", 1, false },    { "-texres", 1, false }, { "-mm", 2, false },
            { "-o", 3, false },     { "-s", 3, false },     { "-t", 3, false },      { "-imfchan", 0, false },
            { "-type", 0, false },  { "-colorspace", 0, false },
        };

        // The statements of an MTL file that name a texture.
        constexpr std::string_view TextureKeywords[] = {
            "map_Ka", "map_Kd", "map_Ks", "map_Ns", "map_d", "map_bump", "map_Bump", "bump", "map_disp",
            "map_Disp", "disp", "refl", "map_Pr", "map_Pm", "map_Ps", "map_Ke", "norm",
        };

        // The texture name of a texture statement's arguments: what follows the options, to the
        // end of the line (a name may hold blanks). Empty when only options are given.
        std::string_view TextureName(std::string_view rest)
        {
            std::size_t at = 0;
            const auto nextWord = [&](std::size_t from, std::size_t& end) {
                std::size_t start = from;
                while (start < rest.size() && IsBlank(rest[start]))
                    ++start;
                end = start;
                while (end < rest.size() && !IsBlank(rest[end]))
                    ++end;
                return start;
            };
            for (;;)
            {
                std::size_t end = 0;
                const std::size_t start = nextWord(at, end);
                const std::string_view word = rest.substr(start, end - start);
                const TextureOption* option = nullptr;
                for (const TextureOption& o : TextureOptions)
                    if (word == o.name)
                        option = &o;
                if (!option)
                {
                    std::string_view name = rest.substr(start);
                    while (!name.empty() && IsBlank(name.back()))
                        name.remove_suffix(1);
                    return name;
                }
                at = end;
                const int values = option->numbers > 0 ? option->numbers : 1;
                for (int v = 0; v < values; ++v)
                {
                    const std::size_t valueStart = nextWord(at, end);
                    const std::string_view value = rest.substr(valueStart, end - valueStart);
                    const bool taken = option->numbers > 0 ? IsNumber(value)
                                                           : option->onOff ? (value == "on" || value == "off") : !value.empty();
                    if (!taken)
                        break;
                    at = end;
                }
            }
        }

        // The MTL text with each texture statement reduced to its keyword and texture name: the
        // loader takes the first word after the options it knows for the name, and not every
        // option takes the count of values it reads.
        std::string WithPlainTextureNames(std::string_view text)
        {
            std::string plain;
            plain.reserve(text.size());
            ForEachLine(text, [&](std::string_view keyword, std::string_view rest) {
                plain += keyword;
                if (std::find(std::begin(TextureKeywords), std::end(TextureKeywords), keyword) != std::end(TextureKeywords))
                {
                    const std::string_view name = TextureName(rest);
                    if (!name.empty())
                    {
                        plain += ' ';
                        plain += name;
                    }
                }
                else
                {
                    plain += rest;
                }
                plain += '\n';
                return true;
            });
            return plain;
        }

        // The text with each "mtllib" line of several words naming the whole rest of the line
        // first, its blanks escaped as the loader reads them: "mtllib my model.mtl" names one
        // library whose name holds a blank, or two. Each such whole name goes into wholeNames
        // with the words it is made of.
        std::string WithWholeLibraryNames(std::string_view text, std::map<std::string, std::vector<std::string>>& wholeNames)
        {
            std::string out;
            out.reserve(text.size());
            ForEachLine(text, [&](std::string_view keyword, std::string_view rest) {
                out += keyword;
                std::vector<std::string> words;
                std::string whole;
                if (keyword == "mtllib")
                {
                    ForEachLine(rest, [&](std::string_view first, std::string_view more) {
                        words.emplace_back(first);
                        for (std::size_t i = 0; i < more.size(); ++i)
                            if (!IsBlank(more[i]) && (i == 0 || IsBlank(more[i - 1])))
                                words.emplace_back(more.substr(i, more.find_first_of(" \t", i) - i));
                        std::string_view all = rest.substr(rest.find(first));
                        while (!all.empty() && IsBlank(all.back()))
                            all.remove_suffix(1);
                        whole = all;
                        return false;
                    });
                }
                if (words.size() > 1)
                {
                    out += ' ';
                    for (const char c : whole)
                    {
                        if (c == ' ' || c == '\\')
                            out += '\\';
                        out += c;
                    }
                    wholeNames[whole] = words;
                }
                out += rest;
                out += '\n';
                return true;
            });
            return out;
        }

        // The material libraries, each read in one pass and refused, before the loader makes a
        // single material of them, once all the libraries of the file name more than ObjLimits
        // allows. Each distinct name is read at most once, whether it loaded or not: the loader
        // asks again at every "mtllib" line naming a library it could not load.
        class BoundedMaterialReader final : public tinyobj::MaterialReader
        {
        public:
            // wholeNames: the whole rest of an "mtllib" line of several words, with its words. The
            // whole is tried first; when it is read, its words are not, and when it is not, the
            // words alone are reported.
            BoundedMaterialReader(const String& base, const ObjFileReader& read,
                                  std::map<std::string, std::vector<std::string>> wholeNames)
                : m_base(base), m_read(read), m_wholeNames(std::move(wholeNames)) {}

            bool operator()(const std::string& name, std::vector<tinyobj::material_t>* materials,
                            std::map<std::string, int>* names, std::string* warning, std::string* error) override
            {
                if (m_refused || !m_tried.insert(name).second)
                    return false;
                const auto whole = m_wholeNames.find(name);
                std::string text;
                if (!m_read(m_base + NameText(name), text))
                {
                    if (whole == m_wholeNames.end())
                        m_unread.push_back(NameText(name));
                    return false;
                }
                if (whole != m_wholeNames.end())
                    m_tried.insert(whole->second.begin(), whole->second.end());
                AsPlainUTF8(text);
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
                std::istringstream stream(WithPlainTextureNames(text));
                tinyobj::LoadMtl(names, materials, &stream, warning, error);
                // The loader stops at the first library of an "mtllib" line that reports loaded;
                // a line may name several, so each is reported as not loaded and the loader goes
                // on to the next (each is still read only once: see m_tried).
                return false;
            }

            bool refused() const noexcept { return m_refused; }

            // The libraries named that could not be read, in the order they were named.
            const std::vector<String>& unread() const noexcept { return m_unread; }

        private:
            String m_base;
            const ObjFileReader& m_read;
            const std::map<std::string, std::vector<std::string>> m_wholeNames;
            std::set<std::string> m_tried;
            std::vector<String> m_unread;
            std::size_t m_materials = 0;
            bool m_refused = false;
        };


        // How many times the loader's warnings hold line.
        std::size_t CountOf(const std::string& warnings, std::string_view line)
        {
            std::size_t count = 0;
            for (std::size_t at = warnings.find(line); at != std::string::npos; at = warnings.find(line, at + line.size()))
                ++count;
            return count;
        }

    }

    std::vector<ImportedShape> ImportObj(const String& path)
    {
        return ImportObj(path, ReadText);
    }

    std::vector<ImportedShape> ImportObj(const String& path, const ObjFileReader& read)
    {
        const String base = FileSystem::ParentPath(path);
        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warning, error;
        std::string text;
        if (!read(path, text))
        {
            Log(LogLevel::Fail, L"Cannot open file [" + path + L"]");
            return {};
        }
        AsPlainUTF8(text);
        if (!IsText(text))
        {
            Log(LogLevel::Fail, L"OBJ ファイル: テキストのファイルではありません。[" + path + L"]");
            return {};
        }
        std::vector<std::size_t> faceCorners;
        if (!ObjWithinLimits(text, path, faceCorners))
            return {};
        std::map<std::string, std::vector<std::string>> wholeNames;
        std::istringstream stream(WithWholeLibraryNames(text, wholeNames));
        BoundedMaterialReader materialReader(base, read, std::move(wholeNames));
        // Untriangulated: the loader's own triangulation loses triangles of concave polygons.
        const bool loaded = tinyobj::LoadObj(&attrib, &shapes, &materials, &warning, &error, &stream, &materialReader, false);
        if (materialReader.refused())
        {
            Log(LogLevel::Fail, Format(L"OBJ ファイル: マテリアルが ", ObjLimits::Materials, L" 個を超えます。[", path, L"]"));
            return {};
        }
        if (!error.empty() || !loaded)
        {
            Log(LogLevel::Fail, error.empty() ? String(L"OBJ ファイル: 読み込みに失敗しました。") : Widen(error).trimmed());
            return {};
        }

        std::vector<Material> converted;
        converted.reserve(materials.size());
        TexturePaths texturePath(base);
        for (const tinyobj::material_t& m : materials)
            converted.push_back(ToMaterial(m, texturePath));

        std::vector<ImportedShape> imported;
        imported.reserve(shapes.size());
        std::size_t droppedTriangles = 0, largeConcave = 0, nextFace = 0;
        for (tinyobj::shape_t& shape : shapes)
        {
            if (!CornersFit(shape, attrib))
            {
                Log(LogLevel::Fail, L"OBJ ファイル: 範囲外のインデックスがあります。[" + path + L"]");
                return {};
            }
            if (!Triangulate(shape, attrib, faceCorners, nextFace, droppedTriangles, largeConcave))
            {
                Log(LogLevel::Fail, L"OBJ ファイル: 面の頂点の数を読み違えました。[" + path + L"]");
                return {};
            }
            for (const tinyobj::shape_t& part : SplitByMaterial(std::move(shape), converted.empty()))
            {
                ImportedShape node;
                node.name = NameText(part.name);
                node.mesh = BuildMesh(part, attrib);
                if (!converted.empty() && !part.mesh.material_ids.empty())
                {
                    const int number = part.mesh.material_ids.front();
                    if (number >= 0 && static_cast<std::size_t>(number) < converted.size())
                        node.material = converted[static_cast<std::size_t>(number)];
                    else
                        Log(LogLevel::Fail, L"OBJ ファイル: Material が見つかりません。");
                }
                imported.push_back(std::move(node));
            }
        }
        for (const String& library : materialReader.unread())
            Log(LogLevel::Warning, L"OBJ ファイル: マテリアルライブラリ \"" + library + L"\" を読み込めません。[" + path + L"]");
        // The loader drops a face of fewer than three corners with this warning.
        const std::size_t droppedFaces = CountOf(warning, "Degenerated face found");
        if (droppedFaces > 0)
            Log(LogLevel::Warning, Format(L"OBJ ファイル: 頂点が 3 個に満たない面 ", droppedFaces, L" 個を読み飛ばしました。[", path, L"]"));
        if (largeConcave > 0)
            Log(LogLevel::Warning, Format(L"OBJ ファイル: 頂点が ", ObjLimits::FaceCorners, L" 個を超える凹んだ面 ", largeConcave,
                                          L" 個は三角形にできないため読み飛ばしました。[", path, L"]"));
        if (droppedTriangles > 0)
            Log(LogLevel::Warning, Format(L"OBJ ファイル: 縮退した面の三角形 ", droppedTriangles, L" 個を作れませんでした。[", path, L"]"));
        return imported;
    }
}
