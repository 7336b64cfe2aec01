// The VDI 3805 function language: any text compiles or is reported as an error (the interface text, then the
// function texts, separated by NUL bytes).
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "material/vdi/VdiCompiler.h"
#include "win32/CodePage.h"

TV_FUZZ_TARGET(vdi_functions)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t nul = bytes.find('\0', start);
        parts.push_back(bytes.substr(start, nul == std::string::npos ? std::string::npos : nul - start));
        if (nul == std::string::npos)
            break;
        start = nul + 1;
    }
    auto wide = [](const std::string& s) {
        const CString t = CodePageToString(1252, s);
        return std::u16string(t.GetString(), static_cast<std::size_t>(t.GetLength()));
    };
    std::vector<std::u16string> functions;
    for (std::size_t i = 1; i < parts.size(); ++i)
        functions.push_back(wide(parts[i]));
    VdiCompileTexts(wide(parts[0]), functions);
    return 0;
}
