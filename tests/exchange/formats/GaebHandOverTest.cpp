// Items handed over as they are read (the dump of a large file) instead of kept in the tree: the same items in the
// same nodes, the same log, problems and messages, and the same dump lines, whatever order a file fills its nodes
// in (a position after its title's end, a sub-description on a trade after its titles, a bid's prices in any
// order of titles, nodes that move while items come).
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "GaebTestSupport.h"
#include "TestHome.h"
#include "exchange/formats/GaebDump.h"
#include "exchange/model/ItemExchange.h"

using namespace gaebtest;
namespace fs = std::filesystem;

namespace {

// Where a node stands: its index among its siblings, from the root down.
std::vector<INT_PTR> PathOf(const CLvStructure& node)
{
    std::vector<INT_PTR> path;
    for (const CLvStructure* n = &node; n->Parent; n = n->Parent)
        path.insert(path.begin(), n - n->Parent->Children.GetData());
    return path;
}

std::string Describe(const CItemExchange& item)
{
    return item.Position.ToUtf8() + "|" + item.Action.ToUtf8() + "|" + std::to_string(item.Quantity) + "|" +
           item.Unit.ToUtf8() + "|" + std::to_string(item.EP) + "|" + std::to_string(item.GP) + "|" +
           std::to_string(item.Offered) + "|" + std::to_string(item.OverPositionId) + "|" +
           std::to_string(GetShortTextLength(item)) + "|" + item.Description.ToUtf8();
}

// The items of every node of a tree that keeps them, by the node's place.
void KeptItems(const CLvStructure& node, std::vector<INT_PTR>& path, std::map<std::vector<INT_PTR>, std::string>& out)
{
    for (INT_PTR i = 0; i < node.Items.GetSize(); ++i)
        out[path] += Describe(node.Items[i]) + "\n";
    for (INT_PTR i = 0; i < node.Children.GetSize(); ++i) {
        path.push_back(i);
        KeptItems(node.Children[i], path, out);
        path.pop_back();
    }
}

int ItemsHeld(const CLvStructure& node)
{
    int n = static_cast<int>(node.Items.GetSize());
    for (INT_PTR i = 0; i < node.Children.GetSize(); ++i)
        n += ItemsHeld(node.Children[i]);
    return n;
}

std::string Outcome(const CGaebReadResult& r)
{
    std::string out = "result " + std::to_string(r.Result) + " phase " + std::to_string(r.Header.Phase) + "\n" +
                      r.Log.ToUtf8() + gaebtest::Describe(r.Problems);
    for (const CString& m : r.Messages)
        out += "message " + m.ToUtf8() + "\n";
    return out;
}

void ExpectSameAsKept(const std::string& name, const std::string& bytes, CGaebReadOptions options)
{
    const CGaebReadResult kept = GaebReadBytes(bytes, options);

    std::map<std::vector<INT_PTR>, std::string> handed;
    CGaebDumpLines lines;
    options.TakeItem = [&](const CLvStructure& node, const CItemExchange& item) {
        EXPECT_EQ(item.Parent, &node) << name;
        handed[PathOf(node)] += Describe(item) + "\n";
        lines.Add(node, item);
    };
    const CGaebReadResult r = GaebReadBytes(bytes, options);

    EXPECT_EQ(Outcome(r), Outcome(kept)) << name;
    EXPECT_EQ(ItemsHeld(r.Project->Root), 0) << name;
    std::map<std::vector<INT_PTR>, std::string> expected;
    std::vector<INT_PTR> path;
    KeptItems(kept.Project->Root, path, expected);
    EXPECT_EQ(handed, expected) << name;
    EXPECT_FALSE(expected.empty()) << name;

    std::string dump;
    lines.Write(*r.Project, r.Header.Phase, [&dump](std::string_view utf8) { dump.append(utf8); });
    EXPECT_EQ(dump, GaebDumpTree(*kept.Project, kept.Header.Phase).ToUtf8()) << name;
}

// Items that come to a node other than the last one opened.
Lines LateItems()
{
    Lines l;
    l.Rec("00", {{11, "83"}, {63, "1122PPPPI"}}).Rec("01", {{3, "Späte Posten"}}).Rec("11", {{3, " 1"}});
    // Enough titles that the trade's array of titles grows, and moves them, while their items come.
    for (int t = 1; t <= 20; ++t) {
        char title[8];
        char position[16];
        std::snprintf(title, sizeof title, " 1%2d", t);
        l.Rec("11", {{3, title}}).Rec("12", {{3, "Titel"}});
        for (int p = 1; p <= 3; ++p) {
            std::snprintf(position, sizeof position, " 1%2d%4d", t, p * 10);
            l.Rec("21", {{3, position}, {12, "NNN"}, {24, "00000001000"}, {35, "St"}})
                .Rec("25", {{3, "Kurztext"}})
                .Rec("26", {{6, "Kurztext"}})
                .Rec("26", {{6, "und mehr"}});
        }
        l.Rec("31", {{3, title}});
    }
    // After the last title's end: a position goes into that title, a sub-description to the trade itself.
    l.Rec("21", {{3, " 120  90"}, {12, "NNN"}, {24, "00000002000"}, {35, "m"}})
        .Rec("25", {{3, "Nachzügler"}})
        .Rec("24", {{3, "01"}, {6, "00000001500"}, {17, "kg"}})
        .Rec("25", {{3, "Unterbeschreibung"}})
        .Rec("31", {{3, " 1"}})
        .Rec("11", {{3, " 2"}})
        .Rec("11", {{3, " 2 1"}})
        .Rec("20")
        .Rec("25", {{3, "Textposition"}})
        .Rec("21", {{3, " 2 1  10"}, {12, "NNH"}})
        .Rec("25", {{3, "Hinweis"}})
        .Rec("26", {{6, "zweite Zeile"}})
        .Rec("31", {{3, " 2 1"}})
        .Rec("31", {{3, " 2"}})
        .Rec("99");
    return l;
}

// A bid's prices in another order than their titles: each goes back to its title.
Lines BidOutOfOrder()
{
    Lines l;
    l.Rec("00", {{11, "84"}, {63, "1122PPPPI"}});
    for (const char* oz : {" 1 1  10", " 1 2  10", " 1 1  20", " 2 1  10", " 1 2  20", " 1 1  30"})
        l.Rec("23", {{3, oz}, {13, "0000001000"}, {25, "000000002000"}});
    return l;
}

} // namespace

