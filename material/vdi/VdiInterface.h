// The numbered functions of the VDI 3805 family of the material library. They work on the current data set.
#pragma once
#include <vector>
#include "material/store/MmdInterface.h"
#include "material/vdi/VdiAccess.h"
#include "material/vdi/VdiFunction.h"

// Reads a VDI 3805 file (none: asks for it) into the current data set and shows the problems once. 1 when the
// file was read without problems, 0 otherwise (the product part table is replaced only when it was read whole).
int MmdImportVdi(LPCTSTR path); // [155]
// Fills the TGA cross reference of a product (record 110-n); the number of rows written, -1 on failure.
int VdiBuildTgaReference(MMDTABLE product); // [189]

bool VdiVariantOfTgaNumber(CString& out, int part, LPCTSTR tga);                   // [160]
MMDTABLE VdiVariantRecord(LPCTSTR variant, int part, LPCTSTR type);                // [161]
int VdiArticleList(LPCTSTR variant, std::vector<int>* lists, MMDTABLE product);    // [163] 22 lists
int VdiTgaNumber(CString& out, LPCTSTR variant, MMDTABLE product);                 // [174]
int VdiTgaNumberOfType(CString& out, LPCTSTR variant, MMDTABLE product, int type); // [220]
Cvdi3805Tag* MmdGetVdiProduct(Cvdi3805Tag* tag, MMDTABLE product);                 // [172]
Cvdi3805Tag* VdiNewTag(uint32_t type);                                             // [203]
void VdiFreeTag(Cvdi3805Tag* tag);                                                 // [200]
CString VdiCompleteVariant(LPCTSTR variant, Cvdi3805Tag* product, int clear);      // [202]
bool VdiResolveVariant(MMDTABLE partTable, VdiSelection& sel);                     // [182]
bool VdiCheckVariant(MMDTABLE partTable, CString& variant);                        // [181]
CvdiFunctionList* VdiBuildFunctions(MMDTABLE product);                             // [186] caller owns
CvdiFunction* VdiFindFunction(MMDTABLE record, LPCTSTR name);                      // [209] cached
int VdiRunFunction(CvdiFunction* function, const VdiSelection& sel);               // [208] 1 ended
CVdiVar* VdiNewVarNumber(CvdiFunction* function, LPCTSTR name);                    // [221]
void VdiSetDebugMode(int on);                                                      // [224]
// 168, 204, 173, 169: VdiKeyNumber, VdiKeyParse, VdiKeyFormat, VdiKeySet of VdiAccess.h;
// 222, 223: VdiInitValue, VdiFindFunctionByName of VdiFunction.h.

// The library-wide compiled function lists; emptied when a file is imported.
CVdiFunctionCache& VdiFunctionCache();
