// The models of the outside-files suite read by ImportObj: <name>.shapes.tsv holds one line a
// shape: its name, its material's name, its triangles, the area they cover, the diffuse colour
// and the diffuse texture's path.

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
    }

    Outcome DecodeEntry(const Entry& entry, const String& file, const String& outFolder)
    {
        const std::vector<ImportedShape> shapes = ImportObj(file);
        std::string report;
        for (const ImportedShape& shape : shapes)
        {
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
            }
            const ColorF& kd = shape.material.diffuse;
            char numbers[160];
            std::snprintf(numbers, sizeof(numbers), "%zu\t%.6f\t%.4f %.4f %.4f\t%s", index.size() / 3, area, kd.r,
                          kd.g, kd.b, outside ? "index-outside" : "");
            report += ToUTF8(shape.name) + "\t" + ToUTF8(shape.material.name) + "\t" + numbers + "\t" +
                      ToUTF8(shape.material.diffuseTexture) + "\n";
        }
        const String out = outFolder + L"\\" + FromUTF8(entry.name);
        WriteWholeFile(out + L".shapes.tsv", report.data(), report.size());
        return shapes.empty() ? Outcome::Refused : Outcome::Ok;
    }
}
