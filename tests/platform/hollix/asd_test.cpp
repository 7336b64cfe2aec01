// ASD files: the syntax read and written, escapes, and what the reader does with broken files.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hollix/AsdFormat.h"
#include "hollix/TreeNode.h"

namespace {

// Renders a node as text for comparing trees: an "N name" line, then a line "L name|value|..." per
// leaf, then the children. Each level is indented two more spaces.
std::string Tree(const CNode& node, int depth = 0)
{
    std::string out(static_cast<size_t>(depth) * 2, ' ');
    out += "N " + node.GetName().ToUtf8() + "\n";
    for (int i = 0; i < node.GetLeafCount(); ++i) {
        out += std::string(static_cast<size_t>(depth) * 2 + 2, ' ') + "L " + node.GetLeaf(i)->GetName().ToUtf8();
        for (const CString& v : node.GetLeaf(i)->GetValues())
            out += "|" + v.ToUtf8();
        out += "\n";
    }
    for (int i = 0; i < node.GetChildCount(); ++i)
        out += Tree(*node.GetChild(i), depth + 1);
    return out;
}

// Joins the rendering of every top-level node in order.
std::string Tree(const CAsdFormat& asd)
{
    std::string out;
    for (const auto& n : asd.GetBatchNodes())
        out += Tree(*n);
    return out;
}

} // namespace

TEST(AsdFormat, WritesAndReadsBackHeaderNodesLeavesAndEscapes)
{
    CAsdFormat asd;
    asd.SetHeaderField(0, u"P-1");
    // Tab, CR LF and backslash, all of which must be escaped.
    asd.SetHeaderField(2, u"Tab\there, line\r\nbreak and back\\slash");
    auto los = std::make_unique<CNode>(u"LOS");
    // A leaf with a name and no values.
    los->AddLeaf(u"Name");
    CNode* title = los->AddChild(u"GEWERK")->AddChild(u"TITEL");
    title->AddLeaf(u"Name", u"Bestellungsliste");
    tAsdItem item;
    item.strPosition = u"1.2";
    item.dQuantity = 12.5;
    item.strProducer = u"ABC";
    item.strItemNo = u"4711";
    item.nAlternative = 1;
    item.strText = u"Kupferrohr 15 mm\r\nhart, Ø 15";
    item.strUnit = u"m";
    item.strMarker = u"U";
    // The item is stored into an unnamed leaf under POSITIONEN.
    Asd::SetItem(title->AddChild(u"POSITIONEN")->AddLeaf(CString()), item);
    std::vector<std::unique_ptr<CNode>> nodes;
    nodes.push_back(std::move(los));
    asd.SetBatchNodes(std::move(nodes));

    const std::string bytes = asd.WriteToBytes();
    EXPECT_EQ(bytes.substr(0, 5), "ASD\t1");
    // Tab becomes \t, CR \r, LF \n and backslash \\, and each record ends in CR LF.
    EXPECT_NE(bytes.find("H\t2\tTab\\there, line\\r\\nbreak and back\\\\slash\r\n"), std::string::npos);
    EXPECT_EQ(bytes.find("H\t1"), std::string::npos) << "an unset field is not written";

    CAsdFormat back;
    ASSERT_TRUE(back.ReadFromBytes(bytes));
    EXPECT_TRUE(back.GetProblems().empty());
    EXPECT_EQ(back.GetHeaderField(0), u"P-1");
    // An unset field reads back empty, as does an index far past the written ones.
    EXPECT_EQ(back.GetHeaderField(1), u"");
    EXPECT_EQ(back.GetHeaderField(2), u"Tab\there, line\r\nbreak and back\\slash");
    EXPECT_EQ(back.GetHeaderField(40), u"");
    EXPECT_EQ(Tree(back), Tree(asd));
    tAsdItem read;
    // The path LOS, GEWERK, TITEL, POSITIONEN.
    const CNode* positions = back.GetBatchNodes()[0]->GetChild(0)->GetChild(0)->GetChild(0);
    ASSERT_TRUE(Asd::GetItem(positions->GetLeaf(0), read));
    EXPECT_EQ(read.strPosition, u"1.2");
    EXPECT_DOUBLE_EQ(read.dQuantity, 12.5);
    EXPECT_EQ(read.nAlternative, 1);
    EXPECT_EQ(read.strText, item.strText);
    EXPECT_EQ(read.strMarker, u"U");
    // GetName on TITEL returns the value of its Name leaf.
    EXPECT_EQ(Asd::GetName(back.GetBatchNodes()[0]->GetChild(0)->GetChild(0)), u"Bestellungsliste");
}

