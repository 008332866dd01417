#pragma once
// The OBJ and MTL fixtures of fixtures/, embedded as FILE resources 30860-30868 and written into
// the current directory (the test's own folder): the OBJ loader reads only real files. The two of
// blank-in-library-name.* are written as "my model.obj" and "my model.mtl", the names an exporter
// gave them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/String.hpp"

namespace zarn::test
{
    struct ObjFixture
    {
        const wchar_t* resource;
        const char* name;
    };

    inline constexpr ObjFixture ObjFixtures[] = {
        { L"/30860", "cube.obj" },         { L"/30861", "no-normals.obj" },   { L"/30862", "no-texcoords.obj" },
        { L"/30863", "textured.obj" },     { L"/30864", "textured.mtl" },     { L"/30865", "out-of-range.obj" },
        { L"/30866", "truncated.obj" },    { L"/30867", "my model.obj" },     { L"/30868", "my model.mtl" },
    };

    inline void WriteTextFile(const std::string& name, const std::string& text)
    {
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out << text;
        ASSERT_TRUE(out.good()) << name;
    }

    // Writes every fixture into the current directory.
    inline void WriteObjFixtures()
    {
        for (const ObjFixture& fixture : ObjFixtures)
        {
            const ResourceBytes bytes = FileSystem::GetResource(fixture.resource);
            ASSERT_NE(bytes.data, nullptr) << fixture.name;
            WriteTextFile(fixture.name, std::string(reinterpret_cast<const char*>(bytes.data),
                                                    static_cast<std::size_t>(bytes.size)));
        }
    }

    // The full path of a file in the current directory.
    inline String HerePath(const std::string& name)
    {
        return FileSystem::FullPath(String((std::filesystem::current_path() / name).wstring()));
    }
}
