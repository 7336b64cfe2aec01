// Files of other programs: every one reads without errors, and each D83 with an X83 beside it gives the same
// items, quantities, units and OZ as the X83 read with Qt's XML reader.
#include <filesystem>
#include <map>

#include <QFile>
#include <QXmlStreamReader>

#include "GaebTestSupport.h"
#include "TestHome.h"
#include "exchange/formats/GaebDump.h"
#include "win32/QtString.h"

using namespace gaebtest;
namespace fs = std::filesystem;

namespace {

// Returns an empty string when no outside fixtures are configured or they have no gaeb90 folder;
// each test then skips.
std::string GaebFolder()
{
    const std::string outside = testsupport::OutsideFixtures();
    if (outside.empty() || !fs::is_directory(outside + "/gaeb90"))
        return {};
    return outside + "/gaeb90";
}

// Extensions are compared in upper case, so ".d83" and ".D83" both count. Sorting fixes the order
// in which failures are reported.
std::vector<fs::path> GaebFiles(const std::string& folder)
{
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder)) {
        std::string ext = e.path().extension().string();
        for (char& c : ext)
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        if (ext == ".D81" || ext == ".D83" || ext == ".D84")
            files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The last character of the extension plus 80 gives the phase: ".d83" gives '3' - '0' + 80 = 83.
// GaebFiles only passes names ending in a digit.
int PhaseOf(const fs::path& file)
{
    return file.extension().string().back() - '0' + 80;
}

struct XmlItem
{
    QString oz;
    // Stays 0 for an item without a Qty element.
    double quantity = 0;
    QString unit;
};

// Items of a GAEB DA XML file in file order; OZ is the RNoPart path of its categories and its own.
struct XmlBoq
{
    std::vector<XmlItem> items;
    // Counts Remark elements, which the comparison matches against the D83's text positions.
    int remarks = 0;
};

// Streams the file once. A stack of RNoPart values tracks the open categories, and an Item's OZ is
// that stack plus its own RNoPart joined with dots; categories "1" and "2" with item "10" give
// "1.2.10".
XmlBoq ReadX83(const QString& path)
{
    XmlBoq boq;
    QFile file(path);
    // A file that cannot be opened gives an empty result, which the caller's ASSERT_FALSE on items
    // catches.
    if (!file.open(QIODevice::ReadOnly))
        return boq;
    QXmlStreamReader xml(&file);
    QStringList path_; // RNoPart of the open categories
    std::vector<bool> isCategory;
    XmlItem* current = nullptr;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QStringView name = xml.name();
            if (name == u"BoQCtgy") {
                path_.append(xml.attributes().value(QStringLiteral("RNoPart")).toString());
            } else if (name == u"Item") {
                XmlItem item;
                QStringList parts = path_;
                parts.append(xml.attributes().value(QStringLiteral("RNoPart")).toString());
                item.oz = parts.join(u'.');
                boq.items.push_back(item);
                // current points at the item just appended. It is cleared at the Item's end tag,
                // so Qty and QU elements outside an item are ignored.
                current = &boq.items.back();
            } else if (name == u"Remark") {
                ++boq.remarks;
            } else if (current && name == u"Qty") {
                // readElementText consumes up to the element's end tag, so that end tag never
                // reaches the end-element branch below.
                current->quantity = xml.readElementText().toDouble();
            } else if (current && name == u"QU") {
                current->unit = xml.readElementText();
            }
        } else if (xml.isEndElement()) {
            if (xml.name() == u"BoQCtgy")
                path_.removeLast();
            else if (xml.name() == u"Item")
                current = nullptr;
        }
    }
    // Reports an XML parse error against the calling test while still returning what was read.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return boq;
}

// OZ of every item the reader gives, as the dump writes it ("1.2.10").
std::vector<CString> DumpOzs(const CString& dump, std::vector<CString>* kinds, std::vector<CString>* quantities,
                             std::vector<CString>* units)
{
    // Walks the dump line by line and keeps only lines starting with "ITEM\t". Fields 1 to 4,
    // split at tabs, are OZ, kind, quantity and unit, pushed in parallel so that index i in every
    // vector is the same item.
    std::vector<CString> ozs;
    int start = 0;
    while (start < dump.GetLength()) {
        int end = dump.Find(u'\n', start);
        const CString line = dump.Mid(start, end - start);
        start = end + 1;
        if (line.Left(5) != u"ITEM\t")
            continue;
        std::vector<CString> f;
        int s = 0;
        for (;;) {
            const int t = line.Find(u'\t', s);
            f.push_back(t < 0 ? line.Mid(s) : line.Mid(s, t - s));
            if (t < 0)
                break;
            s = t + 1;
        }
        ozs.push_back(f[1]);
        kinds->push_back(f[2]);
        quantities->push_back(f[3]);
        units->push_back(f[4]);
    }
    return ozs;
}

} // namespace

class GaebOutside : public GaebTest
{
};

