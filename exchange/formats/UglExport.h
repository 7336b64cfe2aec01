// UGL export: fixed-width records of 200 characters that carry a request to a supplier, and the control listing
// that shows each field of a UGL file by name.
#pragma once

#include <functional>
#include <vector>

#include "exchange/model/ExchangeParamDlgs.h"
#include "exchange/model/LvProject.h"

// Record layouts (positions 0-based, every record starts with its kind at 0-2; fields left-aligned, blank-padded):
//
//   KOP  KundenNr 3/10  LieferantenNr 13/10  AnfrageArt 23/2  AnfrageNr 25/15  Auftragstext 40/50
//        VorgangsNr 90/15  Datum 105/8  Waehrung 113/3  Version 116/5  Berabeiter 121/40
//   ADR  Name1 3/30  Name2 33/30  Name3 63/30  Strasse 93/30  Land 123/3  PLZ 126/6  Ort 132/30
//   POA  PosNrHW 3/10  PosNrGH 13/10  ArtikelNr 23/15  Menge 38/11  KText1 49/40  KText2 89/40  EPbrutto 129/11
//        PreisEinheit 140/1  GPnetto 141/11  Rabatt1 152/5  Rabatt2 157/5  LvNr 162/18
//   POT  PosNrHW 3/10  PosNrGH 13/10  InfoText1 23/40  InfoText2 63/40  InfoText3 103/40  InfoText4 143/40
//   END  ZusatzText1 3/40  ZusatzText2 43/40  ZusatzText3 83/40  ZusatzText4 123/40
//
// Numbers are digits with leading zeros and implied decimals: Menge x 1000, EPbrutto and GPnetto x 100, Rabatt1
// the rebate in percent x 100. Texts are in the Windows code page (cp1252), one byte a character, so a text cut to
// its field never splits a character. A number that does not fit its field is refused, never cut.
inline constexpr int UGL_RECORD_LENGTH = 200;

struct CUglField
{
    const char* name;
    int pos;
    int width;
};

// The fields of a record kind in file order; null for a kind the format does not have.
const std::vector<CUglField>* UglRecordFields(const CString& kind);

// The PosNrHW of every position of the project, in the file's order: the full position number as the LV shows it
// (its title's full number, which holds those of its lot and trade, and its own, joined by one "."; a node
// numbered by its own part alone or by its place is joined to its parent's) where it fits the field's 10
// characters and no position before has it; else the first of its running number in the file
// (1, 2, ...) and that plus the count of positions (plus it again ...) that no position has. An answer to the
// request names each position by a number no other position of the file has.
std::vector<CString> UglPositionNumbers(CLvProject& project);

// The UGL file of the project. 1 written; 0 when it could not be made or the user chose not to write numbers
// that do not fit as 0 (asked first; silent: not written).
int WriteUglFile(CUglExportDlg* params, CLvProject* project, int silent);
// The bytes of the file; a number that does not fit its field (negative, too wide) is written as 0 and named with
// its position in problems, one line each (empty when every number fits). Always true.
bool BuildUglFile(CUglExportDlg* params, CLvProject& project, std::string& bytes, CString& problems);

// The listing of a UGL file: per record of a known kind its kind and every field as name : "raw value", then an
// empty line. False (with the cause in error) when the file cannot be read, is no regular file, is larger than
// any UGL file or holds no record of a known kind.
bool BuildUglControlListing(const CString& fileName, CString& listing, CString& error);
bool BuildUglControlListing(const CString& fileName, CString& listing);
// The largest file the listing reads.
inline constexpr long long kMaxUglListingBytes = 64LL << 20;
// Writes the listing as "Kontrolle.txt" into the user's own folder and shows it; nothing when the file cannot be
// read or the listing cannot be written.
void WriteUglControlListing(const CString& fileName);
// Shows the written listing (the desktop's viewer by default; tests put their own here).
void SetUglListingViewer(std::function<void(const CString& path)> viewer);
