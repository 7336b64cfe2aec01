// A compiled HTML help file of the tests' own: the container with one list page of names and every file stored
// uncompressed (as a help compiler may store them), enough for chmlib to list and read it. Its parts can be spoilt
// on purpose (the Spoil hooks) to make damaged files.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct ChmSpoil
{
    int32_t nextListPage = -1;    // the list page's link to the next one (0: to itself)
    uint32_t pageLength = 0x1000; // the page length the directory states (its one page is 0x1000 long)
    bool badSignature = false;    // "ITSF" spoilt
};

inline std::string ChmEncInt(uint64_t value)
{
    std::string bytes(1, static_cast<char>(value & 0x7F));
    for (value >>= 7; value != 0; value >>= 7)
        bytes.insert(bytes.begin(), static_cast<char>(0x80 | (value & 0x7F)));
    return bytes;
}

inline void ChmPut(std::string& b, size_t at, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// files: name ("/index.htm") and content; a default topic makes the "#SYSTEM" record that names it.
inline std::string MakeChm(std::vector<std::pair<std::string, std::string>> files,
                           const std::string& defaultTopic = std::string(), const ChmSpoil& spoil = ChmSpoil())
{
    if (!defaultTopic.empty()) {
        std::string system(4, '\0');
        ChmPut(system, 0, 3, 4);
        const std::string topic = defaultTopic + std::string(1, '\0');
        system += std::string(4, '\0');
        ChmPut(system, 4, 2, 2);
        ChmPut(system, 6, topic.size(), 2);
        system += topic;
        files.emplace_back("/#SYSTEM", system);
    }
    constexpr size_t kItsf = 0x60;
    constexpr size_t kSection0 = 0x18;
    constexpr size_t kItsp = 0x54;
    constexpr size_t pageLength = 0x1000;
    std::string entries;
    std::string content;
    for (const auto& [name, data] : files) {
        entries += ChmEncInt(name.size()) + name + ChmEncInt(0) + ChmEncInt(content.size()) + ChmEncInt(data.size());
        content += data;
    }
    std::string page(pageLength, '\0');
    page.replace(0, 4, "PMGL");
    ChmPut(page, 4, pageLength - 0x14 - entries.size(), 4);
    ChmPut(page, 0x0C, static_cast<uint32_t>(-1), 4);
    ChmPut(page, 0x10, static_cast<uint32_t>(spoil.nextListPage), 4);
    page.replace(0x14, entries.size(), entries);
    ChmPut(page, pageLength - 2, files.size(), 2);

    std::string itsp(kItsp, '\0');
    itsp.replace(0, 4, "ITSP");
    ChmPut(itsp, 4, 1, 4);
    ChmPut(itsp, 8, kItsp, 4);
    ChmPut(itsp, 0x0C, 10, 4);
    ChmPut(itsp, 0x10, spoil.pageLength, 4);
    ChmPut(itsp, 0x14, 2, 4);
    ChmPut(itsp, 0x18, 1, 4);                          // depth: list pages only
    ChmPut(itsp, 0x1C, static_cast<uint32_t>(-1), 4);  // no index root
    ChmPut(itsp, 0x20, 0, 4);                          // first list page
    ChmPut(itsp, 0x24, 0, 4);                          // last list page
    ChmPut(itsp, 0x28, static_cast<uint32_t>(-1), 4);
    ChmPut(itsp, 0x2C, 1, 4);                          // pages
    ChmPut(itsp, 0x30, 0x0407, 4);
    ChmPut(itsp, 0x44, static_cast<uint32_t>(-1), 4);
    ChmPut(itsp, 0x48, static_cast<uint32_t>(-1), 4);
    ChmPut(itsp, 0x4C, static_cast<uint32_t>(-1), 4);

    const size_t dirOffset = kItsf + kSection0;
    const size_t dirLength = kItsp + page.size();
    const size_t dataOffset = dirOffset + dirLength;
    std::string itsf(kItsf, '\0');
    itsf.replace(0, 4, spoil.badSignature ? "ITSX" : "ITSF");
    ChmPut(itsf, 4, 3, 4);
    ChmPut(itsf, 8, kItsf, 4);
    ChmPut(itsf, 0x0C, 1, 4);
    ChmPut(itsf, 0x14, 0x0407, 4);
    const unsigned char dirUuid[16] = {0x10, 0xFD, 0x01, 0x7C, 0xAA, 0x7B, 0xD0, 0x11,
                                       0x9E, 0x0C, 0x00, 0xA0, 0xC9, 0x22, 0xE6, 0xEC};
    for (int i = 0; i < 16; ++i) {
        itsf[0x18 + static_cast<size_t>(i)] = static_cast<char>(dirUuid[i]);
        itsf[0x28 + static_cast<size_t>(i)] = static_cast<char>(dirUuid[i] + (i == 0 ? 1 : 0));
    }
    ChmPut(itsf, 0x38, kItsf, 8);
    ChmPut(itsf, 0x40, kSection0, 8);
    ChmPut(itsf, 0x48, dirOffset, 8);
    ChmPut(itsf, 0x50, dirLength, 8);
    ChmPut(itsf, 0x58, dataOffset, 8);
    std::string section0(kSection0, '\0');
    ChmPut(section0, 0, 0x01FE, 4);
    ChmPut(section0, 8, dataOffset + content.size(), 8);
    return itsf + section0 + itsp + page + content;
}

} // namespace testsupport
