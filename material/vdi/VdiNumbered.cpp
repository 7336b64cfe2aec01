// The numbered functions of the VDI 3805 family over the current data set.
#include "material/vdi/VdiInterface.h"
#include "material/store/MmdOrdinals.h"
#include "material/vdi/VdiError.h"
#include "material/vdi/VdiImport.h"
#include "material/vdi/VdiInterpreter.h"
#include "material/vdi/VdiMmdStore.h"
#include "material/vdi/VdiStepper.h"
#include "material/vdi/VdiWindows.h"
#include "win32/PromptService.h"

namespace {

// One store object, created on first use, serves every numbered function here.
CVdiMmdStore& Store()
{
    static CVdiMmdStore store;
    return store;
}

CVdiProducts& Products()
{
    // Shared product cache: tags it hands out are released through Free in VdiFreeTag.
    static CVdiProducts products;
    return products;
}

// Tags made by VdiNewTag that are not products.
std::vector<std::unique_ptr<Cvdi3805Tag>>& LooseTags()
{
    // Owns the tags made by VdiNewTag. Each tag lives in its own heap object, so its pointer stays
    // valid while the vector grows, until VdiFreeTag erases it.
    static std::vector<std::unique_ptr<Cvdi3805Tag>> tags;
    return tags;
}

bool g_bDebugMode = false;

} // namespace

// Shared cache of compiled functions, emptied after every import.
CVdiFunctionCache& VdiFunctionCache()
{
    static CVdiFunctionCache cache;
    return cache;
}

int MmdImportVdi(LPCTSTR pathText)
{
    // A read-only data set is refused before any dialog is shown.
    if (MmdIsReadOnly()) {
        PromptMessageBox(CString(u"Aktuelle MMD ist schreibgeschützt"));
        return 0;
    }
    CString path(pathText ? pathText : u"");
    // A null or empty path opens the file dialog; cancelling it returns 0.
    if (path.IsEmpty()) {
        path = CPromptService::Instance().FileDialog(true, CString(), CString(u"*.VDI"),
                                                     CString(u"VDI Datensatz (*.vdi)|*.VDI||"), CString(u"VDI"));
        if (path.IsEmpty())
            return 0;
    }
    CVdiImport import(Store());
    const bool clean = import.ImportFile(path);
    // Compiled functions may belong to tables the import replaced.
    VdiFunctionCache().Clear();
    // The messages are shown whenever there are any, even when the import reports itself clean;
    // the return value reflects only clean.
    if (!import.Messages().empty())
        PromptMessageBox(import.Summary(), MB_ICONWARNING);
    return clean ? 1 : 0;
}

int VdiBuildTgaReference(MMDTABLE product)
{
    CVdiTgaResult result;
    const bool ok = VdiBuildTgaReference(Store(), VdiFunctionCache(), CVdiMmdStore::Rec(product), result);
    for (const CString& m : result.messages)
        PromptMessageBox(m, MB_ICONWARNING);
    // -1 when building failed, otherwise the number of rows; the messages are shown in either
    // case.
    return ok ? result.nRows : -1;
}

bool VdiVariantOfTgaNumber(CString& out, int part, LPCTSTR tga)
{
    // In these wrappers a null text argument becomes an empty string before it reaches the
    // store-based function.
    return VdiVariantOfTgaNumber(Store(), out, part, CString(tga ? tga : u""));
}

MMDTABLE VdiVariantRecord(LPCTSTR variant, int part, LPCTSTR type)
{
    return CVdiMmdStore::Table(
        VdiVariantRecord(Store(), CString(variant ? variant : u""), part, CString(type ? type : u"")));
}

int VdiArticleList(LPCTSTR variant, std::vector<int>* lists, MMDTABLE product)
{
    // A null list pointer gives 0 without touching the store.
    return lists ? VdiArticleList(Store(), CString(variant ? variant : u""), lists, CVdiMmdStore::Rec(product)) : 0;
}

int VdiTgaNumber(CString& out, LPCTSTR variant, MMDTABLE product)
{
    return VdiTgaNumber(Store(), VdiFunctionCache(), out, CString(variant ? variant : u""), CVdiMmdStore::Rec(product));
}

int VdiTgaNumberOfType(CString& out, LPCTSTR variant, MMDTABLE product, int)
{
    // The trailing int is ignored; this is VdiTgaNumber under another ordinal.
    return VdiTgaNumber(out, variant, product);
}

Cvdi3805Tag* MmdGetVdiProduct(Cvdi3805Tag* tag, MMDTABLE product)
{
    // A given tag is returned as it is; only a null tag looks the product up.
    return tag ? tag : Products().Product(Store(), CVdiMmdStore::Rec(product));
}

Cvdi3805Tag* VdiNewTag(uint32_t type)
{
    auto tag = std::make_unique<Cvdi3805Tag>();
    tag->nType = type;
    // The returned pointer stays valid until VdiFreeTag is called with it.
    LooseTags().push_back(std::move(tag));
    return LooseTags().back().get();
}