// Each D81, D83 or D84 must read with result 1, no error problems and no messages, and must yield
// at least one item.
TEST_F(GaebOutside, EveryFileReadsWithoutErrors)
{
    const std::string folder = GaebFolder();
    if (folder.empty())
        GTEST_SKIP() << "outside fixtures not present";
    const std::vector<fs::path> files = GaebFiles(folder);
    ASSERT_FALSE(files.empty());
    for (const fs::path& file : files) {
        CGaebReadOptions options;
        options.Phase = PhaseOf(file);
        options.FileName = CString::FromUtf8(file.string());
        const CGaebReadResult r = GaebReadBytes(ReadFile(file.string()), options);
        EXPECT_EQ(r.Result, 1) << file << "\n" << Describe(r.Problems);
        EXPECT_EQ(CountKind(r.Problems, EGaebProblemKind::Error), 0) << file << "\n" << Describe(r.Problems);
        EXPECT_TRUE(r.Messages.empty()) << file;
        EXPECT_FALSE(AllItems(*r.Project).empty()) << file;
        // Where a file has record 99, its count of positions is the one read.
        EXPECT_EQ(Describe(r.Problems).find("Positionen, gelesen"), std::string::npos) << file << "\n"
                                                                                     << Describe(r.Problems);
    }
}

// Only phase 83 files with an X83 of the same name are compared. Items of kind "X" are counted
// against the XML remarks, and all other items are matched in order against the XML items.
TEST_F(GaebOutside, D83AgreesWithItsX83)
{
    const std::string folder = GaebFolder();
    if (folder.empty())
        GTEST_SKIP() << "outside fixtures not present";
    int compared = 0;
    for (const fs::path& file : GaebFiles(folder)) {
        fs::path xml = file;
        xml.replace_extension(".X83");
        if (PhaseOf(file) != 83 || !fs::exists(xml))
            continue;
        ++compared;
        CGaebReadOptions options;
        options.Phase = 83;
        const CGaebReadResult r = GaebReadBytes(ReadFile(file.string()), options);
        ASSERT_EQ(r.Result, 1) << file;
        std::vector<CString> kinds, quantities, units;
        const std::vector<CString> ozs = DumpOzs(GaebDumpTree(*r.Project, 83), &kinds, &quantities, &units);

        const XmlBoq boq = ReadX83(QString::fromStdString(xml.string()));
        ASSERT_FALSE(boq.items.empty()) << xml;
        // Text positions of the D83 are the remarks of the X83.
        std::vector<size_t> positions;
        int textPositions = 0;
        for (size_t i = 0; i < ozs.size(); ++i) {
            if (kinds[i] == u"X")
                ++textPositions;
            else
                positions.push_back(i);
        }
        EXPECT_EQ(textPositions, boq.remarks) << file;
        ASSERT_EQ(positions.size(), boq.items.size()) << file;
        for (size_t k = 0; k < positions.size(); ++k) {
            const size_t i = positions[k];
            const XmlItem& x = boq.items[k];
            EXPECT_EQ(ozs[i], FromQString(x.oz)) << file << " item " << k;
            // The XML quantity is formatted with GaebDumpNumber so that both sides are compared as
            // the dump writes numbers.
            EXPECT_EQ(quantities[i], GaebDumpNumber(x.quantity)) << file << " " << ozs[i].ToUtf8();
            EXPECT_EQ(units[i], FromQString(x.unit)) << file << " " << ozs[i].ToUtf8();
        }
    }
    // Guards against passing without comparing anything when no D83 has an X83 beside it.
    EXPECT_GE(compared, 1);
}

TEST_F(GaebOutside, LotFileWithoutRecord99KeepsItsLot)
{
    const std::string folder = GaebFolder();
    if (folder.empty() || !fs::exists(folder + "/Sample-2024-06-30_Result.d83"))
        GTEST_SKIP() << "outside fixtures not present";
    CGaebReadOptions options;
    options.Phase = 83;
    // Two levels in the header, one lot at level 1 under the root, 64 items, of which 62 are not
    // text positions, and a fourth address named "n.a.".
    const CGaebReadResult r = GaebReadBytes(ReadFile(folder + "/Sample-2024-06-30_Result.d83"), options);
    ASSERT_EQ(r.Result, 1) << Describe(r.Problems);
    EXPECT_EQ(r.Header.Levels, 2);
    ASSERT_EQ(r.Project->Root.Children.GetSize(), 1);
    const CLvStructure& lot = r.Project->Root.Children[0];
    EXPECT_EQ(lot.Level, 1);
    EXPECT_EQ(lot.Name, CString(u"Gebäude Grundausbau"));
    // 62 positions and the two texts inside titles, which are text positions.
    const auto items = AllItems(*r.Project);
    EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const CItemExchange* i) { return i->Action != u"X"; }), 62);
    EXPECT_EQ(items.size(), 64u);
    EXPECT_EQ(r.Project->Addresses[3].Name, CString(u"n.a."));
}
