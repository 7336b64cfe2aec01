// The table of exported ordinals and the binding of each to its function.
#include "material/store/MmdOrdinals.h"

#include <map>
#include <mutex>

#include "material/store/MatTypes.h"

namespace {

// Numbers in 1..224 that the library does not export.
bool IsGap(int ord)
{
    // Twenty-six numbers in 1..224 are gaps, which leaves 198 exported ordinals; for example
    // IsGap(130) is true because of the 125..139 block, and IsGap(140) is false.
    return ord == 32 || ord == 39 || ord == 69 || ord == 74 || ord == 91 || (ord >= 125 && ord <= 139) || ord == 151 ||
           ord == 170 || ord == 171 || ord == 175 || ord == 199 || ord == 201;
}

// Maps each exported ordinal to its display name for MmdOrdinalTable. One name can stand under
// several ordinals: 35 and 58 are both "MmdSetValue", and 93 and 165 are both "MmdGetTableHandle".
struct Names
{
    std::map<int, const char*> byOrdinal;
    Names()
    {
        // The array's order does not matter because the map sorts by ordinal. If an ordinal were
        // listed twice, the later pair would overwrite the earlier one in the loop below.
        const std::pair<int, const char*> names[] = {
            {1, "CMmdScope::CMmdScope"},
            {2, "CMmdScope::~CMmdScope"},
            {3, "MmdOpenTable"},
            {4, "MmdSelectDataSet"},
            {5, "MmdSetShortText"},
            {6, "MmdFindDataSetFile"},
            {7, "MmdGetDataSet"},
            {8, "MmdGetNextKey"},
            {9, "MmdGetFirstKeyPosition"},
            {10, "MmdGetString"},
            {11, "MmdGetInt"},
            {12, "MmdGetFloat"},
            {13, "MmdGetPointer"},
            {14, "MmdGetShortText"},
            {15, "MmdGetDataSetOfHandle"},
            {16, "MmdGetFormatVersion"},
            {17, "CChooseMatDlg::CChooseMatDlg"},
            {18, "MmdIsArticleSet"},
            {19, "MmdGetStructFieldType"},
            {20, "MmdChooseArticle"},
            {21, "MmdSearchArticle"},
            {22, "MmdChooseArticleSet"},
            {23, "MmdShowDatanormImport"},
            {24, "MmdTestTableFlag1"},
            {25, "MmdAddTableAlias"},
            {26, "CArtikelSetList::SetLevel"},
            {27, "MmdSetTotalText"},
            {28, "MmdSetTableComment"},
            {29, "MmdGetTableComment"},
            {30, "MmdGetValue"},
            {31, "MmdAddKey"},
            {33, "CArtikelSetList::Reset"},
            {34, "MmdIsStructTable"},
            {35, "MmdSetValue"},
            {36, "MmdSetString"},
            {37, "MmdSetInt"},
            {38, "MmdPutValue"},
            {40, "MmdGetTableStruct"},
            {41, "MmdGetTableKind"},
            {42, "MmdGetValueSize"},
            {43, "MmdSetTableStruct"},
            {44, "MmdCreateTable"},
            {45, "MmdGetNextTable"},
            {46, "MmdGetFirstTablePosition"},
            {47, "MmdGetArticleText"},
            {48, "MmdDeleteTable"},
            {49, "MmdCreateDataSet"},
            {50, "MmdSaveAndUnlockDataSets"},
            {51, "MmdRemoveKey"},
            {52, "MmdGetTableListHead"},
            {53, "MmdGetNextTableAt"},
            {54, "MmdGetArticlePictureName"},
            {55, "MmdGetArticlePicture"},
            {56, "MmdGetCostTypeName"},
            {57, "MmdAnyDataSetModified"},
            {58, "MmdSetValue"},
            {59, "MmdSetFloat"},
            {60, "MmdGetHandleName"},
            {61, "MmdFindHandle"},
            {62, "MmdCreateHandle"},
            {63, "MmdRenameHandle"},
            {64, "CArtikelSetList::RemoveList"},
            {65, "MmdDeleteKey"},
            {66, "MmdImportTextFile"},
            {67, "MmdGetTablePath"},
            {68, "MmdFindDataSetById"},
            {70, "CArtikelSetList::CArtikelSetList"},
            {71, "CArtikelSetList::~CArtikelSetList"},
            {72, "CArtikelSetList::operator="},
            {73, "MmdGetTableTexts"},
            {75, "CArtikelSetList::GetHeadPosition"},
            {76, "CArtikelSetList::GetNext"},
            {77, "CArtikelSetList::FindArticle"},
            {78, "MmdApplySetLevel"},
            {79, "CArtikelSetList::RemoveAll"},
            {80, "MmdGetTextPointer"},
            {81, "MmdGetDataSetPath"},
            {82, "MmdAddDataSetFile"},
            {83, "MmdUnregisterDataSet"},
            {84, "MmdGetTableLink"},
            {85, "CArtikelSetList::ChooseLevel"},
            {86, "MmdDeleteDataSetFile"},
            {87, "MmdActivateDataSets"},
            {88, "CArtikelSetList::Merge"},
            {89, "MmdGetTableName"},
            {90, "MmdGetHandleDataSet"},
            {92, "MmdSelectDataSetOfTable"},
            {93, "MmdGetTableHandle"},
            {94, "MmdGetParentTable"},
            {95, "MmdRestoreTable"},
            {96, "CArtikelSetList::FilterByTable"},
            {97, "CArtikelSetList::Add"},
            {98, "MmdGetStructRecordCount"},
            {99, "CArtikelSetList::AddArticle"},
            {100, "MmdGetVersionText"},
            {101, "MmdGetTableManufacturerName"},
            {102, "MmdGetManufacturerName"},
            {103, "CArtikelSetList::FillFromTable"},
            {104, "CArtikelSetList::MergeSet"},
            {105, "CArtikelSetList::DropEmpty"},
            {106, "MmdFindDefaultSubTable"},
            {107, "MmdFindKey"},
            {108, "MmdGetParentValueText"},
            {109, "MmdHideTable"},
            {110, "MmdImportBdh2"},
            {111, "MmdSetLevelRange"},
            {112, "MmdExpandArticleSets"},
            {113, "MmdCallTextList"},
            {114, "MmdEditBasket"},
            {115, "MmdChooseArticleSet2"},
            {116, "MmdChooseArticleSetOf"},
            {117, "CArtikelSetList::RefreshChoice"},
            {118, "CArtikelSetList::GetTotalQuantity"},
            {119, "CArtikelSetList::CheckChoice"},
            {120, "MmdGetDataSetId"},
            {121, "MmdGetDataSetIdOfHandle"},
            {122, "MmdGetStringTableText"},
            {123, "MmdGetStructCount"},
            {124, "MmdGetTextsText"},
            {140, "CHeizkKatalog::LoadSeriesList"},
            {141, "CHeizkKatalog::LoadSeries"},
            {142, "GetHeizkKatalog"},
            {143, "CzanHeizkoerper::GetDisplayName"},
            {144, "CHeizkKatalog::GetHeizkoerper"},
            {145, "CzanHeizkoerper::GetSortKey"},
            {146, "CzanHeizkoerper::GetLength"},
            {147, "CzanHeizkoerper::GetElementKey"},
            {148, "CzanHeizkoerper::GetNullValue"},
            {149, "CzanHeizkoerper::GetSortKey"},
            {150, "CHeizkKatalog::GetNextEldaten"},
            {152, "MmdGetValuesText"},
            {153, "CArtikelSetList::SetTable"},
            {154, "MmdGetStructFieldTypeOf"},
            {155, "MmdImportVdi"},
            {156, "MmdGetCount"},
            {157, "CArtikelSetList::GetMaxLevel"},
            {158, "CArtikelSetList::GetMinLevel"},
            {159, "MmdRenameTable"},
            {160, "VdiVariantOfTgaNumber"},
            {161, "VdiVariantRecord"},
            {162, "MmdGetValuesTextAll"},
            {163, "VdiArticleList"},
            {164, "MmdTestTableFlag2Clear"},
            {165, "MmdGetTableHandle"},
            {166, "VdiChooseProductOfPart"},
            {167, "VdiChooseProduct"},
            {168, "VdiKeyNumber"},
            {169, "VdiKeySet"},
            {172, "MmdGetVdiProduct"},
            {173, "VdiKeyFormat"},
            {174, "VdiTgaNumber"},
            {176, "MmdSetInertFlag"},
            {177, "MmdSetDataSetPath"},
            {178, "MmdUnloadAllDataSets"},
            {179, "MmdGetSetItemText"},
            {180, "MmdIsReadOnly"},
            {181, "VdiCheckVariant"},
            {182, "VdiResolveVariant"},
            {183, "MmdListLanguages"},
            {184, "MmdGetKonfigPageClass"},
            {185, "MmdGetQuantityUnit"},
            {186, "VdiBuildFunctions"},
            {187, "VdiEditAccessories"},
            {188, "MmdGetValuesInt"},
            {189, "VdiBuildTgaReference"},
            {190, "MmdHasShortText"},
            {191, "MmdGetSetAlternatives"},
            {192, "MmdOpenDataSet"},
            {193, "MmdLockDataSet"},
            {194, "MmdLoadTableWorkbook"},
            {195, "MmdFindActiveDataSetById"},
            {196, "MmdSelectDataSetEx"},
            {197, "MmdOpenDataSetId"},
            {198, "MmdRegisterDataSetFile"},
            {200, "VdiFreeTag"},
            {202, "VdiCompleteVariant"},
            {203, "VdiNewTag"},
            {204, "VdiKeyParse"},
            {205, "MmdExpandArticleSetsOf"},
            {206, "MmdIsArticleSetIn"},
            {207, "MmdGetHandlePath"},
            {208, "VdiRunFunction"},
            {209, "VdiFindFunction"},
            {210, "MmdCreateStandardTables"},
            {211, "MmdImportDatanorm"},
            {212, "MmdGetTableFlags"},
            {213, "MmdSetTableFlags"},
            {214, "MmdEditBasketEx"},
            {215, "MmdGetValuesReal"},
            {216, "MmdUseLibraryFileManager"},
            {217, "MmdGetLibraryFile"},
            {218, "MmdSearchGoods"},
            {219, "MmdImportExcelWorkbook"},
            {220, "VdiTgaNumberOfType"},
            {221, "VdiNewVarNumber"},
            {222, "VdiInitValue"},
            {223, "VdiFindFunctionByName"},
            {224, "VdiSetDebugMode"},
        };
        for (const auto& [ord, name] : names)
            byOrdinal[ord] = name;
    }
};

// Holds the ordinal-to-function bindings that MMD_REGISTER_ORDINAL fills during static
// initialisation. The mutex guards every read and write of procs.
struct Registry
{
    std::mutex mutex;
    std::map<int, MmdProc> procs;
};

// A function-local static is built on first use, so a registration run from another source file's
// static initialiser finds the registry ready, whatever order those files are initialised in.
Registry& Procs()
{
    static Registry registry;
    return registry;
}

} // namespace

