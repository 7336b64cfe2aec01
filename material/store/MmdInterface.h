// The material library's numbered functions: the data-set store as plain functions with status results.
//
// A "table" is a table object from MmdOpenTable, MmdCreateTable or the table walks; a "key" is a handle;
// "index" selects one of several values of a key (a record of a structure cell, an array element); "field"
// selects a structure field. Functions that take a handle, key or table make that handle's data set current
// first. Results are MmdStatus codes unless said otherwise; out arguments come first. No exception leaves them.
// The ordinal of each function is given in brackets; MmdOrdinals.h binds them by number.
#pragma once

#include "afx/CArray.h"
#include "afx/CString.h"
#include "material/store/MatTypes.h"

class CMatTableBody;
class CMatDatenSatz;

using MMDTABLE = CMatTableBody*;
using MMDPOSITION = void*;

// Guard object that callers place around a run of calls [1, 2]; it does nothing.
class CMmdScope
{
public:
    CMmdScope();
    ~CMmdScope();
};

// --- Data sets
// A new data set in the next slot, made current, with the standard tables, the ID (its first four characters)
// and the manufacturer name; a path is registered. The data-set handle, 0 when it could not be made.
MMDHANDLE MmdCreateDataSet(LPCTSTR id, LPCTSTR name, LPCTSTR path); // [49]
int MmdSelectDataSet(MMDHANDLE& dataSet, MMDHANDLE h);       // [4]
MMDHANDLE MmdGetDataSet(int n);                              // [7]
MMDHANDLE MmdGetDataSetOfHandle(MMDHANDLE h);                // [15]
int MmdGetFormatVersion(MMDHANDLE h);                        // [16]
void MmdSaveAndUnlockDataSets(int flag);                     // [50]
int MmdAnyDataSetModified();                                 // [57]
int MmdFindDataSetById(LPCTSTR id);                          // [68] slot, -1 none, -2 excluded
CString MmdGetDataSetPath(CMatDatenSatz* set, MMDHANDLE h);  // [81]
bool MmdAddDataSetFile(LPCTSTR path);                        // [82]
// Loads the file into a slot of its own for a look at it, without registering it (nothing of it reaches the
// user's list of data sets); false when it is no readable data set.
bool MmdLoadDataSetFile(LPCTSTR path);
int MmdUnregisterDataSet(MMDHANDLE dataSet);                 // [83]
int MmdDeleteDataSetFile(MMDHANDLE h);                       // [86]
int MmdActivateDataSets(LPCTSTR id);                         // [87]
int MmdGetDataSetId(CString& id, MMDHANDLE dataSet);         // [120]
int MmdGetDataSetIdOfHandle(CString& id, MMDTABLE table);    // [121]
void MmdSetDataSetPath(int slot, LPCTSTR path);              // [177]
int MmdUnloadAllDataSets();                                  // [178]
bool MmdIsReadOnly();                                        // [180]
void MmdOpenDataSet(LPCTSTR path);                           // [192]
bool MmdLockDataSet(int flag);                               // [193]
int MmdFindActiveDataSetById(LPCTSTR id);                    // [195]
int MmdSelectDataSetEx(MMDHANDLE h, int refuseExcluded);     // [196]
CString MmdOpenDataSetId(LPCTSTR path, int replace);         // [197]
MMDHANDLE MmdRegisterDataSetFile(LPCTSTR path, int replace); // [198]

// --- Names
LPCTSTR MmdGetHandleName(MMDHANDLE h);            // [60]
MMDHANDLE MmdFindHandle(LPCTSTR name);            // [61]
MMDHANDLE MmdCreateHandle(LPCTSTR name);          // [62]
int MmdRenameHandle(MMDHANDLE h, LPCTSTR name);   // [63]
int MmdDeleteKey(MMDHANDLE key);                  // [65]
int MmdGetHandlePath(CString& path, MMDHANDLE h); // [207]

