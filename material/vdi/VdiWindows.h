// The windows of the VDI 3805 family: the step debugger of function 208, the main-group dialog of functions 166
// and 167 and the variants dialog of function 187. The library has no windows of its own: the window layer
// registers them here; without them the functions answer as cancelled. Also the data the dialogs show, read
// from the active data sets.
#pragma once
#include <vector>
#include "afx/CList.h"
#include "material/vdi/VdiInterface.h"

class CVdiStepper;

struct VdiWindowRunners
{
    // Runs the stepper's run in the debugger; IDOK when it ended there.
    int (*debugger)(CVdiStepper& stepper) = nullptr;
    // The main-group dialog for the product part table of that name, preset with the manufacturer of the
    // record's data set (null: none); the chosen product record, or null when cancelled.
    MMDTABLE (*chooseProduct)(const CString& partTable, MMDTABLE preset) = nullptr;
    // The variants dialog: the list holds the running numbers of the chosen accessories; IDOK when taken.
    int (*editAccessories)(Cvdi3805Tag* product, CStringList& accessories) = nullptr;
};
void VdiRegisterWindows(const VdiWindowRunners& runners);
const VdiWindowRunners& VdiWindows();
bool VdiDebugMode();
// Runs a function for a variant as function 208 does: in debug mode through the debugger window (a run the user
// leaves before its end fails with the error flag set), else straight through. owner: the product record whose
// texts the function comes from (0: the one its list names). True when it ended without error.
bool VdiRunAsNumbered(CvdiFunction* pFunc, const VdiSelection& sel, const IVdiRecordSource* records, VdiRec owner);
// The text under which a record is offered: its second value ("Kompakt K" for "1;Kompakt K;...").
CString VdiRecordText(MMDTABLE rec);

MMDTABLE VdiChooseProductOfPart(int part);                             // [166]
MMDTABLE VdiChooseProduct(MMDTABLE record);                            // [167]
void VdiEditAccessories(Cvdi3805Tag* product, CStringList* accessories); // [187]

// The product part table that 166 offers for a part number ("VDI-Heizkoerper-2" for 6); empty for the others.
CString VdiChoosablePartTable(int part);
// The top table above a record (the record itself when it is one).
MMDTABLE VdiTopTableOf(MMDTABLE record);

// One manufacturer entry of the main-group dialog: an active data set that holds the product part table.
struct VdiManufacturerEntry
{
    CString strName; // "HERSTELLERNAME" of the data set, "Unbenannt" when it has none
    MMDTABLE partTable = nullptr;
};
std::vector<VdiManufacturerEntry> VdiManufacturers(const CString& partTable);
// The manufacturer name under which a table's data set is listed.
CString VdiManufacturerOf(MMDTABLE table);

// A main group (record 100) with its records below, each with the second value of its record as its text.
struct VdiTreeEntry
{
    CString strText;
    MMDTABLE rec = nullptr;
    bool bProduct = false; // a record 110
};
struct VdiMainGroup
{
    VdiTreeEntry group;
    std::vector<VdiTreeEntry> items;
};
std::vector<VdiMainGroup> VdiMainGroups(MMDTABLE partTable);

// The accessories of a product (records 160): their running numbers and texts.
struct VdiAccessory
{
    CString strNumber;
    CString strText;
};
std::vector<VdiAccessory> VdiAccessories(const Cvdi3805Tag* product);
// The list after OK: a checked accessory is added when not listed yet, an unchecked one removed.
void VdiTakeAccessories(CStringList& list, const std::vector<VdiAccessory>& entries, const std::vector<bool>& checked);
// Makes the option the chosen one of its type among its siblings (under the product or under its option).
void VdiChooseOption(Cvdi3805Tag* product, Cvdi3805Tag* option);
