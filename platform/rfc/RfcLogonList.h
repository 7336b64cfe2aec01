// The logon list: the SAP systems the program may connect to, each under a logon id with the address of its SOAP
// service for remote function calls and its client (docs/sap-logon.md).
#pragma once

#include "afx/CString.h"

struct CSapLogonEntry
{
    CString strUrl;    // https://host:port/sap/bc/soap/rfc; plain http only to the machine itself
    CString strClient; // empty: the client of the connection string
    CString strCaFile; // a CA file to trust instead of the system's store; usually empty
};

// The file of the list: "saplogon.ini" in the user's settings folder.
CString SapLogonListPath();
// The entry of that id; false with a reason when there is none or its address may not be used.
bool FindSapLogonEntry(const CString& id, CSapLogonEntry& entry, CString& why);
// Whether the address may carry a password: https, or http to the machine itself.
bool IsSapAddressAllowed(const CString& url);
