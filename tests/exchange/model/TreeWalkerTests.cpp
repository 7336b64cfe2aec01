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