TEST(AsdFormat, ReadsWhatCanBeReadAndNamesTheRest)
{
    struct Case
    {
        const char* name;
        const char* text;
        bool read;
        const char* tree;
        // When set, the text must occur in the first problem reported.
        const char* problem; // "" none
    };
    const Case cases[] = {
        {"no ASD line", "H\t0\tx\r\n", false, "", ""},
        {"empty file", "", false, "", ""},
        {"unknown record", "ASD\t1\nX\tfoo\nN\tA\nE\n", true, "N A\n", "Zeile 2: unbekannte Satzart"},
        {"leaf outside a node", "ASD\t1\nL\tName\tx\nN\tA\nE\n", true, "N A\n", "Zeile 2: Blatt"},
        {"end without node", "ASD\t1\nE\nN\tA\nE\n", true, "N A\n", "Zeile 2: Knotenende"},
        {"end of file inside a node", "ASD\t1\nN\tA\nN\tB\nL\tName\tb\n", true, "N A\n  N B\n    L Name|b\n",
         "Dateiende"},
        {"bad header index", "ASD\t1\nH\tx\tv\nH\t-1\tv\nH\t1000\tv\nN\tA\nE\n", true, "N A\n", "Kopffeld"},
        {"LF, CR and blank lines", "\r\nASD\t1\rN\tA\r\n\r\nL\tName\ta\nE", true, "N A\n  L Name|a\n", ""},
        {"unknown escape stays", "ASD\t1\nN\ta\\qb\\\\\nE\n", true, "N a\\qb\\\n", ""},
    };
    for (const Case& c : cases) {
        CAsdFormat asd;
        EXPECT_EQ(asd.ReadFromBytes(c.text), c.read) << c.name;
        EXPECT_EQ(Tree(asd), c.tree) << c.name;
        if (*c.problem) {
            ASSERT_FALSE(asd.GetProblems().empty()) << c.name;
            // Only the first problem is checked.
            EXPECT_GE(asd.GetProblems()[0].Find(CString(c.problem)), 0) << c.name << ": " << asd.GetProblems()[0].ToUtf8();
        } else {
            EXPECT_TRUE(asd.GetProblems().empty()) << c.name;
        }
    }
}

TEST(AsdFormat, NodesNestedTooDeepAreSkippedWithTheirContent)
{
    // 40 nested nodes, each with one leaf, closed by 40 end lines, then one more top-level node.
    std::string text = "ASD\t1\n";
    for (int i = 0; i < 40; ++i)
        text += "N\tn" + std::to_string(i) + "\nL\tName\tv\n";
    for (int i = 0; i < 40; ++i)
        text += "E\n";
    text += "N\tafter\nE\n";
    CAsdFormat asd;
    ASSERT_TRUE(asd.ReadFromBytes(text));
    // The end lines of skipped nodes still close them, so "after" is read at the top level.
    ASSERT_EQ(asd.GetBatchNodes().size(), 2u) << "the node after the deep one is read";
    int depth = 0;
    // Follows the first child down to count the levels that were kept.
    for (const CNode* n = asd.GetBatchNodes()[0].get(); n; n = n->GetChildCount() ? n->GetChild(0) : nullptr)
        ++depth;
    EXPECT_EQ(depth, CAsdFormat::MaxDepth);
    ASSERT_EQ(asd.GetProblems().size(), 1u);
    EXPECT_GE(asd.GetProblems()[0].Find(u"Zeile 66"), 0) << asd.GetProblems()[0].ToUtf8();
}