class GaebHandOver : public GaebTest
{
};

TEST_F(GaebHandOver, HandedItemsAreTheItemsAReadKeepsAndDumpTheSame)
{
    struct Case
    {
        std::string name;
        std::string bytes;
    };
    std::vector<Case> cases;
    for (const char* name : {"titles.d83", "lots.d83", "trades.d81", "bid.d84"})
        cases.push_back({name, ReadFile(Fixture(name))});
    cases.push_back({"late items", LateItems().Bytes()});
    cases.push_back({"a bid out of order", BidOutOfOrder().Bytes()});
    // A read that fails: the items read up to the fault still go to the same nodes.
    Lines broken = LateItems();
    broken.Raw("21 120 100");
    cases.push_back({"a broken line", broken.Bytes()});
    const std::string outside = testsupport::OutsideFixtures();
    if (!outside.empty() && fs::is_directory(outside + "/gaeb90"))
        for (const auto& e : fs::directory_iterator(outside + "/gaeb90")) {
            const std::string ext = e.path().extension().string();
            if (ext.size() == 4 && (ext[1] == 'D' || ext[1] == 'd'))
                cases.push_back({e.path().filename().string(), ReadFile(e.path().string())});
        }

    for (const Case& c : cases) {
        CGaebReadOptions options;
        options.Phase = c.name.find("84") != std::string::npos || c.name.find("bid") != std::string::npos ? 84 : 83;
        options.BidderSelected = 1;
        options.FileName = u"file";
        ExpectSameAsKept(c.name, c.bytes, options);
        options.TextMode = 3; // short and long text
        ExpectSameAsKept(c.name + ", short and long text", c.bytes, options);
    }
}

// gaebtool dump hands the items over: its lines are those of the whole tree, for a file that fills its nodes out
// of order as for one that does not.
TEST_F(GaebHandOver, ToolDumpIsTheDumpOfTheWholeTree)
{
#ifdef GAEBTOOL_PROGRAM
    const std::string folder = testsupport::MakeTempDir("handover");
    for (const auto& [name, lines] : {std::pair<const char*, Lines>{"late.d83", LateItems()},
                                      std::pair<const char*, Lines>{"bid.d84", BidOutOfOrder()}}) {
        const std::string path = folder + "/" + name;
        WriteFile(path, lines.Bytes());
        CGaebReadOptions options;
        options.Phase = std::string(name).back() == '4' ? 84 : 83;
        options.FileName = CString::FromUtf8(path);
        const CGaebReadResult r = GaebReadBytes(lines.Bytes(), options);
        ASSERT_EQ(r.Result, 1) << name << gaebtest::Describe(r.Problems);
        std::string out;
        ASSERT_EQ(testsupport::RunCommand(std::string(GAEBTOOL_PROGRAM) + " dump '" + path + "' 2>/dev/null", out), 0)
            << name;
        EXPECT_EQ(out.substr(0, out.find("LOG\t")), GaebDumpTree(*r.Project, r.Header.Phase).ToUtf8()) << name;
    }
#else
    GTEST_SKIP() << "gaebtool is not built";
#endif
}
