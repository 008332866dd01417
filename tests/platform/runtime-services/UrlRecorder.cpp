// Stands in for the browser in the URL-launch tests: appends each of its arguments as a UTF-8
// line, then "--end", to the file named by ZARNET_URL_RECORD.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

int wmain()
{
    wchar_t file[1024];
    if (!GetEnvironmentVariableW(L"ZARNET_URL_RECORD", file, 1024))
        return 2;
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::string text;
    for (int i = 1; arguments && i < count; ++i)
    {
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, arguments[i], -1, nullptr, 0, nullptr, nullptr);
        std::string line(bytes > 0 ? bytes - 1 : 0, '\0');
        if (bytes > 1)
            WideCharToMultiByte(CP_UTF8, 0, arguments[i], -1, line.data(), bytes, nullptr, nullptr);
        text += line + "\n";
    }
    text += "--end\n";
    FILE* out = _wfopen(file, L"ab");
    if (!out)
        return 3;
    fwrite(text.data(), 1, text.size(), out);
    fclose(out);
    return 0;
}
