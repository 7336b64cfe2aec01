// The skeleton the data builders of the LV prints share: the project node first under the root, then one node per
// page of the mask in the mask's order, each reading the project's values, and sections that print only when an
// option asks for them.
#pragma once

#include "hollix/print/DataTree.h"

class CLVPrintSections
{
public:
    CLVPrintSections(CDataTree& tree, CDataNode* root) : m_tree(tree), m_pRoot(root), m_pProject(tree.AddChild(root)) {}

    CDataNode* Project() const { return m_pProject; }
    // A new node under the parent that reads the project's values.
    CDataNode* Linked(CDataNode* parent)
    {
        CDataNode* node = m_tree.AddChild(parent);
        node->SetLink(m_pProject);
        return node;
    }
    // The node of the next page.
    CDataNode* Page() { return Linked(m_pRoot); }
    // A page that prints its one section (a node reading the project's values) when on, else nothing.
    void Switch(CDataNode* page, bool on)
    {
        if (on)
            Linked(page);
        else
            page->SetEnabled(false);
    }

private:
    CDataTree& m_tree;
    CDataNode* m_pRoot;
    CDataNode* m_pProject;
};