// --- Tables
int MmdOpenTable(MMDTABLE& table, MMDTABLE parent, LPCTSTR path);                                          // [3]
DWORD MmdTestTableFlag1(MMDTABLE table);                                                                   // [24]
void MmdAddTableAlias(LPCTSTR name, LPCTSTR alias);                                                        // [25]
int MmdSetTableComment(MMDTABLE table, LPCTSTR text);                                                      // [28]
LPCTSTR MmdGetTableComment(MMDTABLE table);                                                                // [29]
bool MmdIsStructTable(MMDTABLE table);                                                                     // [34]
const DWORD* MmdGetTableStruct(MMDTABLE table);                                                            // [40]
int MmdGetTableKind(MMDTABLE table);                                                                       // [41]
int MmdGetValueSize(MMDTABLE table);                                                                       // [42]
void MmdSetTableStruct(MMDTABLE table, const DWORD* definition);                                           // [43]
MMDTABLE MmdCreateTable(MMDTABLE parent, LPCTSTR name, int kind, int valuesPerKey);                        // [44]
MMDTABLE MmdGetNextTable(MMDPOSITION& pos, MMDTABLE parent);                                               // [45]
MMDPOSITION MmdGetFirstTablePosition(MMDTABLE parent);                                                     // [46]
int MmdDeleteTable(MMDTABLE table);                                                                        // [48]
MMDPOSITION MmdGetTableListHead(MMDTABLE parent);                                                          // [52]
MMDTABLE MmdGetNextTableAt(MMDTABLE parent, MMDPOSITION& pos);                                             // [53]
int MmdGetTablePath(CString& path, MMDTABLE table);                                                        // [67]
int MmdGetTableTexts(CString& regStr, CString& text2, CString& text3, MMDTABLE table, bool** textPresent); // [73]
int MmdGetTableLink(MMDHANDLE& link, MMDTABLE table);                                                      // [84]
LPCTSTR MmdGetTableName(MMDTABLE table);                                                                   // [89]
MMDHANDLE MmdGetHandleDataSet(MMDTABLE table);                                                             // [90]
int MmdSelectDataSetOfTable(MMDHANDLE& dataSet, MMDTABLE table);                                           // [92]
MMDHANDLE MmdGetTableHandle(MMDTABLE table);                                                               // [93, 165]
MMDTABLE MmdGetParentTable(MMDTABLE table);                                                                // [94]
int MmdRestoreTable(MMDTABLE table);                                                                       // [95]
int MmdFindDefaultSubTable(MMDTABLE& sub, MMDTABLE table);                                                 // [106]
void MmdHideTable(MMDTABLE table);                                                                         // [109]
int MmdGetCount(MMDTABLE table, int subTables);                                                            // [156]
int MmdRenameTable(MMDTABLE table, LPCTSTR name);                                                          // [159]
bool MmdTestTableFlag2Clear(MMDTABLE table);                                                               // [164]
DWORD MmdGetTableFlags(MMDTABLE table);                                                                    // [212]
void MmdSetTableFlags(MMDTABLE table, DWORD set, DWORD clear);                                             // [213]

// --- Values
MMDHANDLE MmdGetNextKey(MMDTABLE table, MMDPOSITION& pos);                            // [8]
MMDPOSITION MmdGetFirstKeyPosition(MMDTABLE table);                                   // [9]
int MmdGetString(CString& text, MMDTABLE table, MMDHANDLE key, int index, int field); // [10]
int MmdGetValue(DWORD& value, MMDTABLE table, MMDHANDLE key, int index, int field);   // [11, 30]
inline int MmdGetInt(int& value, MMDTABLE table, MMDHANDLE key, int index, int field)
{
    return MmdGetValue(reinterpret_cast<DWORD&>(value), table, key, index, field);
}
int MmdGetFloat(double& value, MMDTABLE table, MMDHANDLE key, int index, int field);      // [12]
int MmdGetPointer(ULONG_PTR& value, MMDTABLE table, MMDHANDLE key, int index, int field); // [13]
int MmdGetStructFieldType(MMDTABLE table, int index);                                     // [19]
int MmdAddKey(MMDTABLE table, MMDHANDLE key);                                             // [31]
// One body for every kind [35, 36, 37, 58]: a text kind takes the value as a text pointer.
int MmdSetValue(ULONG_PTR value, MMDTABLE table, MMDHANDLE key, int index, int field);
inline int MmdSetString(LPCTSTR text, MMDTABLE table, MMDHANDLE key, int index, int field)
{
    return MmdSetValue(reinterpret_cast<ULONG_PTR>(text), table, key, index, field);
}
inline int MmdSetInt(int value, MMDTABLE table, MMDHANDLE key, int index, int field)
{
    return MmdSetValue(static_cast<DWORD>(value), table, key, index, field);
}
bool MmdPutValue(MMDTABLE table, MMDHANDLE key, int index, int field, ULONG_PTR value);               // [38]
int MmdRemoveKey(MMDTABLE table, MMDHANDLE key);                                                      // [51]
int MmdSetFloat(double value, MMDTABLE table, MMDHANDLE key, int index, int field);                   // [59]
int MmdGetTextPointer(LPCTSTR& text, MMDTABLE table, MMDHANDLE key, int index, int field);            // [80]
int MmdGetStructRecordCount(MMDTABLE table, MMDHANDLE key);                                           // [98]
int MmdFindKey(MMDTABLE table, MMDHANDLE key);                                                        // [107]
int MmdGetStructCount(MMDTABLE table, MMDHANDLE key);                                                 // [123]
int MmdGetValuesText(CString& text, MMDTABLE table, MMDHANDLE key, int index, int n, char separator); // [152]
int MmdGetStructFieldTypeOf(MMDTABLE table, int field);                                               // [154]
int MmdGetValuesTextAll(CString& text, MMDTABLE table, MMDHANDLE key, int n, char separator);         // [162]
int MmdGetValuesInt(int& value, MMDTABLE table, MMDHANDLE key, int index, int n, char separator);     // [188]
int MmdGetValuesReal(double& value, MMDTABLE table, MMDHANDLE key, int index, int n, char separator); // [215]

