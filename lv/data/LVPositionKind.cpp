// Kind changes of a position as the positions grid makes them: which letters a parent and a sub-position may
// take, and the conversions to and from a sub-position. The grid and lvtool both change kinds through here.
#include "lv/data/LVPersistanceManager.h"

#include "comm/Utils/DaoUtils.h"
#include "exchange/model/ItemExchange.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"

// Returns 1 when the grid may set the row's POS_Action to letter, and 0 when it may not. refusal
// gets a translated message only for refusals that need one. It stays empty when the kind is
// unchanged, when a field read fails, or when 'U' is refused outside the brand edition. A space is
// treated like no letter, so ' ' and 0 both mean "normal position".
int CLVPersistanceManager::PrepareKindChange(long row, char16_t letter, CString& refusal)
{
    refusal.Empty();
    if (letter == u' ')
        letter = 0;
    COleVariant value;
    if (!ListDataGetFieldValue(value, row, CString(u"POS_Action")))
        return 0;
    CString current = LvVarText(value);
    current.Trim();
    // Asking for the kind the row already has changes nothing. For example, a stored "A " trims to
    // "A", so letter 'A' gives 0 without a message.
    if ((letter == 0 && current.IsEmpty()) || (letter != 0 && current == CString(letter)))
        return 0;
    if (letter == u'U' && !IsBrandEdition())
        return 0;
    if (!ListDataGetFieldValue(value, row, CString(u"POS_OverPosition_ID")))
        return 0;
    const long over = LvVarLong(value);
    // POS_OverPosition_ID -1 marks a parent that holds sub-positions. It may stay normal or take
    // one of A, E, D, C, B or X; any other letter, 'U' included, is refused with a message.
    if (over == -1) {
        if (letter != 0 && CString(u"AEDCBX").Find(letter) < 0) {
            refusal = LvTranslate(u"Der Typ der Position kann nicht geändert werden, da sie Unterpositionen besitzt.");
            return 0;
        }
        return 1;
    }
    // A positive value is the parent's POS_ID, so the row is a sub-position. Clearing its letter
    // converts it at once, so by the time 1 is returned the row is already a normal position.
    if (over >= 1) {
        if (letter == 0) {
            if (!ConvertRowToNormalPosition(row)) {
                refusal =
                    LvTranslate(u"Nur die unterste Unterposition darf zu einer normalen Position umgewandelt werden.");
                return 0;
            }
            return 1;
        }
        // A sub-position, unlike a parent, may also keep or take 'U'.
        if (CString(u"AUEDCBX").Find(letter) < 0) {
            refusal = LvTranslate(u"Diese Operation an einer Unterposition ist nicht erlaubt.");
            return 0;
        }
        return 1;
    }
    // A normal row (over 0) becoming 'U' is converted here, and that conversion's result is the
    // answer. Every other letter passes.
    if (letter == u'U')
        return ConvertRowToSubPosition(row, refusal);
    return 1;
}

// Makes the row a sub-position of the position directly above it and returns 1 on success. Row 0
// has nothing above it.
int CLVPersistanceManager::ConvertRowToSubPosition(long row, CString& refusal)
{
    refusal.Empty();
    if (row == 0) {
        refusal = LvTranslate(u"Die oberste Position kann nicht zu einer Unterposition umgewandelt werden.");
        return 0;
    }
    COleVariant over;
    if (!ListDataGetFieldValue(over, row, CString(u"POS_OverPosition_ID")))
        return 0;
    // With withChildren 0 this only asks whether the row is marked -1, that is, whether it is
    // itself a parent.
    if (GetSubPositionCount(row, 0)) {
        refusal = LvTranslate(u"Die Position kann nicht zu einer Unterposition umgewandelt werden,\nda sie selbst "
                              u"bereits Unterpositionen besitzt.");
        return 0;
    }
    COleVariant aboveValue;
    if (!ListDataGetFieldValue(aboveValue, row - 1, CString(u"POS_OverPosition_ID")))
        return 0;
    const long aboveOver = LvVarLong(aboveValue);
    COleVariant parent;
    // If the row above is already a sub-position, the new one joins the same parent. For example,
    // above.over 42 gives row.over 42. Otherwise the row above must be normal or alternative, and
    // its own POS_ID becomes the parent.
    if (aboveOver > 0) {
        parent = COleVariant(aboveOver);
    } else {
        COleVariant kindValue;
        ListDataGetFieldValue(kindValue, row - 1, CString(u"POS_Action"));
        const CString kind = LvVarText(kindValue);
        if (!(kind.IsEmpty() || kind == u" " || kind == u"A")) {
            refusal = LvTranslate(u"Die drüber liegende Position ist keine normale oder alternative Position.");
            return 0;
        }
        COleVariant id;
        if (!ListDataGetFieldValue(id, row - 1, CString(u"POS_ID")))
            return 0;
        parent = COleVariant(LvVarLong(id));
    }
    COleVariant empty{CString()};
    ListDataSetFieldValue(parent, row, CString(u"POS_OverPosition_ID"));
    // A sub-position carries no position number of its own.
    ListDataSetFieldValue(empty, row, CString(u"POS_Position"));
    if (aboveOver <= 0) {
        // The row above becomes the parent: written back whole, so that the manager treats it as one from now on.
        CItemWork head;
        if (GetPositionValues(row - 1, head)) {
            head.OverPositionId = -1;
            SetPositionValues(row - 1, head);
        }
    }
    SetModified(1);
    return 1;
}

// Turns a sub-position back into a normal one: over becomes 0 and a 'U' kind is cleared. Returns 0
// for a row that is not a sub-position, or whose next row still belongs to the same parent.
int CLVPersistanceManager::ConvertRowToNormalPosition(long row)
{
    CItemWork item;
    if (!GetPositionValues(row, item) || item.OverPositionId <= 0)
        return 0;
    const long parent = item.OverPositionId;
    CItemWork next;
    if (GetPositionValues(row + 1, next) && next.OverPositionId == parent)
        return 0; // only the lowest sub-position of a parent leaves it
    item.OverPositionId = 0;
    if (item.Action == u"U")
        item.Action.Empty();
    SetPositionValues(row, item);
    COleVariant aboveId;
    // The count is taken after the row was written with over 0. So if the row above is the parent
    // and no row names it any more, the parent reverts to over 0 with POS_EP 0.
    if (row > 0 && ListDataGetFieldValue(aboveId, row - 1, CString(u"POS_ID"))) {
        if (LvVarLong(aboveId) == parent && !GetSubPositionCount(row - 1, 1) &&
            DaoCount(GetDatabase(), u"POS_ID", u"Position", CString::Formatted(u"POS_OverPosition_ID = %ld", parent)) ==
                0) {
            COleVariant zero(0L);
            COleVariant price(0.0);
            ListDataSetFieldValue(zero, row - 1, CString(u"POS_OverPosition_ID"));
            ListDataSetFieldValue(price, row - 1, CString(u"POS_EP"));
        } else {
            // Another sub-position of the same parent: writing its price again makes the parent's sums follow.
            COleVariant price;
            if (ListDataGetFieldValue(price, row - 1, CString(u"POS_EP")))
                ListDataSetFieldValue(price, row - 1, CString(u"POS_EP"));
        }
    }
    SetModified(1);
    return 1;
}