// The reply for an exported ordinal that has no registered function. MmdGetProcByOrdinal hands out
// its address cast to MmdProc.
int MmdNotAvailable()
{
    return MMD_E_NOTAVAILABLE;
}

// Only checks the range and the gaps; it does not look at what is registered. So 3 and 224 are
// exported, while 0, 225 and 130 are not.
bool MmdIsExportedOrdinal(int ordinal)
{
    return ordinal >= 1 && ordinal <= 224 && !IsGap(ordinal);
}

// Stores the function under any number, even one outside 1..224 or a gap. Registering the same
// ordinal again replaces the earlier function. Numbers that are not exported are kept but never
// handed out, because the lookups test MmdIsExportedOrdinal first.
bool MmdRegisterOrdinal(int ordinal, MmdProc proc)
{
    Registry& r = Procs();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.procs[ordinal] = proc;
    return true;
}

// True only for an exported ordinal with a registered function. The MmdNotAvailable stub does not
// count, so an exported but unregistered ordinal answers false.
bool MmdIsAvailable(int ordinal)
{
    Registry& r = Procs();
    std::lock_guard<std::mutex> lock(r.mutex);
    return MmdIsExportedOrdinal(ordinal) && r.procs.count(ordinal) > 0;
}

// Three outcomes: a non-exported number gives null without taking the lock; a registered ordinal
// gives its function; an exported one without a function gives the MmdNotAvailable stub. For
// example 3 gives MmdOpenTable once MmdTables.cpp has registered it.
MmdProc MmdGetProcByOrdinal(int ordinal)
{
    if (!MmdIsExportedOrdinal(ordinal))
        return nullptr;
    Registry& r = Procs();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.procs.find(ordinal);
    return it != r.procs.end() ? it->second : reinterpret_cast<MmdProc>(&MmdNotAvailable);
}

std::vector<MmdOrdinalEntry> MmdOrdinalTable()
{
    // Built once, on the first call, and shared by every later call.
    static const Names names;
    std::vector<MmdOrdinalEntry> out;
    Registry& r = Procs();
    // The lock is held across the whole loop, so the table reflects a single state of the registry
    // even while registrations run.
    std::lock_guard<std::mutex> lock(r.mutex);
    // Goes over the 198 exported ordinals in number order and skips the gaps.
    for (int ord = 1; ord <= 224; ++ord) {
        if (IsGap(ord))
            continue;
        auto n = names.byOrdinal.find(ord);
        auto p = r.procs.find(ord);
        // A missing name becomes "" and a missing function becomes null. Unlike
        // MmdGetProcByOrdinal, this table does not substitute the stub, so a null proc marks an
        // ordinal this build lacks.
        out.push_back({ord, n != names.byOrdinal.end() ? n->second : "", p != r.procs.end() ? p->second : nullptr});
    }
    return out;
}
