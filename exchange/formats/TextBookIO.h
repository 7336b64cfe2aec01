// Readers of tender-text books: THB 1.5 files (table "TextHB") and tender-text databases (table
// "[Tormak_LV-Texte]"). Both are Jet databases read through the DAO layer, opened read-only and never
// changed; each record becomes one item of a new structure, which the host files under a manufacturer.
#pragma once

#include <vector>

#include "exchange/model/LvStructure.h"

class CThb15ImportDlg;
class CTormakTxtImportDlg;
class CzanExchangeParams;

// 1 after a complete read, with the new structure in *out (the caller deletes it); -1 when the user ended the read
// at the status-bar progress, 0 otherwise (nothing in *out either way). silent: no message box and no progress.
int ReadThb15File(CThb15ImportDlg* params, CLvStructure** out, int silent);
int ReadTenderTextDatabase(CTormakTxtImportDlg* params, CLvStructure** out, int silent);

// What the last read could not take (missing table or columns, values that are no numbers), each naming
// the record; also the error that failed a silent read.
std::vector<CString>& TextBookReadProblems();

// A unit price in DEM as euros, rounded to cents.
double DemToEuro(double price);
