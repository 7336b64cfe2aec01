// The windows of the VDI 3805 family as the window layer registers them, their numbered functions, and the data
// they show.
#include "material/vdi/VdiWindows.h"

#include <algorithm>

#include "material/store/MmdOrdinals.h"
#include "material/vdi/VdiMmdStore.h"
#include "material/vdi/VdiRecords.h"
#include "material/vdi/VdiStepper.h"

namespace {

VdiWindowRunners& Runners()
{
    // One set of window runners per process, replaced as a whole by VdiRegisterWindows.
    static VdiWindowRunners runners;
    return runners;
}

CString Field(MMDTABLE rec, int n)
{
    CVdiMmdStore store;
    // Reads the record's values through a fresh store and returns field n, 1-based; the result is
    // empty when the record has fewer fields.
    return CString(std::u16string_view(VdiValueField(store.Values(CVdiMmdStore::Rec(rec)).View(), n)));
}

bool StartsWith(const CString& text, const char16_t* prefix)
{
    return text.Left(static_cast<int>(std::char_traits<char16_t>::length(prefix))) == prefix;
}

// Depth first: when the option is a direct child of these siblings, every sibling of the option's
// type is marked default only if it is the option, and all other siblings are left alone.
// Otherwise each child list is searched, and the search stops at the first hit.
void ChooseAmong(std::vector<std::unique_ptr<Cvdi3805Tag>>& siblings, Cvdi3805Tag* option, bool& found)
{
    for (auto& tag : siblings)
        if (tag.get() == option)
            found = true;
    if (found) {
        for (auto& tag : siblings)
            if (tag->nType == option->nType)
                tag->bDefault = tag.get() == option;
        return;
    }
    for (auto& tag : siblings) {
        ChooseAmong(tag->children, option, found);
        if (found)
            return;
    }
}

} // namespace

void VdiRegisterWindows(const VdiWindowRunners& runners)
{
    Runners() = runners;
}

const VdiWindowRunners& VdiWindows()
{
    return Runners();
}

bool VdiRunAsNumbered(CvdiFunction* pFunc, const VdiSelection& sel, const IVdiRecordSource* records, VdiRec owner)
{
    // The debugger path is taken only in debug mode, with a debugger registered and a function
    // given. Its return value is not used: the result comes from the error flag, which Abort sets
    // when the user leaves a run before its end.
    if (VdiDebugMode() && Runners().debugger && pFunc) {
        CVdiStepper stepper(pFunc->m_pList, records);
        // An owner given here replaces the owner record that the constructor took from the
        // function's list.
        if (owner)
            stepper.Interpreter().SetOwnerRecord(owner);
        stepper.Start(pFunc, sel);
        Runners().debugger(stepper);
        if (!stepper.Ended())
            stepper.Abort();
        return !VdiErrorFlag();
    }
    // The plain path: the interpreter runs the function straight through with the same records and
    // owner.
    CVdiInterpreter in;
    in.SetRecords(records);
    if (owner)
        in.SetOwnerRecord(owner);
    return in.Run(pFunc, sel);
}

CString VdiRecordText(MMDTABLE rec)
{
    return rec ? Field(rec, 2) : CString();
}

CString VdiChoosablePartTable(int part)
{
    switch (part) {
    case 3:
        return u"VDI-Waermeerzeuger-2";
    case 4:
        return u"VDI-Pumpen";
    case 5:
        return u"VDI-Luftdurchlaesse";
    case 6:
        return u"VDI-Heizkoerper-2";
    default:
        return CString();
    }
}

MMDTABLE VdiTopTableOf(MMDTABLE record)
{
    MMDTABLE t = record;
    // Climbs parent by parent until a table has no parent.
    while (t)
        if (MMDTABLE parent = MmdGetParentTable(t))
            t = parent;
        else
            break;
    return t;
}

CString VdiManufacturerOf(MMDTABLE table)
{
    CString name;
    if (table)
        MmdGetTableManufacturerName(name, table);
    return name.IsEmpty() ? CString(u"Unbenannt") : name;
}

