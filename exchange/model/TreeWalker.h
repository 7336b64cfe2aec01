// Walks the records of an LV tree in document order: project, then each node and its subtree, items of leaf nodes.
#pragma once

#include "exchange/model/LvProject.h"

// The walker does not own the tree; the tree must stay unchanged during the walk.
class CTreeWalker
{
public:
    CTreeWalker();

    // Starts at a project (level 0), a structure node (its level; the walk stays inside its subtree) or
    // an item (level 4, the walk ends after it). Any other record gives no data.
    void Start(CzanExchangeData* record);
    // The current record, or null when the walk has ended.
    CzanExchangeData* GetData() const;
    // Level of the current record: 0 project, 1-3 nodes, 4 item; -1 when ended.
    int GetLevel() const;
    void Next();

    CzanExchangeData* Current;
    LONG StartLevel;
    LONG Level;
    CLvProject* Project;
    LONG Index[5];

private:
    void End();
    void ClimbFrom(CLvStructure* node);
    void MoveToSibling(CArrayEx<CLvStructure>& siblings, LONG parentLevel);
    CLvStructure* m_pStartNode = nullptr;
};