TEST(AsdFormat, APositionLeafNeedsEightValuesAndNumbers)
{
    struct Case
    {
        std::vector<const char16_t*> values;
        bool ok;
        double quantity;
    };
    // The second value is the quantity: empty reads as 0 and exponent form is accepted, but a
    // decimal comma and "nan" are refused. A fifth value of "x" is refused. Seven values, or a
    // single name value, are too few.
    const Case cases[] = {
        {{u"1", u"2.5", u"P", u"N", u"0", u"t", u"m", u""}, true, 2.5},
        {{u"1", u"", u"P", u"N", u"", u"t", u"m", u""}, true, 0.0},
        {{u"1", u"-3e2", u"P", u"N", u"1", u"t", u"m", u"U"}, true, -300.0},
        {{u"1", u"2,5", u"P", u"N", u"0", u"t", u"m", u""}, false, 0},
        {{u"1", u"2.5", u"P", u"N", u"x", u"t", u"m", u""}, false, 0},
        {{u"1", u"nan", u"P", u"N", u"0", u"t", u"m", u""}, false, 0},
        {{u"1", u"2.5", u"P", u"N", u"0", u"t", u"m"}, false, 0},
        {{u"Bestellungsliste"}, false, 0},
    };
    for (const Case& c : cases) {
        CLeaf leaf;
        for (const char16_t* v : c.values)
            leaf.AddValue(v);
        tAsdItem item;
        // On failure the item must keep this text, so a refused leaf changes nothing.
        item.strText = u"unchanged";
        EXPECT_EQ(Asd::GetItem(&leaf, item), c.ok) << c.values.size();
        if (c.ok)
            EXPECT_DOUBLE_EQ(item.dQuantity, c.quantity);
        else
            EXPECT_EQ(item.strText, u"unchanged");
    }
}

TEST(AsdFormat, AFileInTheWindowsCodePageIsRead)
{
    CAsdFormat asd;
    // These bytes are not valid UTF-8; as the expected text shows, they are read in the Windows
    // code page.
    ASSERT_TRUE(asd.ReadFromBytes("ASD\t1\nH\t2\tStra\xDF" "e M\xFC" "nchen\n"));
    EXPECT_EQ(asd.GetHeaderField(2), u"Straße München");
}

TEST(AsdFormat, EscapedUtf8IsTheUtf8OfTheEscapedText)
{
    // Escapes, control characters, umlauts, pairs and lone surrogates at every place of an eight-unit block.
    const std::u16string pieces[] = {u"a", u"\\", u"\t", u"\n", u"\r", u"\x01", u"\x1F", u"ä", u"€", u"😀",
                                     std::u16string(1, char16_t(0xD800)), std::u16string(1, char16_t(0xDC00)), u" "};
    // The empty text and a long plain one, then each piece placed at offsets 0 to 17.
    std::vector<std::u16string> texts = {u"", u"plain ASCII text of more than eight units"};
    for (const std::u16string& piece : pieces)
        for (size_t at = 0; at < 18; ++at) {
            std::u16string text(20, u'x');
            // Replaces piece.size() units in place, so the text stays 20 units long.
            text.replace(at, piece.size(), piece);
            texts.push_back(text);
            // The same text cut just after the piece, so that each piece also ends the text.
            texts.push_back(text.substr(0, at + piece.size()));
        }
    for (const std::u16string& text : texts) {
        std::string out = "vorn";
        TreeText::AppendEscapedUtf8(out, text);
        // Appending must leave "vorn" in front and match Escape followed by ToUtf8.
        EXPECT_EQ(out, "vorn" + TreeText::Escape(CString(text)).ToUtf8()) << CString(text).ToUtf8();
    }
}
