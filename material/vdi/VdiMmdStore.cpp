// The VDI records of the current material data set, through the store's numbered functions.
#include "material/vdi/VdiMmdStore.h"
#include "material/store/MatDatenSatz.h"

namespace {

bool IsTextKind(MMDTABLE t)
{
    // Text-line tables hold their values as the whole table text, read with handle 0; other tables
    // use the cell of the table's own handle.
    return MmdGetTableKind(t) == MK_STRLINE;
}

} // namespace

VdiRec CVdiMmdStore::FindChild(VdiRec parent, const CString& key) const
{
    // By name in list order, as a one-component path lookup finds it; a key never holds the path's dot.
    MMDPOSITION pos = MmdGetFirstTablePosition(Table(parent));
    while (pos) {
        MMDTABLE t = MmdGetNextTable(pos, Table(parent));
        LPCTSTR name = t ? MmdGetTableName(t) : nullptr;
        // CompareNoCase, so of two children whose names differ only in case, the first in list
        // order wins. Null tables are skipped, and 0 is returned when nothing matches.
        if (name && key.CompareNoCase(CString(name)) == 0)
            return Rec(t);
    }
    return 0;
}

std::vector<VdiRec> CVdiMmdStore::Children(VdiRec rec) const
{
    std::vector<VdiRec> out;
    MMDPOSITION pos = MmdGetFirstTablePosition(Table(rec));
    // Keeps the store's order and leaves out null entries.
    while (pos)
        if (MMDTABLE t = MmdGetNextTable(pos, Table(rec)))
            out.push_back(Rec(t));
    return out;
}

CString CVdiMmdStore::Name(VdiRec rec) const
{
    // Record 0 gives an empty name without asking the store.
    LPCTSTR name = rec ? MmdGetTableName(Table(rec)) : nullptr;
    return name ? CString(name) : CString();
}

VdiRec CVdiMmdStore::Parent(VdiRec rec) const
{
    return rec ? Rec(MmdGetParentTable(Table(rec))) : 0;
}

CString CVdiMmdStore::Values(VdiRec rec) const
{
    if (!rec)
        return CString();
    MMDTABLE t = Table(rec);
    CString text;
    // Non-text tables read the cell at the handle MmdGetTableHandle returns for the table; text
    // tables read with handle 0.
    MmdGetString(text, t, IsTextKind(t) ? 0 : MmdGetTableHandle(t), 0, 0);
    return text;
}

unsigned CVdiMmdStore::Flags(VdiRec rec) const
{
    if (!rec)
        return 0;
    // A text table read lazily from its file learns its flags with its text: read it in first.
    MmdGetFirstTablePosition(Table(rec));
    return unsigned(MmdGetTableFlags(Table(rec)));
}

VdiRec CVdiMmdStore::CreateTable(VdiRec parent, const CString& name, int kind)
{
    MMDTABLE t = MmdCreateTable(Table(parent), name.GetString(), kind, 1);
    // Struct tables get a definition of two string fields at creation.
    if (t && kind == MK_STRUCT) {
        const DWORD definition[] = {2, MK_STRING, MK_STRING};
        MmdSetTableStruct(t, definition);
    }
    return Rec(t);
}

bool CVdiMmdStore::DeleteTable(VdiRec rec)
{
    return MmdDeleteTable(Table(rec)) == MMD_OK;
}

bool CVdiMmdStore::RenameTable(VdiRec rec, const CString& name)
{
    return MmdRenameTable(Table(rec), name.GetString()) == MMD_OK;
}

bool CVdiMmdStore::SetValues(VdiRec rec, const CString& text)
{
    MMDTABLE t = Table(rec);
    return MmdSetString(text.GetString(), t, IsTextKind(t) ? 0 : MmdGetTableHandle(t), 0, 0) == MMD_OK;
}

bool CVdiMmdStore::SetFlags(VdiRec rec, unsigned set, unsigned clear)
{
    // Returns true whatever happens in the store.
    MmdSetTableFlags(Table(rec), set, clear);
    return true;
}

bool CVdiMmdStore::SetComment(VdiRec rec, const CString& text)
{
    MmdSetTableComment(Table(rec), text.GetString());
    return true;
}

bool CVdiMmdStore::SetRowText(VdiRec table, const CString& key, int column, const CString& text)
{
    MMDTABLE t = Table(table);
    // MmdFindHandle and MmdCreateHandle take only the key, so the table must be selected first, or
    // the row is looked up in whatever table was selected before.
    MmdSelectTable(t);
    MMDHANDLE h = MmdFindHandle(key.GetString());
    if (!h)
        h = MmdCreateHandle(key.GetString());
    if (!h)
        return false;
    // The column is used only for struct tables; every other kind writes field 0.
    const int field = MmdGetTableKind(t) == MK_STRUCT ? column : 0;
    return MmdSetString(text.GetString(), t, h, 0, field) == MMD_OK;
}

CString CVdiMmdStore::RowText(VdiRec table, const CString& key, int column) const
{
    MMDTABLE t = Table(table);
    // Selecting the table changes the store's current table even though this method is const.
    MmdSelectTable(t);
    MMDHANDLE h = MmdFindHandle(key.GetString());
    CString text;
    // An unknown key gives empty text and creates no row.
    if (h)
        MmdGetString(text, t, h, 0, MmdGetTableKind(t) == MK_STRUCT ? column : 0);
    return text;
}

std::vector<CString> CVdiMmdStore::RowKeys(VdiRec table) const
{
    std::vector<CString> keys;
    MMDTABLE t = Table(table);
    MMDPOSITION pos = MmdGetFirstKeyPosition(t);
    while (pos)
        if (MMDHANDLE h = MmdGetNextKey(t, pos))
            if (LPCTSTR name = MmdGetHandleName(h))
                keys.emplace_back(name);
    return keys;
}

void CVdiMmdStore::SetWideText()
{
    // Sets the current set's m_bMMD3 flag; nothing happens when no set is current.
    if (CMatDatenSatz* set = MmdCurrentSet())
        set->m_bMMD3 = true;
}

bool CVdiMmdStore::IsReadOnly() const
{
    return MmdIsReadOnly();
}
