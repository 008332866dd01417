// OBJ models with their MTL material library: the input is the OBJ text, then (after a line
// "--8<--") the text of every material library it names. The loader's own file reads go to these.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/render3d/ObjImport.hpp"
#include "tests/fuzz/targets/support/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    std::string obj, mtl;
    zarn::fuzz::Split(data, size, obj, mtl);
    const zarn::ObjFileReader read = [&](const zarn::String& path, std::string& text) {
        text = path.endsWith(L"model.obj") ? obj : mtl;
        return true;
    };
    zarn::fuzz::StartCounting();
    const std::vector<zarn::ImportedShape> shapes = zarn::ImportObj(zarn::fuzz::EnginePath("model.obj"), read);
    std::size_t result = 0;
    for (const zarn::ImportedShape& shape : shapes)
    {
        result += sizeof(shape) + shape.mesh.vertices.size() * sizeof(shape.mesh.vertices[0]) +
                  shape.mesh.indices.size() * sizeof(shape.mesh.indices[0]);
        zarn::fuzz::Touch(shape.name);
        const std::size_t vertices = shape.mesh.vertices.size();
        for (const auto index : shape.mesh.indices)
        {
            if (index >= vertices)
            {
                zarn::fuzz::Fault("a mesh index past its vertices");
            }
        }
    }
    zarn::fuzz::CheckPeak(zarn::fuzz::OtherBound, size, result);
    return 0;
}
