// Pre-order walk over an LV tree.
#include "exchange/model/TreeWalker.h"

#include <algorithm>

namespace {
bool IsNodeLevel(LONG level)
{
    return level >= 0 && level <= 3;
}

// A node below a parent of the given level: levels grow from a node to its children (the project's root counts
// as level 0) and stay node levels.
// The walk keeps each node's place among its siblings in Index[its level], so a node that broke this rule
// would overwrite its ancestor's place and could send the walk round in circles; the walk ends there instead.
bool FitsBelow(const CLvStructure& node, LONG parentLevel)
{
    return node.Level > std::max<LONG>(parentLevel, 0) && node.Level <= 3;
}
} // namespace

CTreeWalker::CTreeWalker() : Current(nullptr), StartLevel(-1), Level(-1), Project(nullptr), Index{0, 0, 0, 0, 0} {}

void CTreeWalker::Start(CzanExchangeData* record)
{
    Current = nullptr;
    StartLevel = -1;
    Level = -1;
    Project = nullptr;
    for (LONG& i : Index)
        i = 0;
    m_pStartNode = nullptr;

    Current = record;
    if (!record)
        return;
    if (record->IsKindOf(RUNTIME_CLASS(CItemExchange))) {
        StartLevel = Level = 4;
    } else if (record->IsKindOf(RUNTIME_CLASS(CLvStructure))) {
        auto* node = static_cast<CLvStructure*>(record);
        if (IsNodeLevel(node->Level)) {
            StartLevel = Level = node->Level;
            m_pStartNode = node;
        }
    } else if (record->IsKindOf(RUNTIME_CLASS(CLvProject))) {
        StartLevel = Level = 0;
        Project = static_cast<CLvProject*>(record);
    }
}

CzanExchangeData* CTreeWalker::GetData() const
{
    return Level == -1 ? nullptr : Current;
}

int CTreeWalker::GetLevel() const
{
    return Level;
}

void CTreeWalker::End()
{
    Current = nullptr;
    Level = -1;
}

void CTreeWalker::Next()
{
    if (Level == -1 || !Current)
        return;
    if (StartLevel == 4) {
        End();
        return;
    }
    if (Project && Current == Project) {
        CLvStructure& root = Project->Root;
        if (root.Children.GetSize() > 0 && FitsBelow(root.Children[0], 0)) {
            Current = &root.Children[0];
            Level = root.Children[0].Level;
            Index[Level] = 0;
        } else {
            End();
        }
        return;
    }
    if (Level == 4) {
        auto* item = static_cast<CItemExchange*>(Current);
        CLvStructure* node = item->Parent;
        if (!node) {
            End();
            return;
        }
        if (Index[4] < node->Items.GetSize() - 1) {
            ++Index[4];
            Current = &node->Items[Index[4]];
            return;
        }
        if (!IsNodeLevel(node->Level)) {
            End();
            return;
        }
        Current = node;
        Level = node->Level;
        ClimbFrom(node);
        return;
    }
    auto* node = static_cast<CLvStructure*>(Current);
    if (node->Children.GetSize() > 0) {
        CLvStructure& child = node->Children[0];
        if (!FitsBelow(child, node->Level)) {
            End();
            return;
        }
        Current = &child;
        Level = child.Level;
        Index[Level] = 0;
        return;
    }
    if (node->Items.GetSize() > 0) {
        Current = &node->Items[0];
        Index[4] = 0;
        Level = 4;
        return;
    }
    ClimbFrom(node);
}

void CTreeWalker::ClimbFrom(CLvStructure* node)
{
    for (;;) {
        // A walk that started at a node stays inside that node's subtree.
        if (node == m_pStartNode) {
            End();
            return;
        }
        CLvStructure* upper = node->Parent;
        if (!upper) {
            if (!Project) {
                End();
                return;
            }
            CArrayEx<CLvStructure>& top = Project->Root.Children;
            if (Index[Level] < top.GetSize() - 1)
                MoveToSibling(top, 0);
            else
                End();
            return;
        }
        if (Index[Level] < upper->Children.GetSize() - 1) {
            MoveToSibling(upper->Children, upper->Level);
            return;
        }
        // Back at the project's root the walk is over, whatever level a damaged file gave the root (as a node's
        // level it would send the climb to the top-level nodes again, for ever).
        if (upper->Level == StartLevel || !IsNodeLevel(upper->Level) || (Project && upper == &Project->Root)) {
            End();
            return;
        }
        Level = upper->Level;
        Current = upper;
        node = upper;
    }
}

void CTreeWalker::MoveToSibling(CArrayEx<CLvStructure>& siblings, LONG parentLevel)
{
    // Siblings need not share a level (a trade beside a Los): the next one is walked at its own level, and
    // its place is kept under that level, where the climb back from it looks.
    const LONG next = Index[Level] + 1;
    CLvStructure& sibling = siblings[next];
    if (!FitsBelow(sibling, parentLevel)) {
        End();
        return;
    }
    Current = &sibling;
    Level = sibling.Level;
    Index[Level] = next;
}
