// A real LV on paper: the tender of a lot with trades and titles read from its D83 (a file no one here wrote), its
// lot, trades and titles given texts before and after what they hold (real text blocks of another tender), priced,
// and printed with lvtool as "Leistungsverzeichnis" and "Angebot". Read back with pdftotext, every text block stands
// where it belongs (a text before after its node's heading and before what the node holds, a text after behind
// the node's last position and before its sum) with every one of its words in order, and every quantity, unit
// price, total and sum of a line reads as the LV holds it.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LvTestEnv.h"
#include "PrintedText.h"
#include "TestHome.h"
#include "afx/AfxGermanNumber.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoException.h"
#include "dao/CDaoRecordset.h"
#include "dao/CDaoWorkspace.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvValues.h"
#include "win32/RtfText.h"

#ifdef LVTOOL_PROGRAM

namespace masks_texts_test {

using printedtext::Lines;
using printedtext::Words;
using printedtext::German;

// The tool under test: the built one, or another build's that TENVARO_LVTOOL_UNDER_TEST names.
std::string LvTool()
{
    const char* other = std::getenv("TENVARO_LVTOOL_UNDER_TEST");
    return other && *other ? other : LVTOOL_PROGRAM;
}


bool IsGermanAmount(const std::string& word)
{
    static const std::regex amount(R"(^-?\d{1,3}(\.\d{3})*,\d{2,3}$)");
    return std::regex_match(word, amount);
}

// A node of the LV and the texts it was given.
struct Node
{
    long id = 0;
    std::string number, name;
    std::vector<std::string> pre, post; // words
    std::vector<Node> children;
    std::vector<std::string> positions; // numbers
};

class MasksTextsTest : public LvTest
{
protected:
    void SetUp() override
    {
        LvTest::SetUp();
        try {
            Prepare();
        } catch (CDaoException* e) {
            const std::string text = e->m_pErrorInfo ? e->m_pErrorInfo->m_strDescription.ToUtf8() : std::string();
            e->Delete();
            FAIL() << "database: " << text;
        }
    }
    void Prepare()
    {
        std::string out;
        if (testsupport::RunCommand("pdftotext -v 2>&1", out) != 0)
            GTEST_SKIP() << "pdftotext is not there";
        const std::string sampleFile = testsupport::OutsideGaeb90("Sample-2024-06-30_Result.d83");
        const std::string blocksFile = testsupport::OutsideGaeb90("LV_Los02.D83");
        if (sampleFile.empty() || blocksFile.empty() || !std::filesystem::exists(sampleFile) ||
            !std::filesystem::exists(blocksFile))
            GTEST_SKIP() << "the outside GAEB fixtures are not there";
        m_lv = PathOf("los.zlv");
        const CString blocksLv = PathOf("bloecke.zlv");
        ASSERT_EQ(0, Tool("import '" + sampleFile + "' '" + m_lv.ToUtf8() + "'",
                          out))
            << out;
        ASSERT_EQ(0, Tool("import '" + blocksFile + "' '" + blocksLv.ToUtf8() + "'", out)) << out;

        // The text blocks of the other tender (its text positions), in its order.
        std::vector<CString> blocks;
        {
            CDaoWorkspace ws;
            ws.Create(u"texts", u"", u"");
            CDaoDatabase db(&ws);
            db.Open(blocksLv);
            CDaoRecordset rs(&db);
            rs.Open(dbOpenSnapshot,
                    u"SELECT POS_Description FROM Position INNER JOIN Structure ON POS_ST_ID = ST_ID WHERE "
                    u"POS_Action = 'X' ORDER BY ST_ID, POS_Order",
                    dbForwardOnly);
            for (; !rs.IsEOF(); rs.MoveNext())
                blocks.push_back(RtfPlainText(LvVarText(rs.GetFieldValue(u"POS_Description"))));
            rs.Close();
            db.Close();
            ws.Close();
        }
        ASSERT_GE(blocks.size(), 8u);

        // Every node gets a text before and after what it holds (two blocks for the lot's text before), every
        // position a unit price; the sums are made by the LV.
        CLVPersistanceManager pm;
        pm.Init(nullptr);
        ASSERT_EQ(1, pm.OpenWorkspace(m_lv));
        CDaoDatabase& db = *pm.GetDatabase();
        std::vector<long> nodes;
        {
            CDaoRecordset rs(&db);
            rs.Open(dbOpenSnapshot, u"SELECT ST_ID FROM Structure ORDER BY ST_ID", dbForwardOnly);
            for (; !rs.IsEOF(); rs.MoveNext())
                nodes.push_back(LvVarLong(rs.GetFieldValue(u"ST_ID")));
        }
        ASSERT_EQ(nodes.size(), 8u) << "a lot, three trades, four titles";
        // A block serves more than one place: each text begins with the words that name its place, so that every
        // one of them is found in its own place only.
        std::size_t next = 0;
        const auto block = [&]() { return blocks[next++ % blocks.size()]; };
        int place = 0;
        for (long id : nodes) {
            ++place;
            CString pre = CString::Formatted(u"Vorbemerkung %d:\r\n", place) + block();
            if (id == nodes.front())
                pre += u"\r\n\r\n" + block();
            const CString post = CString::Formatted(u"Schlussbemerkung %d:\r\n", place) + block();
            CDaoRecordset rs(&db);
            rs.Open(dbOpenDynaset, CString::Formatted(u"SELECT * FROM Structure WHERE ST_ID = %ld", id));
            rs.Edit();
            rs.SetFieldValue(u"ST_PreText", COleVariant(pre));
            rs.SetFieldValue(u"ST_PostText", COleVariant(post));
            rs.Update();
            rs.Close();
            m_texts[id] = {pre, post};
        }
        db.Execute(u"UPDATE Position SET POS_EP = POS_ID * 7.37 + 0.25, POS_CalcType = 'P' WHERE POS_Action "
                   u"IS NULL OR POS_Action <> 'X'",
                   dbFailOnError);
        db.Execute(u"UPDATE Project SET PRJ_Name = 'Grundausbau'", dbFailOnError);
        pm.CalcStructureSums(TRUE);
        ASSERT_EQ(1, pm.SaveWorkspace(m_lv));
        pm.CloseWorkspace();
    }
    static int Tool(const std::string& args, std::string& out)
    {
        return testsupport::RunCommand(LvTool() + " " + args + " 2>&1", out);
    }
    // The part of the print from the first heading of the positions to the summary, as words, page headers,
    // column headings and carry-overs left out.
    std::vector<std::string> PositionWords(const std::string& text, const std::string& title)
    {
        std::vector<std::string> words;
        const std::size_t summary = text.find("Zusammenstellung Grundausbau");
        for (const std::string& line : Lines(text.substr(0, summary))) {
            if (line.find(title + " Grundausbau") != std::string::npos || line.find("Pos.-Nr.") != std::string::npos ||
                line.find("Übertrag") != std::string::npos)
                continue;
            for (const std::string& w : Words(line))
                words.push_back(w);
        }
        return words;
    }
    std::string Print(const std::string& mask)
    {
        const std::string pdf = PathOf((mask + ".pdf").c_str()).ToUtf8();
        std::string out;
        EXPECT_EQ(0, Tool("print '" + m_lv.ToUtf8() + "' --mask '" + mask + "' --pdf '" + pdf +
                              "' --option MitVorNachtext=1 --option NurKurztext=0 --option MitDeckblatt=0",
                          out))
            << out;
        EXPECT_EQ(0, testsupport::RunCommand("pdftotext -layout '" + pdf + "' - 2>/dev/null", out));
        return out;
    }

