// The entry point of every test program: the tests run, then the process ends at once with their
// result (see engine/foundation/ProcessEnd.hpp for why not through the C runtime's exit).
#include <gtest/gtest.h>

#include "engine/foundation/ProcessEnd.hpp"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    zarn::EndProcess(RUN_ALL_TESTS());
}
