// The test programs' fault and hang report (FaultReport.cpp, linked into every test program).
#pragma once

namespace zarn::test
{
    // Writes why, then where each other thread of the program is (module + offset of each caller),
    // to standard error: for a test whose wait ran out, what the threads it waited on were doing.
    void ReportThreads(const char* why);
}
