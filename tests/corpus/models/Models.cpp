// The models of the outside-files suite read by ImportObj: <name>.shapes.tsv holds one line a
// shape: its name, its material's name, its triangles, the area they cover, "index-outside" when
// an index passes its vertices, then the material's fields (Ka, Kd, Ks, Tf, Ke as three numbers
// each, Ns, Ni, d, illum) and its four maps (map_Ka, map_Kd, map_Ks, map_Ns). <name>.corners.tsv
// holds one line a triangle's corner: the shape's number, then the position, the texture
// coordinate and the normal (eight numbers).

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/foundation/TextConversion.hpp"
#include "engine/render3d/ObjImport.hpp"
#include "tests/corpus/CorpusProgram.hpp"

namespace zarn::corpus
{
    namespace
    {
        double TriangleArea(const Float3& a, const Float3& b, const Float3& c)
        {
            const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
            const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
            const double x = uy * vz - uz * vy, y = uz * vx - ux * vz, z = ux * vy - uy * vx;
            return 0.5 * std::sqrt(x * x + y * y + z * z);
        }

        std::string Colour(const ColorF& c)
        {
            char text[64];
            std::snprintf(text, sizeof(text), "%.5f %.5f %.5f", c.r, c.g, c.b);
            return text;
        }
    }

    Outcome DecodeEntry(const Entry& entry, const String& file, const String& outFolder)
    {
        const std::vector<ImportedShape> shapes = ImportObj(file);
        std::string report;
        std::string corners;
        for (std::size_t s = 0; s < shapes.size(); ++s)
        {
            const ImportedShape& shape = shapes[s];
            const std::vector<MeshVertex>& v = shape.mesh.vertices;
            const std::vector<uint32>& index = shape.mesh.indices;
            double area = 0.0;
            bool outside = false;
            for (std::size_t i = 0; i + 2 < index.size(); i += 3)
            {
                if (index[i] >= v.size() || index[i + 1] >= v.size() || index[i + 2] >= v.size())
                {
                    outside = true;
                    continue;
                }
                area += TriangleArea(v[index[i]].position, v[index[i + 1]].position, v[index[i + 2]].position);
                for (std::size_t k = 0; k < 3; ++k)
                {
                    const MeshVertex& c = v[index[i + k]];
                    char line[320];
                    std::snprintf(line, sizeof(line), "%zu\t%.6f %.6f %.6f\t%.6f %.6f\t%.6f %.6f %.6f\n", s, c.position.x,
                                  c.position.y, c.position.z, c.texcoord.x, c.texcoord.y, c.normal.x, c.normal.y, c.normal.z);
                    corners += line;
                }
            }
            const Material& m = shape.material;
            char numbers[160];
            std::snprintf(numbers, sizeof(numbers), "%zu\t%.6f\t%s", index.size() / 3, area, outside ? "index-outside" : "");
            char scalars[96];
            std::snprintf(scalars, sizeof(scalars), "%.5f\t%.5f\t%.5f\t%d", m.shininess, m.ior, m.dissolve, m.illum);
            report += ToUTF8(shape.name) + "\t" + ToUTF8(m.name) + "\t" + numbers + "\t" + Colour(m.ambient) + "\t" +
                      Colour(m.diffuse) + "\t" + Colour(m.specular) + "\t" + Colour(m.transmittance) + "\t" +
                      Colour(m.emission) + "\t" + scalars + "\t" + ToUTF8(m.ambientTexture) + "\t" +
                      ToUTF8(m.diffuseTexture) + "\t" + ToUTF8(m.specularTexture) + "\t" + ToUTF8(m.shininessTexture) + "\n";
        }
        const String out = outFolder + L"\\" + FromUTF8(entry.name);
        WriteWholeFile(out + L".shapes.tsv", report.data(), report.size());
        WriteWholeFile(out + L".corners.tsv", corners.data(), corners.size());
        return shapes.empty() ? Outcome::Refused : Outcome::Ok;
    }
}
