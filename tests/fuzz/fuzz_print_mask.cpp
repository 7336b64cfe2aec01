// Print-mask reader over any bytes: the file's lines (scrambled when the first byte is odd, as a ".prx" file, else
// plain) and the mask read from them, whose fonts, pages, sections and pictures must then hold together.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "hollix/print/PrintMask.h"

TV_FUZZ_TARGET(print_mask)
{
    if (size == 0)
        return 0;
    const bool scrambled = (data[0] & 1) != 0;
    const std::string path = fuzz::ScratchDir() + (scrambled ? "/mask.prx" : "/mask.txt");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data) + 1, static_cast<std::streamsize>(size - 1));
    }
    CPrintMask mask;
    CString error;
    if (!LoadPrintMask(CString::FromUtf8(path), mask, error)) {
        if (error.IsEmpty() || !mask.pages.empty())
            __builtin_trap();
        return 0;
    }
    if (mask.pages.empty())
        __builtin_trap();
    for (const CPrintMaskPage& page : mask.pages) {
        if (page.nHeader >= static_cast<int>(page.sections.size()) || page.nFooter >= static_cast<int>(page.sections.size()))
            __builtin_trap();
        for (const CPrintMaskSection& section : page.sections) {
            for (const CPrintMaskItem& item : section.items) {
                if (item.kind != CPrintMaskItem::Line && item.kind != CPrintMaskItem::Picture &&
                    (item.nFont < 0 || item.nFont >= static_cast<int>(mask.fonts.size())))
                    __builtin_trap();
                if (item.w <= 0)
                    __builtin_trap();
                // A picture has a box: a height, and a top no further above its section than the reader allows.
                if (item.kind == CPrintMaskItem::Picture && (item.h <= 0 || item.y < -100 || item.strName.IsEmpty()))
                    __builtin_trap();
            }
        }
    }
    return 0;
}
