// lvtool set changes a position's kind as the positions grid does: a sub-position gets its parent and loses its
// number, a parent keeps its kind family, and what the grid refuses is refused with the grid's message.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LvTestEnv.h"
#include "TestHome.h"

#ifdef LVTOOL_PROGRAM
namespace {

class LvToolKinds : public LvTest
{
protected:
    // The tool with its messages; its exit code.
    int Tool(const std::string& args, std::string& out)
    {
        return LvRunProgram("(" + std::string(LVTOOL_PROGRAM) + " " + args + " 2>&1)", out);
    }
    // The tab-separated fields of every position line of "lvtool positions".
    std::vector<std::vector<std::string>> Positions(const std::string& lv)
    {
        std::string out;
        EXPECT_EQ(0, Tool("positions '" + lv + "'", out)) << out;
        std::vector<std::vector<std::string>> rows;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> fields;
            size_t start = 0;
            for (;;) {
                const size_t tab = line.find('\t', start);
                fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
                if (tab == std::string::npos)
                    break;
                start = tab + 1;
            }
            rows.push_back(fields);
        }
        return rows;
    }
};

TEST_F(LvToolKinds, ASubPositionGetsItsParentAndWhatTheGridRefusesIsRefused)
{
    // An LV of one title with five positions, in the edition that has sub-positions.
    const std::string lv = PathOf("kinds.zlv").ToUtf8();
    std::string out;
    ASSERT_EQ(0, Tool("import '" + testsupport::SourceDir() + "/tests/lv/data/fixtures/return-shapes.d83' '" + lv + "'",
                      out))
        << out;
    const std::string brand = " --edition TormakViaLV";
    const struct
    {
        const char* position;
        const char* kind;
        bool brandEdition;
        int rc;
        const char* message; // part of the tool's message; null: none
    } cases[] = {
        // The plain edition has no sub-positions: the grid offers none, the tool says why.
        {"01.0020", "U", false, 1, "edition"},
        // The first position has nothing above it to belong to.
        {"01.0010", "U", true, 1, "Die oberste Position kann nicht zu einer Unterposition umgewandelt werden."},
        // The second becomes a sub-position of the first: the parent link is set, its own number goes.
        {"01.0020", "U", true, 0, nullptr},
        // A parent keeps its family of kinds.
        {"01.0010", "%", true, 1, "Der Typ der Position kann nicht geändert werden, da sie Unterpositionen besitzt."},
        {"01.0010", "E", true, 0, nullptr},
        // A kind that is the kind the position has already stands in the file: done, and said so.
        {"01.0010", "E", true, 0, "01.0010: POS_Action hat schon den Wert 'E'; die Datei bleibt, wie sie ist."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.position) + " " + c.kind);
        EXPECT_EQ(c.rc, Tool(std::string("set '") + lv + "' " + c.position + " POS_Action '" + c.kind + "'" +
                                 (c.brandEdition ? brand : std::string()),
                             out))
            << out;
        if (c.message) {
            EXPECT_NE(out.find(c.message), std::string::npos) << out;
        }
    }
    const std::vector<std::vector<std::string>> rows = Positions(lv);
    ASSERT_GE(rows.size(), 2u);
    ASSERT_GE(rows[1].size(), 8u);
    EXPECT_EQ(rows[0][1], "E");
    EXPECT_EQ(rows[1][1], "U");
    EXPECT_EQ(rows[1][7], rows[0][0]) << "the sub-position names its parent";
    EXPECT_EQ(rows[1][0].find("0020"), std::string::npos) << "and has no number of its own: " << rows[1][0];
}

} // namespace
#endif