void VdiFreeTag(Cvdi3805Tag* tag)
{
    auto& loose = LooseTags();
    // Loose tags are found by pointer and freed here; any other pointer goes to the product cache.
    for (auto it = loose.begin(); it != loose.end(); ++it)
        if (it->get() == tag) {
            loose.erase(it);
            return;
        }
    Products().Free(tag);
}

CString VdiCompleteVariant(LPCTSTR variant, Cvdi3805Tag* product, int clear)
{
    return VdiCompleteVariant(Store(), CString(variant ? variant : u""), product, clear != 0);
}

bool VdiResolveVariant(MMDTABLE partTable, VdiSelection& sel)
{
    return VdiResolveVariant(Store(), CVdiMmdStore::Rec(partTable), sel);
}

bool VdiCheckVariant(MMDTABLE partTable, CString& variant)
{
    return VdiCheckVariant(Store(), CVdiMmdStore::Rec(partTable), variant);
}

CvdiFunctionList* VdiBuildFunctions(MMDTABLE product)
{
    // release hands the list to the caller, which then owns it.
    return VdiBuildFunctions(Store(), CVdiMmdStore::Rec(product)).release();
}

CvdiFunction* VdiFindFunction(MMDTABLE record, LPCTSTR name)
{
    return VdiFunctionCache().Find(Store(), CVdiMmdStore::Rec(record), CString(name ? name : u""));
}

int VdiRunFunction(CvdiFunction* function, const VdiSelection& sel)
{
    return VdiRunAsNumbered(function, sel, &Store(), 0) ? 1 : 0;
}

CVdiVar* VdiNewVarNumber(CvdiFunction* function, LPCTSTR name)
{
    // A null function gives nullptr.
    return function ? function->NewVar(CString(name ? name : u"")) : nullptr;
}

void VdiSetDebugMode(int on)
{
    g_bDebugMode = on != 0;
}

bool VdiDebugMode()
{
    return g_bDebugMode;
}

// Registers each function during static initialisation under its ordinal. The static_cast picks
// the overload with exactly the given signature, which matters because several names here are
// overloaded. After the reinterpret_cast to MmdProc, a caller must call through that same
// signature. The bool's name is built from the ordinal, so the same ordinal twice in this file
// does not compile.
#define VDI_ORDINAL(ord, type, fn)                                                                                     \
    static const bool s_vdiOrdinal##ord = MmdRegisterOrdinal(ord, reinterpret_cast<MmdProc>(static_cast<type>(&fn)))

VDI_ORDINAL(155, int (*)(LPCTSTR), MmdImportVdi);
VDI_ORDINAL(189, int (*)(MMDTABLE), VdiBuildTgaReference);
VDI_ORDINAL(160, bool (*)(CString&, int, LPCTSTR), VdiVariantOfTgaNumber);
VDI_ORDINAL(161, MMDTABLE (*)(LPCTSTR, int, LPCTSTR), VdiVariantRecord);
VDI_ORDINAL(163, int (*)(LPCTSTR, std::vector<int>*, MMDTABLE), VdiArticleList);
VDI_ORDINAL(168, int (*)(const CString&, int), VdiKeyNumber);
VDI_ORDINAL(169, CString (*)(const CString&, int, int, int), VdiKeySet);
VDI_ORDINAL(172, Cvdi3805Tag* (*)(Cvdi3805Tag*, MMDTABLE), MmdGetVdiProduct);
VDI_ORDINAL(173, CString (*)(const int32_t*, int), VdiKeyFormat);
VDI_ORDINAL(174, int (*)(CString&, LPCTSTR, MMDTABLE), VdiTgaNumber);
VDI_ORDINAL(181, bool (*)(MMDTABLE, CString&), VdiCheckVariant);
VDI_ORDINAL(182, bool (*)(MMDTABLE, VdiSelection&), VdiResolveVariant);
VDI_ORDINAL(186, CvdiFunctionList* (*)(MMDTABLE), VdiBuildFunctions);
VDI_ORDINAL(200, void (*)(Cvdi3805Tag*), VdiFreeTag);
VDI_ORDINAL(202, CString (*)(LPCTSTR, Cvdi3805Tag*, int), VdiCompleteVariant);
VDI_ORDINAL(203, Cvdi3805Tag* (*)(uint32_t), VdiNewTag);
VDI_ORDINAL(204, void (*)(int32_t*, const CString&), VdiKeyParse);
VDI_ORDINAL(208, int (*)(CvdiFunction*, const VdiSelection&), VdiRunFunction);
VDI_ORDINAL(209, CvdiFunction* (*)(MMDTABLE, LPCTSTR), VdiFindFunction);
VDI_ORDINAL(220, int (*)(CString&, LPCTSTR, MMDTABLE, int), VdiTgaNumberOfType);
VDI_ORDINAL(221, CVdiVar* (*)(CvdiFunction*, LPCTSTR), VdiNewVarNumber);
VDI_ORDINAL(222, CVdiValue (*)(), VdiInitValue);
VDI_ORDINAL(223, CvdiFunction* (*)(CvdiFunctionList*, const CString&), VdiFindFunctionByName);
VDI_ORDINAL(224, void (*)(int), VdiSetDebugMode);