std::vector<VdiManufacturerEntry> VdiManufacturers(const CString& partTable)
{
    std::vector<VdiManufacturerEntry> entries;
    if (partTable.IsEmpty())
        return entries;
    // Data sets are asked for by index from 0 until no handle comes back. Each one is selected so
    // the part table can be opened in it, and a data set that cannot be selected or lacks the
    // table is skipped.
    for (int i = 0;; ++i) {
        const MMDHANDLE h = MmdGetDataSet(i);
        if (!h)
            break;
        MMDHANDLE selected = 0;
        if (MmdSelectDataSet(selected, h) != MMD_OK)
            continue;
        MMDTABLE table = nullptr;
        if (MmdOpenTable(table, nullptr, partTable) != MMD_OK || !table)
            continue;
        CString name;
        MmdGetManufacturerName(name, h);
        entries.push_back({name.IsEmpty() ? CString(u"Unbenannt") : name, table});
    }
    return entries;
}

std::vector<VdiMainGroup> VdiMainGroups(MMDTABLE partTable)
{
    std::vector<VdiMainGroup> groups;
    if (!partTable)
        return groups;
    CVdiMmdStore store;
    // Only children whose names start with "100" become groups. A child of a group is marked as a
    // product when "110" occurs anywhere in its name.
    for (VdiRec g : store.Children(CVdiMmdStore::Rec(partTable))) {
        const CString name = store.Name(g);
        if (!StartsWith(name, u"100"))
            continue;
        VdiMainGroup group;
        group.group = {Field(CVdiMmdStore::Table(g), 2), CVdiMmdStore::Table(g), false};
        for (VdiRec c : store.Children(g))
            group.items.push_back({Field(CVdiMmdStore::Table(c), 2), CVdiMmdStore::Table(c),
                                   store.Name(c).Find(u"110") >= 0});
        groups.push_back(std::move(group));
    }
    return groups;
}

std::vector<VdiAccessory> VdiAccessories(const Cvdi3805Tag* product)
{
    std::vector<VdiAccessory> list;
    if (!product || !product->rec)
        return list;
    CVdiMmdStore store;
    for (VdiRec c : store.Children(product->rec)) {
        const CString name = store.Name(c);
        // Mid(4) drops the type and the separator, so for a name such as "160-3" the number is
        // "3"; the text is the record's first value.
        if (StartsWith(name, u"160"))
            list.push_back({name.Mid(4), Field(CVdiMmdStore::Table(c), 1)});
    }
    return list;
}

void VdiTakeAccessories(CStringList& list, const std::vector<VdiAccessory>& entries, const std::vector<bool>& checked)
{
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Entries without a checked flag count as unchecked. An unchecked number is removed
        // however often it is listed, and a checked one is added only once.
        const bool on = i < checked.size() && checked[i];
        POSITION pos = list.Find(entries[i].strNumber);
        if (on && !pos)
            list.AddTail(entries[i].strNumber);
        while (!on && pos) {
            list.RemoveAt(pos);
            pos = list.Find(entries[i].strNumber);
        }
    }
}

void VdiChooseOption(Cvdi3805Tag* product, Cvdi3805Tag* option)
{
    if (!product || !option)
        return;
    bool found = false;
    ChooseAmong(product->children, option, found);
}

MMDTABLE VdiChooseProductOfPart(int part)
{
    // Without a registered dialog the call answers as cancelled, with null.
    if (!Runners().chooseProduct)
        return nullptr;
    return Runners().chooseProduct(VdiChoosablePartTable(part), nullptr);
}

MMDTABLE VdiChooseProduct(MMDTABLE record)
{
    if (!Runners().chooseProduct || !record)
        return nullptr;
    // The dialog is opened for the part table that holds the record, named by its top table.
    const MMDTABLE part = VdiTopTableOf(record);
    return Runners().chooseProduct(CString(MmdGetTableName(part)), record);
}

void VdiEditAccessories(Cvdi3805Tag* product, CStringList* accessories)
{
    if (!Runners().editAccessories || !product || !accessories)
        return;
    Runners().editAccessories(product, *accessories);
}

// The cast to the given function type fixes the signature before it is converted to MmdProc. Each
// ordinal is registered while the static is initialized.
#define VDI_WINDOW_ORDINAL(ord, type, fn)                                                                              \
    static const bool s_vdiWindowOrdinal##ord =                                                                        \
        MmdRegisterOrdinal(ord, reinterpret_cast<MmdProc>(static_cast<type>(&fn)))

VDI_WINDOW_ORDINAL(166, MMDTABLE (*)(int), VdiChooseProductOfPart);
VDI_WINDOW_ORDINAL(167, MMDTABLE (*)(MMDTABLE), VdiChooseProduct);
VDI_WINDOW_ORDINAL(187, void (*)(Cvdi3805Tag*, CStringList*), VdiEditAccessories);
