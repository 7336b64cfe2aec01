// The VDI records of the current material data set, read and written through the store's numbered functions.
#pragma once
#include "material/store/MmdInterface.h"
#include "material/vdi/VdiStore.h"

// Records are the data set's tables (VdiRec holds the table object). A record stored as a kind 1 table keeps its
// values in the cell keyed by its own name; kind 9 tables keep them as their text.
class CVdiMmdStore : public IVdiStore
{
public:
    static VdiRec Rec(MMDTABLE t) { return reinterpret_cast<VdiRec>(t); }
    static MMDTABLE Table(VdiRec r) { return reinterpret_cast<MMDTABLE>(r); }

    VdiRec FindChild(VdiRec parent, const CString& key) const override;
    std::vector<VdiRec> Children(VdiRec rec) const override;
    CString Name(VdiRec rec) const override;
    VdiRec Parent(VdiRec rec) const override;
    CString Values(VdiRec rec) const override;
    unsigned Flags(VdiRec rec) const override;

    VdiRec CreateTable(VdiRec parent, const CString& name, int kind) override;
    bool DeleteTable(VdiRec rec) override;
    bool RenameTable(VdiRec rec, const CString& name) override;
    bool SetValues(VdiRec rec, const CString& text) override;
    bool SetFlags(VdiRec rec, unsigned set, unsigned clear) override;
    bool SetComment(VdiRec rec, const CString& text) override;
    bool SetRowText(VdiRec table, const CString& key, int column, const CString& text) override;
    CString RowText(VdiRec table, const CString& key, int column) const override;
    std::vector<CString> RowKeys(VdiRec table) const override;
    bool IsReadOnly() const override;
    void SetWideText() override;
};
