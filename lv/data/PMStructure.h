// CPMStructure: the structure member of the LV persistence manager. It works in SQL on the document database
// the manager hands it and holds no database of its own. This part holds the level and kind rules and the
// tenderer deletion; the structure operations proper (nodes, walks, renumbering, surcharge references, subtree
// rows) are added as they are built.
#pragma once

#include "afx/CArray.h"
#include "afx/COleVariant.h"
#include "afx/CString.h"

class CDaoDatabase;
class CDaoRecordset;

// Project flag bits.
inline constexpr long LV_PF_LOS_GEWERK = 0x1; // Los and Gewerk above the titles
inline constexpr long LV_PF_GEWERK = 0x2;     // Gewerk above the titles
inline constexpr long LV_PF_DEFAULT = 0x4;    // set by every default flag word
inline constexpr long LV_PF_RENUMBER = 0x8;   // positions are renumbered automatically
inline constexpr int LV_PF_STEP_SHIFT = 4;    // bits 4 to 11: step between position numbers
inline constexpr long LV_PF_STEP_MASK = 0xFF0;
inline constexpr long LV_PF_LOCKED = 0x20000;                           // bit 17: the structure can no longer be edited
inline constexpr long LV_PF_FREE_MASK = static_cast<long>(0xFFF80000u); // bits 19 to 31

// Name of the ideal bidder's pseudo row.
inline constexpr const char16_t* LV_IDEAL_TENDERER = u"_ideal_&$_593_";

class CPMStructure
{
public:
    CPMStructure();
    virtual ~CPMStructure();

    // Level of a context name: "P"/"O" 0, "L" 1, "G" 2, "T" 3, "I" 4, "adr" 1; -1 for every other name.
    static int LevelFromCtxName(const CString& name);
    // Levels above the titles: 2 when bit 0 is set, else 1 when bit 1 is set, else 0.
    static int DepthFromFlags(long flags);
    // "%", "A", "B", "C", "D", "E", "F", "H", "M", "U" and "X"; 0 (an empty text) is refused.
    static int IsValidPositionAction(char16_t action);
    // Every kind except "X", "%", "H", "M" and "F" takes catalogue prices.
    static int TakesCataloguePrice(char16_t action);

    // Deletes the tenderer with its rebates, structure rows and offers. Returns the tenderer to make current
    // (the next in name order, else the previous), -1 when none remains or the id is unknown, 0 after a reported
    // database error.
    virtual long DeleteTenderer(CDaoDatabase* db, long tendererId);
    // Deletes the empty positions at the end of an open position list, with their offers.
    virtual void DeleteTrailingEmptyPositions(CDaoDatabase* db, CDaoRecordset* list);

    // The walks of the LV and of the price comparison that the prints and exports take row by row. Until the walks
    // are built, nothing can be started (0) and no row is delivered (-1).
    // Starts the LV walk: mode 0 the whole LV, any other the subtree of the current context's node. 1 started.
    virtual int BeginLvExport(CDaoDatabase* db, int mode);
    // Starts the price-comparison walk, with or without the ideal and the middle bidder. 1 started.
    virtual int BeginPsExport(CDaoDatabase* db, int withIdeal, int withMiddle);
    // The next row of the LV print and of the printed price comparison as parallel lists of column names and
    // values; the row's kind (1 to 3 structure levels, 4 position), -1 at the end of the walk or after an error.
    virtual int NextLvPrintRow(CStringArray& names, CArray<COleVariant>& values);
    virtual int NextPriceMirrorRow(CStringArray& names, CArray<COleVariant>& values);
};