    CString m_lv;
    std::map<long, std::pair<CString, CString>> m_texts;
};

TEST_F(MasksTextsTest, EveryTextBlockOfLotTradesAndTitlesPrintsWholeWhereItStandsAndEveryAmountReadsBack)
{
    std::string out;
    ASSERT_EQ(0, Tool("tree '" + m_lv.ToUtf8() + "'", out)) << out;
    // The LV as the tool gives it: number, kind, name and net of every node in LV order.
    struct Row
    {
        std::string number, type, name;
        double net;
        long id;
    };
    std::vector<Row> tree;
    {
        // The nodes in LV order carry the ids in the order they were read (the file's order).
        std::vector<long> ids;
        for (const auto& [id, texts] : m_texts)
            ids.push_back(id);
        std::size_t i = 0;
        for (const std::string& line : Lines(out)) {
            std::vector<std::string> cols;
            std::istringstream fields(line);
            for (std::string c; std::getline(fields, c, '\t');)
                cols.push_back(c);
            if (cols.size() < 6)
                continue;
            std::string number = cols[0];
            if (!number.empty() && number.back() == '.')
                number.pop_back();
            tree.push_back({number, cols[1], cols[2], std::stod(cols[5]), i < ids.size() ? ids[i] : 0});
            ++i;
        }
    }
    ASSERT_EQ(tree.size(), 8u) << out;
    ASSERT_EQ(0, Tool("positions '" + m_lv.ToUtf8() + "'", out)) << out;
    std::map<std::string, std::vector<std::string>> positions; // number -> its columns
    std::map<std::string, std::vector<std::string>> ofTitle;   // title number -> its position numbers
    for (const std::string& line : Lines(out)) {
        std::vector<std::string> cols;
        std::istringstream fields(line);
        for (std::string c; std::getline(fields, c, '\t');)
            cols.push_back(c);
        if (cols.size() < 6 || cols[1] == "X")
            continue;
        positions[cols[0]] = cols;
        ofTitle[cols[0].substr(0, cols[0].rfind('.'))].push_back(cols[0]);
    }
    ASSERT_GE(positions.size(), 60u);

    for (const std::string mask : {"Leistungsverzeichnis", "Angebot"}) {
        SCOPED_TRACE(mask);
        const std::string text = Print(mask);
        const std::vector<std::string> stream = PositionWords(text, mask);
        // Walk the LV: heading, text before, (for a title) its positions, then text after and sum, node by node.
        std::size_t at = 0;
        std::size_t expectedWords = 0, foundWords = 0;
        const auto find = [&](const std::vector<std::string>& what, const std::string& label) {
            const auto it = std::search(stream.begin() + static_cast<long>(at), stream.end(), what.begin(), what.end());
            if (it == stream.end()) {
                ADD_FAILURE() << label << " not found in its place";
                return false;
            }
            at = static_cast<std::size_t>(it - stream.begin()) + what.size();
            return true;
        };
        const auto textBlock = [&](const CString& block, const std::string& label) {
            const std::vector<std::string> words = Words(block.ToUtf8());
            expectedWords += words.size();
            if (find(words, label))
                foundWords += words.size();
        };
        std::vector<const Row*> open; // the nodes whose text after and sum are still to come
        const auto close = [&](std::size_t depth) {
            while (open.size() > depth) {
                const Row* node = open.back();
                open.pop_back();
                textBlock(m_texts[node->id].second, "the text after " + node->number);
                find(Words("Summe " + node->number + " " + node->name), "the sum of " + node->number);
            }
        };
        for (const Row& node : tree) {
            const std::size_t depth = static_cast<std::size_t>(std::count(node.number.begin(), node.number.end(), '.'));
            close(depth);
            find(Words(node.number + " " + node.name), "the heading of " + node.number);
            textBlock(m_texts[node.id].first, "the text before " + node.number);
            open.push_back(&node);
            if (node.type == "T") {
                for (const std::string& number : ofTitle[node.number])
                    find({number}, "position " + number);
            }
        }
        close(0);
        EXPECT_EQ(foundWords, expectedWords) << "words of the text blocks printed in their places";
        EXPECT_GT(expectedWords, 500u);

        // Every line of a position: its quantity (the offer: unit price and total as well) as the LV holds it.
        int checked = 0;
        for (const std::string& line : Lines(text)) {
            const std::vector<std::string> words = Words(line);
            if (words.empty() || !positions.count(words[0]))
                continue;
            const std::vector<std::string>& lv = positions[words[0]];
            std::vector<double> amounts;
            for (const std::string& w : words)
                if (IsGermanAmount(w))
                    amounts.push_back(German(w));
            SCOPED_TRACE(line);
            if (std::string(mask) == "Angebot") {
                ASSERT_GE(amounts.size(), 3u);
                EXPECT_NEAR(amounts[amounts.size() - 3], std::stod(lv[2]), 0.0005);
                EXPECT_NEAR(amounts[amounts.size() - 2], std::stod(lv[4]), 0.005);
                EXPECT_NEAR(amounts[amounts.size() - 1], std::stod(lv[5]), 0.005);
            } else {
                ASSERT_GE(amounts.size(), 1u);
                EXPECT_NEAR(amounts.back(), std::stod(lv[2]), 0.0005);
            }
            ++checked;
        }
        EXPECT_EQ(checked, static_cast<int>(positions.size()));
        // The sums of the offer: each node's line "Summe <number> <name>" ends with its net.
        if (std::string(mask) == "Angebot") {
            int sums = 0;
            for (const Row& node : tree) {
                for (const std::string& line : Lines(text.substr(0, text.find("Zusammenstellung Grundausbau")))) {
                    const std::string head = "Summe " + node.number + " ";
                    const std::size_t s = line.find(head);
                    if (s == std::string::npos)
                        continue;
                    const std::vector<std::string> words = Words(line);
                    EXPECT_NEAR(German(words.back()), node.net, 0.005) << line;
                    ++sums;
                    break;
                }
            }
            EXPECT_EQ(sums, 8);
        }
    }
}

} // namespace masks_texts_test

#endif
