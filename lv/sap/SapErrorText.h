// What a user is told when the SAP system cannot be reached or refuses: one German sentence naming the cause
// (server not reachable, password refused, certificate refused, ...); the technical line of the RFC layer (group,
// key, its own message) goes to the connection's log only.
#pragma once

#include "afx/CString.h"
#include "rfc/RfcLibrary.h"

// The sentence for an error of the RFC layer. system is the SAP logon id the user chose (may be empty);
// exception the name of an exception the function module raised, where there was one.
CString LvSapErrorSentence(const RfcErrorInfo& info, const CString& system, const CString& exception = CString());

// The technical line for the log: "SAP <operation>: Error group <g>, Key <key>, Message <message>".
CString LvSapErrorLine(const CString& operation, const RfcErrorInfo& info);

// Shows the sentence in a message box of that style and writes the technical line (with the exception's name
// where there was one) to the SAP output.
void LvSapReportError(const CString& operation, const RfcErrorInfo& info, const CString& system, unsigned style,
                      const CString& exception = CString());
