// Text books and article data from Datei › Import: a THB 1.5 book, a tender-text database or a DATANORM delivery
// is filed into a material data set that the user chooses or creates, under the manufacturer typed on the page.
#pragma once

#include "exchange/model/ZanExchangeData.h"
#include "exchange/model/ZanExchangeParams.h"

// The pages whose data go into a material data set, not into the LV.
bool IsTextBookImport(const CzanExchangeParams* params);
// Asks for the target data set and files what the page's reader brought (data: the project whose root holds the
// items; null for DATANORM, which is read here). 1 when filed; 0 when it failed or the user cancelled (the
// data set then stays as it was). What it has to say waits in TakeTextBookImportReport.
int ImportIntoTextBook(CzanExchangeParams* params, CzanExchangeData* data);
// True once after ImportIntoTextBook was cancelled by the user (no target chosen).
bool TakeTextBookImportCancelled();
// The lines the last ImportIntoTextBook has to say (what was filed where, problems), once; empty when none.
CString TakeTextBookImportReport();
// The page's list of manufacturers already present: one row per registered data set that can be read
// (First: the name, Second: the abbreviation, so that the page shows the abbreviation first). Non-zero.
int ListTextBookManufacturers(CzanExchangeInfoArray& rows);
// The data set proposed for a manufacturer: the registered one of that abbreviation, else a new file named
// after it in the folder a data set was last put in (the user's documents folder at first).
CString ProposeTextBookTarget(const CString& id);
