// The address database "Adress20.adr": where it lives, its tables and indexes, its creation and upgrade, and
// the filter and sort rules of the address list.
#pragma once

#include "afx/CString.h"

class CDaoDatabase;

inline constexpr const char16_t* ADR_FILE_NAME = u"Adress20.adr";

// Full path of "Adress20.adr" in the address folder; empty when there is no address folder.
CString AdrDatabasePath();

// True when the file is a database file of the Jet engine (which is only ever read).
bool AdrIsJetFile(const CString& path);
// Where our own address file lives while the address file named in the settings is a Jet file: the user's own
// address folder, or a "Tenvaro" folder below it when the Jet file is that folder's "Adress20.adr" itself.
CString AdrOwnPathFor(const CString& jetPath);

// Creates the tables Version (with its one row), Address, Employee, Branch and Favorite with their indexes in
// an empty, open database. Throws CDaoException* (tables already made stay).
void AdrCreateSchema(CDaoDatabase* pDB);
// Brings an opened file up to the current layout (the only step: Address gains ADR_POB). Throws CDaoException*.
void AdrUpgradeSchema(CDaoDatabase* pDB);

// The seven search criteria of the list, in their filter order.
struct CAdrCriteria
{
    CString CustNo;
    CString SearchTerm;
    CString Name;
    CString Street;
    CString Zip;
    CString City;
    CString Phone;

    void Empty();
};

// A criterion as a LIKE pattern that matches values beginning with it: the wildcards and brackets of the
// criterion stand for themselves ("[*]", "[?]", "[#]", "[[]") and apostrophes are doubled, so the typed text
// can never change what the statement does.
CString AdrLikePrefixLiteral(const CString& criterion);
// The WHERE text of the address list: one "<field> like '<criterion>*' " term per criterion that is not empty,
// then "ADR_BR_ID = <id> " when branch > 0, joined with " and "; empty when there is nothing to filter.
CString AdrBuildFilter(const CAdrCriteria& criteria, long branch);
// The ORDER BY field of a sort column code (1 customer number, 3 name, 4 street, 5 postal code, 6 city,
// 7 telephone, any other the search term).
CString AdrSortField(int code);
