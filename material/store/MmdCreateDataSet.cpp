// Function 49: a new, empty data set with the standard tables, carrying its manufacturer's ID and name.
#include <cstring>

#include "material/store/MatDatenSatz.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdInterface.h"
#include "material/store/MmdOrdinals.h"
#include "material/store/MmdRegistry.h"
#include "win32/PathUtil.h"

MMDHANDLE MmdCreateDataSet(LPCTSTR id, LPCTSTR name, LPCTSTR path)
{
    CMatLibrary& lib = CMatLibrary::Instance();
    CMatDatenSatz* set = lib.AddSlot();
    if (!set)
        return 0;
    lib.MakeCurrent(set);
    // The ID is four 8-bit characters; what does not fit in 8 bits cannot be part of it.
    std::memset(set->m_szID, 0, sizeof set->m_szID);
    const CString idText = id ? CString(id) : CString();
    for (int i = 0; i < 4 && i < idText.GetLength(); ++i)
        set->m_szID[i] = idText[i] < 0x100 ? static_cast<char>(idText[i]) : '?';
    const CString file = path ? CString(path) : CString();
    if (!file.IsEmpty()) {
        set->m_strPath = file;
        set->m_strFolder = PathFolderOf(file);
        MmdAddRegisteredPath(file);
    }
    set->SetModified();
    if (MmdCreateStandardTables() != MMD_OK)
        return 0;
    MMDTABLE strings = nullptr;
    if (MmdOpenTable(strings, nullptr, u"StringTable") != MMD_OK || !strings)
        return 0;
    MmdSetTableFlags(strings, MTF_STANDARD, 0);
    const MMDHANDLE key = MmdCreateHandle(u"HERSTELLERNAME");
    if (!key || MmdSetString(name ? name : u"", strings, key, 0, 0) != MMD_OK)
        return 0;
    return set->DataSetHandle();
}

MMD_REGISTER_ORDINAL(49, MmdCreateDataSet);
