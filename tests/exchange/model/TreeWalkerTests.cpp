// The tree walker: document order and levels.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exchange/model/TreeWalker.h"

namespace {

CLvStructure Node(int level, const char16_t* name)
{
    CLvStructure node;
    node.Level = level;
    node.Name = name;
    return node;
}

CItemExchange Item(const char16_t* text)
{
    CItemExchange item;
    item.Description = text;
    return item;
}

// "level:name" of every record of the walk.
std::vector<std::string> Walk(CzanExchangeData* start)
{
    std::vector<std::string> out;
    CTreeWalker walker;
    walker.Start(start);
    for (int guard = 0; walker.GetData() && guard < 1000; ++guard, walker.Next()) {
        CzanExchangeData* r = walker.GetData();
        std::string name;
        if (auto* n = DYNAMIC_DOWNCAST(CLvStructure, r))
            name = n->Name.ToUtf8();
        else if (auto* i = DYNAMIC_DOWNCAST(CItemExchange, r))
            name = i->Description.ToUtf8();
        else
            name = "project";
        out.push_back(std::to_string(walker.GetLevel()) + ":" + name);
    }
    EXPECT_EQ(walker.GetLevel(), -1);
    EXPECT_EQ(walker.GetData(), nullptr);
    return out;
}

using Lines = std::vector<std::string>;

} // namespace

TEST(TreeWalker, FreshWalkerHasNothing)
{
    CTreeWalker walker;
    EXPECT_EQ(walker.GetData(), nullptr);
    EXPECT_EQ(walker.GetLevel(), -1);
    EXPECT_EQ(walker.StartLevel, -1);
    EXPECT_EQ(walker.Project, nullptr);
    walker.Next();
    EXPECT_EQ(walker.GetData(), nullptr);
}

TEST(TreeWalker, FullDepthProject)
{
    CLvProject project;
    project.Root.Level = 0;
    CLvStructure title = Node(3, u"Titel");
    title.Items.Add(Item(u"i1"));
    title.Items.Add(Item(u"i2"));
    CLvStructure trade = Node(2, u"Gewerk");
    trade.Children.Add(title);
    CLvStructure lot = Node(1, u"Los");
    lot.Children.Add(trade);
    project.Root.Children.Add(lot);
    project.Root.CheckStructure();
    EXPECT_EQ(Walk(&project), (Lines{"0:project", "1:Los", "2:Gewerk", "3:Titel", "4:i1", "4:i2"}));
}

TEST(TreeWalker, SiblingsMixedNodesAndEmptyNodes)
{
    CLvProject project;
    project.Root.Level = 0;
    CLvStructure trade = Node(2, u"G1");
    CLvStructure t1 = Node(3, u"T1");
    t1.Items.Add(Item(u"a"));
    CLvStructure t2 = Node(3, u"T2");
    t2.Items.Add(Item(u"b"));
    t2.Items.Add(Item(u"c"));
    CLvStructure t3 = Node(3, u"T3"); // empty
    trade.Children.Add(t1);
    trade.Children.Add(t2);
    trade.Children.Add(t3);
    trade.Items.Add(Item(u"hidden")); // a node with children: its own items are not visited
    CLvStructure g2 = Node(2, u"G2");
    g2.Items.Add(Item(u"d"));
    project.Root.Children.Add(trade);
    project.Root.Children.Add(g2);
    project.Root.Children.Add(Node(2, u"G3"));
    project.Root.CheckStructure();
    EXPECT_EQ(Walk(&project),
              (Lines{"0:project", "2:G1", "3:T1", "4:a", "3:T2", "4:b", "4:c", "3:T3", "2:G2", "4:d", "2:G3"}));
}

TEST(TreeWalker, TopLevelNodesWithoutParentPointers)
{
    // Top-level nodes may have a null parent: the walk goes on through the project's root.
    CLvProject project;
    project.Root.Level = 0;
    CLvStructure t1 = Node(3, u"T1");
    t1.Items.Add(Item(u"a"));
    project.Root.Children.Add(t1);
    project.Root.Children.Add(Node(3, u"T2"));
    project.Root.CheckStructure();
    for (INT_PTR i = 0; i < project.Root.Children.GetSize(); ++i)
        project.Root.Children[i].Parent = nullptr;
    EXPECT_EQ(Walk(&project), (Lines{"0:project", "3:T1", "4:a", "3:T2"}));
}

TEST(TreeWalker, StartsThatEndEarly)
{
    CLvProject empty;
    EXPECT_EQ(Walk(&empty), (Lines{"0:project"}));

    CLvStructure node = Node(3, u"T");
    node.Items.Add(Item(u"a"));
    node.Items.Add(Item(u"b"));
    node.CheckStructure();
    EXPECT_EQ(Walk(&node.Items[0]), (Lines{"4:a"}));

    CAdressExchange address;
    CTreeWalker walker;
    walker.Start(&address);
    EXPECT_EQ(walker.GetData(), nullptr);
    EXPECT_EQ(walker.GetLevel(), -1);
}

