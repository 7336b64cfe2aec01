// DATANORM deliveries of every record kind, character set and line end, imported and saved: the data-set files
// and the messages must stay byte for byte what they were when the store kept its texts and keys in plain maps
// and the file whole in memory (the fingerprints below were taken then).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "MatTestSupport.h"
#include "hollix/ZanStrUtil.h"
#include "material/store/DnImportReader.h"
#include "win32/PromptService.h"

namespace {

struct Quiet : IPromptHandler
{
    CPromptAnswer Prompt(const CPromptRequest& r) override { return DefaultPromptAnswer(r); }
};

uint64_t Fnv(const std::string& bytes, uint64_t h = 1469598103934665603ull)
{
    for (unsigned char c : bytes)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

std::string V4Head()
{
    std::string h = "V 010125Gepr\xfc" "fte Preisliste";
    h.resize(123, ' ');
    return h + "04EUR";
}

// Version 4: articles with texts of two lines, extra records, dimension texts, scale prices, change records,
// records that cannot be read, blank lines, stray control characters and every kind of line end, closed by
// Ctrl-Z. Bytes above 127 stand for the code page's umlauts.
std::string Version4(int articles)
{
    static const char* const ends[] = {"\r\n", "\n", "\r", "\n\r", "\r\n\r\n", "\r\r", "\n\n"};
    std::string out = V4Head() + "\r\n";
    char line[512];
    for (int i = 0; i < articles; ++i) {
        std::string recs[12];
        int n = 0;
        std::snprintf(line, sizeof line, "A;N;ART%07d;40;%s %d mm;hart, in Stangen;1;%d;MTR;%d;RG%02d;HG%03d;LT%07d;",
                      i, i % 97 == 0 ? "Rohr\x07 Gr\xf6\xdf" "e" : "Kupferrohr", 10 + i % 50, i % 4, 100 + i * 7,
                      i % 40, i % 30, i);
        recs[n++] = line;
        std::snprintf(line, sizeof line, "T;N;LT%07d;;1;;Kupferrohr nach DIN EN 1057, %d mm;2;;Lieferung \x80 %d;",
                      i, i, i % 5);
        recs[n++] = line;
        if (i % 41 == 0) {
            std::snprintf(line, sizeof line, "T;N;LT%07d;;3;;Fortsetzung %d;;;;", i, i);
            recs[n++] = line;
        }
        if (i % 13 == 0) {
            std::snprintf(line, sizeof line, "B;N;ART%07d;MC%d;ALT%d;S%d;X;1;2;40%011d;BILD%d.TIF;WG%d;3;10;", i,
                          i, i, i % 9, i, i, i % 7);
            recs[n++] = line;
        }
        if (i % 17 == 0) {
            std::snprintf(line, sizeof line, "D;N;ART%07d;01;F;;Zeile eins;02;F;;Zeile zwei;", i);
            recs[n++] = line;
        }
        if (i % 19 == 0)
            recs[n++] = "Z;N;ART;1;2;3;";
        if (i % 23 == 0) {
            std::snprintf(line, sizeof line, "A;A;ART%07d;40;ge\xe4ndert;;1;0;MTR;1;RG;HG;;", i);
            recs[n++] = line;
        }
        if (i % 29 == 0)
            recs[n++] = "A;N;KURZ;40;zu kurz;";
        if (i % 31 == 0)
            recs[n++] = "A;N;NUM;40;Preis;x;1;0;MTR;12a3;RG01;HG001;;";
        if (i % 37 == 0)
            recs[n++] = "   ";
        if (i % 43 == 0)
            recs[n++] = "\x01\x02 Unsinn";
        for (int k = 0; k < n; ++k)
            out += recs[k] + ends[(i + k) % 7];
    }
    return out + "\x1a";
}

// Version 5: articles with long texts of two records, goods groups, rebates, work times, pictures and the
// closing record.
std::string Version5(int articles)
{
    std::string out = "V;050;A;20240131;EUR;Info eins;Info zwei;Hersteller;\r\n";
    int records = 1;
    char line[512];
    auto add = [&](const char* text) {
        out += text;
        out += "\r\n";
        ++records;
    };
    for (int i = 0; i < articles; ++i) {
        std::snprintf(line, sizeof line,
                      "A;N;ART%07d;Kurz %d;zweite Zeile;STK;1;1;%d;R%d;H%d;W%d;MC%d;;ALT%d;;;;400%010d;ANB%d;%d;%s;0;"
                      "LT%07d;1;;;;;",
                      i, i, 1000 + i, i % 10, i % 5, i % 20, i % 100, i, i, i, i % 3, i % 4 ? "Seite 1" : "", i);
        add(line);
        std::snprintf(line, sizeof line, "T;N;LT%07d;1;1;Langtext %d Zeile 1;", i, i);
        add(line);
        std::snprintf(line, sizeof line, "T;N;LT%07d;1;2;Langtext %d Zeile 2;", i, i);
        add(line);
        if (i % 50 == 0) {
            std::snprintf(line, sizeof line, "S;H%d;;Hauptgruppe %d;", i % 5, i % 5);
            add(line);
        }
        if (i % 7 == 0) {
            std::snprintf(line, sizeof line, "R;R%d;1;0150;Rabatt %d;", i % 10, i % 10);
            add(line);
        }
        if (i % 11 == 0) {
            std::snprintf(line, sizeof line, "C;ARBS;ART%07d;2;1;00000150;Montage;", i);
            add(line);
        }
        if (i % 13 == 0) {
            std::snprintf(line, sizeof line, "G;ART%07d;1;1A;bild%d;jpg;Bild %d;", i, i, i);
            add(line);
        }
    }
    std::snprintf(line, sizeof line, "E;%d;Tenvaro;", records);
    add(line);
    return out;
}

std::string Utf16(const std::string& utf8, bool littleEndian)
{
    std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    const CString text = CString::FromUtf8(utf8);
    for (char16_t c : text.str()) {
        const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
        out += littleEndian ? std::string{lo, hi} : std::string{hi, lo};
    }
    return out;
}

std::string Cp1252ToUtf8(const std::string& bytes)
{
    return zanStrUtil::DecodeText(bytes, zanStrUtil::Encoding::Cp1252).ToUtf8();
}

class DatanormGolden : public MatStoreTest
{
protected:
    // Imports the bytes into a new data set, saves it and gives the fingerprint of the file and the messages.
    uint64_t Fingerprint(const std::string& bytes, bool dos)
    {
        const std::string dir = Dir();
        const std::string path = dir + "/delivery.001";
        std::ofstream(path, std::ios::binary) << bytes;
        CMatDatenSatz* set = NewSet("GOLD");
        CDnImportReader reader;
        const bool ok = reader.Import(CString::FromUtf8(path), dos);
        std::string messages = ok ? "ok\n" : "refused\n";
        for (const CString& m : reader.Messages())
            messages += m.ToUtf8() + "\n";
        EXPECT_TRUE(set->SaveFile(CString::FromUtf8(dir + "/set.mmd")));
        std::ifstream in(dir + "/set.mmd", std::ios::binary);
        std::stringstream file;
        file << in.rdbuf();
        MmdUnloadAllDataSets();
        return Fnv(file.str(), Fnv(messages));
    }
};

TEST_F(DatanormGolden, StoredSetsAndMessagesAreUnchanged)
{
    Quiet quiet;
    IPromptHandler* previous = CPromptService::Instance().SetHandler(&quiet);
    const std::string v4 = Version4(3000), v5 = Version5(2000);
    struct Case
    {
        const char* name;
        std::string bytes;
        bool dos;
        uint64_t expected;
    } cases[] = {
        // The messages name each key of the change records once with the articles and texts they leave out, and
        // the DOS read of the Windows delivery warns of its code page.
        {"version 4, Windows", v4, false, 7120392209645109761ull},
        {"version 4, DOS", v4, true, 8054740214476954445ull},
        {"version 5", v5, false, 17226655462296144127ull},
        {"version 4 as UTF-8", Cp1252ToUtf8(v4), false, 14214498778616596731ull},
        {"version 5 as UTF-16", Utf16(v5, true), false, 9770612446345829529ull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fingerprint(c.bytes, c.dos), c.expected) << c.name;
    CPromptService::Instance().SetHandler(previous);
}

} // namespace