// --- Article data
int MmdSetShortText(LPCTSTR text, MMDHANDLE article);                            // [5]
int MmdFindDataSetFile(CString& name, LPCTSTR subFolder, LPCTSTR extension);     // [6]
int MmdGetShortText(CString& text, MMDHANDLE article);                           // [14]
int MmdSetTotalText(LPCTSTR text, MMDHANDLE article);                            // [27]
int MmdGetArticleText(CString& text, MMDHANDLE article);                         // [47]
int MmdGetArticlePictureName(CString& name, CString& second, MMDHANDLE article); // [54]
int MmdGetArticlePicture(CString& path, CString& second, MMDHANDLE article);     // [55]
CString MmdGetCostTypeName(int code);                                            // [56]
int MmdGetTableManufacturerName(CString& name, MMDTABLE table);                  // [101]
int MmdGetManufacturerName(CString& name, MMDHANDLE dataSet);                    // [102]
int MmdGetParentValueText(CString& text, MMDTABLE table);                        // [108]
int MmdGetStringTableText(CString& text, MMDHANDLE key);                         // [122]
int MmdGetTextsText(CString& text, MMDTABLE table);                              // [124]
// The name a goods group (the handle of its table) is shown by everywhere: the delivery's text of the group,
// else the key the delivery gave it ("Dac" for the table "HWG_Dac"). Empty for 0.
CString MmdGetGoodsGroupText(MMDHANDLE group);
void MmdListLanguages(CStringArray& languages, CStringArray& countries);         // [183]
int MmdGetQuantityUnit(CString& text, MMDHANDLE article);                        // [185]
bool MmdHasShortText(MMDHANDLE article);                                         // [190]
int MmdCreateStandardTables();                                                   // [210]
// Imports a DATANORM delivery (the "WRG" and "RAB" companions first) into the handle's data set. Options: 1 the
// file is in the DOS character set (else Windows); 2 nobody chose: the file's umlauts tell which (a chosen one
// that they contradict is warned about once).
inline constexpr int MMD_DATANORM_DOS = 1;
inline constexpr int MMD_DATANORM_DETECT = 2;
int MmdImportDatanorm(MMDHANDLE dataSet, LPCTSTR path, int options); // [211]
void MmdUseLibraryFileManager();                                     // [216]
void MmdGetLibraryFile(CString& path, LPCTSTR name);                 // [217]

// --- Others
void MmdGetVersionText(CString& text); // [100]
void MmdSetInertFlag(int flag);        // [176]

// --- Library-internal helpers shared by the families (not numbered)
// The current data set, or null.
CMatDatenSatz* MmdCurrentSet();
// Forgets a data set made in this run and not to be kept: its registration, its lock and its slot go, unsaved
// changes with them (its file, where one was written, is the caller's). 1 done, 0 no such data set.
int MmdDiscardDataSet(MMDHANDLE dataSet);
// Gives a data set the file it now has (made under another name and moved there), without a look at the file or
// the user's list of registered files.
void MmdSetDataSetFile(MMDHANDLE dataSet, LPCTSTR path);
// The data set of a table after making it current; null for no table.
CMatDatenSatz* MmdSelectTable(MMDTABLE table);
// The keyed table behind a table object, or null for no table or a text table.
class CMatTable* MmdKeyed(MMDTABLE table);