TEST(TreeWalker, AWalkFromANodeStaysInItsSubtree)
{
    CLvProject project;
    project.Root.Level = 0;
    CLvStructure g1 = Node(2, u"G1");
    CLvStructure t1 = Node(3, u"T1");
    t1.Items.Add(Item(u"a"));
    g1.Children.Add(t1);
    g1.Children.Add(Node(3, u"T2"));
    project.Root.Children.Add(g1);
    project.Root.Children.Add(Node(2, u"G2"));
    project.Root.CheckStructure();
    EXPECT_EQ(Walk(&project.Root.Children[0]), (Lines{"2:G1", "3:T1", "4:a", "3:T2"}));
    EXPECT_EQ(Walk(&project.Root.Children[1]), (Lines{"2:G2"}));
    EXPECT_EQ(Walk(&project.Root.Children[0].Children[0]), (Lines{"3:T1", "4:a"}));
}

TEST(TreeWalker, SiblingsOfDifferentLevelsAreEachWalkedOnce)
{
    // A reader may put a Los, a trade and titles side by side under the project.
    CLvProject project;
    project.Root.Level = 0;
    CLvStructure lot = Node(1, u"L1");
    CLvStructure t1 = Node(3, u"T1");
    t1.Items.Add(Item(u"a"));
    lot.Children.Add(t1);
    CLvStructure g2 = Node(2, u"G2");
    g2.Items.Add(Item(u"b"));
    CLvStructure t3 = Node(3, u"T3");
    t3.Items.Add(Item(u"c"));
    project.Root.Children.Add(Node(3, u"T0"));
    project.Root.Children.Add(lot);
    project.Root.Children.Add(g2);
    project.Root.Children.Add(t3);
    project.Root.Children.Add(Node(2, u"G4"));
    project.Root.CheckStructure();
    const Lines expected{"0:project", "3:T0", "1:L1", "3:T1", "4:a", "2:G2", "4:b", "3:T3", "4:c", "2:G4"};
    EXPECT_EQ(Walk(&project), expected);

    // The same inside a trade, and with the top-level parent pointers left null.
    CLvProject nested;
    nested.Root.Level = 0;
    CLvStructure trade = Node(1, u"L");
    CLvStructure g = Node(2, u"G");
    g.Children.Add(Node(3, u"Ta"));
    g.Children.Add(Node(3, u"Tb"));
    trade.Children.Add(g);
    CLvStructure direct = Node(3, u"Tc");
    direct.Items.Add(Item(u"x"));
    trade.Children.Add(direct);
    nested.Root.Children.Add(trade);
    nested.Root.Children.Add(Node(2, u"G2"));
    nested.Root.CheckStructure();
    for (INT_PTR i = 0; i < nested.Root.Children.GetSize(); ++i)
        nested.Root.Children[i].Parent = nullptr;
    EXPECT_EQ(Walk(&nested), (Lines{"0:project", "1:L", "2:G", "3:Ta", "3:Tb", "3:Tc", "4:x", "2:G2"}));
}

TEST(TreeWalker, ANodeNotBelowItsParentsLevelEndsTheWalk)
{
    // A child at its parent's level (or above) would take over the parent's place in the walk and send it round
    // in circles; the walk ends at that child instead. The same for levels outside 1 to 3.
    struct Case
    {
        const char* name;
        int childLevel;
        Lines expected;
    };
    const Case cases[] = {
        {"same level", 2, {"0:project", "2:X", "2:P"}},
        {"higher level", 1, {"0:project", "2:X", "2:P"}},
        {"item level", 4, {"0:project", "2:X", "2:P"}},
        {"valid child", 3, {"0:project", "2:X", "2:P", "3:C"}},
    };
    for (const Case& c : cases) {
        CLvProject project;
        project.Root.Level = 0;
        project.Root.Children.Add(Node(2, u"X"));
        CLvStructure p = Node(2, u"P");
        p.Children.Add(Node(c.childLevel, u"C"));
        project.Root.Children.Add(p);
        project.Root.CheckStructure();
        EXPECT_EQ(Walk(&project), c.expected) << c.name;
    }

    // A top-level node at the project's own level ends the walk where it stands.
    CLvProject flat;
    flat.Root.Level = 0;
    flat.Root.Children.Add(Node(1, u"L"));
    flat.Root.Children.Add(Node(0, u"bad"));
    flat.Root.Children.Add(Node(1, u"after"));
    flat.Root.CheckStructure();
    EXPECT_EQ(Walk(&flat), (Lines{"0:project", "1:L"}));
}

TEST(TreeWalker, ARootOfANodesLevelEndsTheWalkAfterItsLastChild)
{
    // A damaged file can give the project's root the level of a Los, a trade or a title: the walk still ends once
    // its top-level nodes are walked (it went round them for ever), the next ones checked against that level.
    for (int rootLevel : {1, 2}) {
        CLvProject project;
        project.Root.Level = rootLevel;
        CLvStructure a = Node(3, u"A");
        a.Items.Add(Item(u"a1"));
        project.Root.Children.Add(a);
        CLvStructure b = Node(3, u"B");
        b.Items.Add(Item(u"b1"));
        project.Root.Children.Add(b);
        project.Root.CheckStructure();
        EXPECT_EQ(Walk(&project), (Lines{"0:project", "3:A", "4:a1", "3:B", "4:b1"})) << rootLevel;
    }
    // A next top-level node not below the root's level ends the walk there.
    CLvProject project;
    project.Root.Level = 2;
    project.Root.Children.Add(Node(1, u"first"));
    project.Root.Children.Add(Node(2, u"second"));
    project.Root.CheckStructure();
    EXPECT_EQ(Walk(&project), (Lines{"0:project", "1:first"}));
}
