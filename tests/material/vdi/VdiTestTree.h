// A data set's tree of tables in memory for the VDI tests, shaped like the tables an import stores; it can refuse
// writes from the n-th table on, to show that a failing import leaves the previous data.
#pragma once
#include <algorithm>
#include <map>
#include <vector>
#include "material/vdi/VdiStore.h"

// Records are 1-based indexes into m_nodes, and 0 stands for the top level or for no record.
// Deleted nodes stay in the vector, so indexes never shift.
class CVdiTestTree : public IVdiStore
{
public:
    struct Node
    {
        CString name, values, comment;
        VdiRec parent = 0;
        unsigned flags = 0;
        // Every node starts as a text table until CreateTable stores the kind asked for.
        int kind = VDI_KIND_TEXT;
        bool deleted = false;
        std::vector<VdiRec> children;
        // Rows stay in insertion order; each row is a key with its column texts, and a missing
        // column reads as empty.
        std::vector<std::pair<CString, std::vector<CString>>> rows;
    };

    bool m_bReadOnly = false;
    // With the default of -1, creation never fails on count. With 3, tables 1 to 3 are created and
    // the fourth call returns 0.
    int m_nFailCreateAfter = -1; // refuse CreateTable once this many tables were created

    // Creates a text table and then stores the values and flags directly, without going through
    // SetValues or SetFlags.
    VdiRec Add(VdiRec parent, const CString& name, const CString& values = CString(), unsigned flags = 0)
    {
        VdiRec r = CreateTable(parent, name, VDI_KIND_TEXT);
        m_nodes[r - 1].values = values;
        m_nodes[r - 1].flags = flags;
        return r;
    }
    const Node& At(VdiRec r) const { return m_nodes[r - 1]; }
    // Counts every node ever created, deleted ones included, which is the same count CreateTable
    // compares with m_nFailCreateAfter.
    int Created() const { return int(m_nodes.size()); }

    // The comparison ignores case and returns the first match in child order, or 0 when no child
    // matches.
    VdiRec FindChild(VdiRec parent, const CString& key) const override
    {
        for (VdiRec c : Children(parent))
            if (m_nodes[c - 1].name.CompareNoCase(key) == 0)
                return c;
        return 0;
    }
    // Record 0 lists the top-level tables, just as Name, Parent, Values and Flags answer empty or
    // 0 for it.
    std::vector<VdiRec> Children(VdiRec rec) const override { return rec ? m_nodes[rec - 1].children : m_top; }
    CString Name(VdiRec rec) const override { return rec ? m_nodes[rec - 1].name : CString(); }
    VdiRec Parent(VdiRec rec) const override { return rec ? m_nodes[rec - 1].parent : 0; }
    CString Values(VdiRec rec) const override { return rec ? m_nodes[rec - 1].values : CString(); }
    unsigned Flags(VdiRec rec) const override { return rec ? m_nodes[rec - 1].flags : 0; }

    VdiRec CreateTable(VdiRec parent, const CString& name, int kind) override
    {
        // The count includes deleted nodes, so deleting a table does not make room for another
        // creation under the limit.
        if (m_bReadOnly || (m_nFailCreateAfter >= 0 && int(m_nodes.size()) >= m_nFailCreateAfter))
            return 0;
        Node n;
        n.name = name;
        n.parent = parent;
        n.kind = kind;
        m_nodes.push_back(n);
        // The index is the vector size after the push, which makes the first record 1 and keeps 0
        // free for "none".
        VdiRec id = VdiRec(m_nodes.size());
        (parent ? m_nodes[parent - 1].children : m_top).push_back(id);
        return id;
    }
    // Only unlinks the record from its parent's list (or from the top list) and marks it; its name
    // and values can still be read through At.
    bool DeleteTable(VdiRec rec) override
    {
        auto& list = Parent(rec) ? m_nodes[Parent(rec) - 1].children : m_top;
        list.erase(std::remove(list.begin(), list.end(), rec), list.end());
        m_nodes[rec - 1].deleted = true;
        return true;
    }
    bool RenameTable(VdiRec rec, const CString& name) override
    {
        m_nodes[rec - 1].name = name;
        return true;
    }
    bool SetValues(VdiRec rec, const CString& text) override
    {
        m_nodes[rec - 1].values = text;
        return true;
    }
    bool SetFlags(VdiRec rec, unsigned set, unsigned clear) override
    {
        // Bits in clear win over bits in set: with flags 0, set 0b011 and clear 0b010, the result
        // is 0b001.
        m_nodes[rec - 1].flags = (m_nodes[rec - 1].flags | set) & ~clear;
        return true;
    }
    bool SetComment(VdiRec rec, const CString& text) override
    {
        m_nodes[rec - 1].comment = text;
        return true;
    }
    // Keys are matched exactly and with case, unlike FindChild. A new key is appended at the end,
    // and the column vector grows with empty texts up to the column written.
    bool SetRowText(VdiRec table, const CString& key, int column, const CString& text) override
    {
        auto& rows = m_nodes[table - 1].rows;
        auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.first == key; });
        if (it == rows.end())
            it = rows.insert(rows.end(), {key, {}});
        if (int(it->second.size()) <= column)
            it->second.resize(std::size_t(column) + 1);
        it->second[std::size_t(column)] = text;
        return true;
    }
    CString RowText(VdiRec table, const CString& key, int column) const override
    {
        for (const auto& r : m_nodes[table - 1].rows)
            if (r.first == key)
                return column < int(r.second.size()) ? r.second[std::size_t(column)] : CString();
        return CString();
    }
    // Returns the keys in the order their rows were first written.
    std::vector<CString> RowKeys(VdiRec table) const override
    {
        std::vector<CString> keys;
        for (const auto& r : m_nodes[table - 1].rows)
            keys.push_back(r.first);
        return keys;
    }
    bool IsReadOnly() const override { return m_bReadOnly; }
    // Only records that wide text was asked for, in m_bWide, for the tests to read.
    void SetWideText() override { m_bWide = true; }
    bool m_bWide = false;

    // Follows a path of record names from the top ("VDI-Pumpen/100-1/110-2"); 0 when a step is missing.
    VdiRec Path(const char* path) const
    {
        VdiRec cur = 0;
        std::u16string p = AfxUtf8ToUtf16(path);
        std::size_t start = 0;
        for (;;) {
            // When no further '/' follows, substr gets npos as its length and takes the rest of
            // the path as the last step.
            std::size_t e = p.find(u'/', start);
            cur = FindChild(cur,
                            CString(std::u16string_view(p).substr(start, e == std::u16string::npos ? e : e - start)));
            if (!cur || e == std::u16string::npos)
                return cur;
            start = e + 1;
        }
    }

private:
    std::vector<Node> m_nodes;
    std::vector<VdiRec> m_top;
};
