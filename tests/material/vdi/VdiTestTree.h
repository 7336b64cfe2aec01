// A record tree in memory for the tests of the VDI built-ins, shaped like the tables an import stores.
#pragma once
#include <map>
#include <vector>
#include "material/vdi/VdiRecords.h"

class CVdiTestTree : public IVdiRecordSource
{
public:
    struct Node
    {
        CString name, values;
        VdiRec parent = 0;
        unsigned flags = 0;
        std::vector<VdiRec> children;
    };

    VdiRec Add(VdiRec parent, const CString& name, const CString& values = CString(), unsigned flags = 0)
    {
        m_nodes.push_back(Node{name, values, parent, flags, {}});
        VdiRec id = VdiRec(m_nodes.size());
        if (parent)
            m_nodes[parent - 1].children.push_back(id);
        return id;
    }
    VdiRec FindChild(VdiRec parent, const CString& key) const override
    {
        if (!parent)
            return 0;
        for (VdiRec c : m_nodes[parent - 1].children)
            if (m_nodes[c - 1].name == key)
                return c;
        return 0;
    }
    std::vector<VdiRec> Children(VdiRec rec) const override
    {
        return rec ? m_nodes[rec - 1].children : std::vector<VdiRec>{};
    }
    CString Name(VdiRec rec) const override { return rec ? m_nodes[rec - 1].name : CString(); }
    VdiRec Parent(VdiRec rec) const override { return rec ? m_nodes[rec - 1].parent : 0; }
    CString Values(VdiRec rec) const override { return rec ? m_nodes[rec - 1].values : CString(); }
    unsigned Flags(VdiRec rec) const override { return rec ? m_nodes[rec - 1].flags : 0; }

private:
    std::vector<Node> m_nodes;
};
