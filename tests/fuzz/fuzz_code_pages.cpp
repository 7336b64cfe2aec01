// Code pages: any bytes decode in cp1252, cp850 and UTF-8, encode back, and the Windows-shaped calls
// respect the buffer sizes they are given.
#include <string>
#include <string_view>
#include <vector>

#include "FuzzTarget.h"
#include "win32/CodePage.h"

TV_FUZZ_TARGET(code_pages)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (UINT cp : {1252u, 850u, 65001u}) {
        const CString text = CodePageToString(cp, bytes);
        bool lossy = false;
        const std::string back = StringToCodePage(cp, text, &lossy);
        if (cp != 65001 && !lossy && back != bytes)
            std::abort();  // single-byte pages give every byte a character and back
        const int small = static_cast<int>(size / 2);
        std::vector<char16_t> wide(static_cast<std::size_t>(small) + 1);
        MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(size), reinterpret_cast<LPWSTR>(wide.data()), small);
        std::vector<char> narrow(static_cast<std::size_t>(small) + 1);
        WideCharToMultiByte(cp, 0, reinterpret_cast<LPCWSTR>(text.GetString()), text.GetLength(), narrow.data(), small,
                            nullptr, nullptr);
    }
    return 0;
}
