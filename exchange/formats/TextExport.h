// Item list ("Stückliste", tab-separated) and UniPlus V6 (".DAT" line pairs) exports, and the file writing they
// share with the UGL export.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "exchange/model/ExchangeParamDlgs.h"
#include "exchange/model/LvProject.h"

// The items of an exchange tree in document order: every position of a project, or of a node and its subtree.
void CollectExchangeItems(CzanExchangeData* data, CArray<const CItemExchange*>& items);
// The items of a project in the order a walk over it gives them (CTreeWalker from the project after
// CheckStructure): the items of each node the walk visits, as runs that lie side by side. Reads no item.
std::vector<std::span<const CItemExchange>> ExchangeItemRuns(CLvProject& project);

// The item list: a header line with the page's currency (Text5), then one line per item. In the page's character
// set (Flag: 1 DOS, 0 Windows). False when the file could not be written (and, unless silent, said so).
bool WriteItemListText(CItemListExportDlg* params, CzanExchangeData* items, int silent);
// The bytes of the item list in the code page (850 or 1252, see ExportCodePage; any other page as 1252).
std::string BuildItemListBytes(const CString& currency, const CArray<const CItemExchange*>& items, UINT codePage);
// The code page of the item list and UniPlus pages' character set (Flag: 1 DOS, 0 Windows).
inline UINT ExportCodePage(int flag)
{
    return flag ? 850 : 1252;
}

// Two lines per position: the producer's first three characters right-aligned, "/", the item number; the
// quantity with three decimals. A position without an article number (a text, a position of work alone) is no
// article to order: it is left out, and counted in leftOut (when given) unless it is a text position. The writer
// names what it left out in CTravex::ExportNote; a project without any article gives no file (false, and unless
// silent it says why).
bool WriteUniPlusFile(CUniPlusExportDlg* params, CLvProject* project, int silent);
CString BuildUniPlusText(CLvProject& project, int* leftOut = nullptr);
// The same as the bytes of the file in the code page (850 or 1252; any other page as 1252).
std::string BuildUniPlusBytes(CLvProject& project, UINT codePage, int* leftOut = nullptr);
// The note on positions left out for want of an article number; empty for none.
CString UniPlusLeftOutNote(int leftOut);

// Writes the bytes beside the path and renames them into place; unless silent, a failure shows
// "Die Datei \n%s\nkonnte nicht angelegt werden.".
bool WriteExportFile(const CString& path, const std::string& bytes, int silent);
