// The positions of an open LV as stable text and the addresses of its positions.
#include "lv/data/LvPositionText.h"

#include <cstdlib>
#include <vector>

#include "afx/AfxGermanNumber.h"
#include "comm/Utils/DaoUtils.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvValues.h"
#include "lv/data/PosReference.h"
#include "win32/RtfText.h"

namespace {

// The first line of a text, tabs as blanks.
CString FirstLine(const CString& text)
{
    // end starts at the full length, so a text without a line break comes back whole; otherwise it
    // stops at the first \r or \n. For example, "a\tb\r\nc" gives "a b". Turning tabs into blanks
    // keeps a short text from adding columns to a tab-separated line.
    int end = text.GetLength();
    for (int i = 0; i < text.GetLength(); ++i)
        if (text[i] == u'\r' || text[i] == u'\n') {
            end = i;
            break;
        }
    CString line = text.Left(end);
    line.Replace(u"\t", u" ");
    return line;
}

// Splits a dotted number at each '.' and sets its parts from index 0 in order: "1.2.0010" sets
// "1", "2" and "0010". Two dots in a row give an empty part between them, and an empty number
// gives one empty part. Resolving is left to the caller.
CPosReference ReferenceOf(CDaoDatabase* db, const CString& number)
{
    CPosReference ref;
    ref.SetDatabase(db);
    int index = 0;
    int start = 0;
    for (int dot = number.Find(u'.'); dot >= 0; dot = number.Find(u'.', start)) {
        ref.SetPart(index++, number.Mid(start, dot - start));
        start = dot + 1;
    }
    ref.SetPart(index, number.Mid(start));
    return ref;
}

// The number text CPosReference builds for a node of the given kind and id.
CString NodeNumber(CDaoDatabase* db, const CString& kind, long id)
{
    CPosReference ref(kind, id, db);
    return ref.GetText();
}

// The titles below a node (0: the whole LV) in LV order.
void CollectTitles(CDaoDatabase* db, long node, const CString& type, std::vector<long>& titles)
{
    // A title ends the descent. Any other node walks its children in the order ChildNodes gives,
    // so the titles come out depth-first.
    if (type == u"T") {
        titles.push_back(node);
        return;
    }
    for (const auto& [child, childType] : CPMStructure::ChildNodes(db, node))
        CollectTitles(db, child, childType, titles);
}

// The address of a position: its own number, or the title's number, "#" and its order.
CString Address(const CString& title, const CString& number, long order)
{
    // Title "1.1.1" with number "" and order 3 gives "1.1.1#3"; with number "0010" it gives
    // "1.1.1.0010".
    return number.IsEmpty() ? CString::Formatted(u"%s#%ld", title, order) : title + u"." + number;
}

} // namespace

bool LvPositionRowsText(CLVPersistanceManager& pm, const CString& node, CString& text, CString& error, bool articles)
{
    CDaoDatabase* db = pm.GetDatabase();
    text.Empty();
    // With no node given, id 0 and type "P" start the walk at the top. Since "P" is not "T",
    // CollectTitles descends from there through the whole LV.
    long nodeId = 0;
    CString nodeType = u"P";
    if (!node.IsEmpty()) {
        CPosReference ref = ReferenceOf(db, node);
        // A reference that does not resolve, or that resolves to kind "I" (the kind
        // LvFindPositionByAddress accepts as a position), is refused. The reference's own error is
        // kept when it has one.
        if (!ref.Resolve() || ref.GetKind() == u"I") {
            error = ref.GetError().IsEmpty() ? CString(u"'" + node + u"' names no structure node") : ref.GetError();
            return false;
        }
        nodeId = ref.GetId();
        nodeType = ref.GetKind();
    }
    std::vector<long> titles;
    CollectTitles(db, nodeId, nodeType, titles);
    for (long title : titles) {
        const CString titleNumber = NodeNumber(db, u"T", title);
        CDaoRecordset rs(db);
        // A forward-only snapshot ordered by POS_Order: the rows are read once, in list order.
        rs.Open(dbOpenSnapshot,
                CString::Formatted(u"SELECT * FROM Position WHERE POS_ST_ID = %ld ORDER BY POS_Order", title),
                dbForwardOnly);
        // All of a title's rows are kept before any line is written, so a parent is found whatever
        // its place in the title.
        struct Row
        {
            long id;
            CString address;
            long over;
            CString line;
            CString article;
        };
        std::vector<Row> rows;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            Row row;
            row.id = LvVarLong(rs.GetFieldValue(u"POS_ID"));
            row.over = LvVarLong(rs.GetFieldValue(u"POS_OverPosition_ID"));
            row.address = Address(titleNumber, LvVarText(rs.GetFieldValue(u"POS_Position")),
                                  LvVarLong(rs.GetFieldValue(u"POS_Order")));
            const CString kind = LvVarText(rs.GetFieldValue(u"POS_Action"));
            // An empty action shows as "-". Quantity takes 3 decimals, unit price and total 2. The
            // description is reduced from RTF to plain text before its first line is taken.
            row.line = u"\t" + (kind.IsEmpty() ? CString(u"-") : kind) + u"\t" +
                       AfxShownNumber(LvVarDouble(rs.GetFieldValue(u"POS_Quantity")), 3, false) + u"\t" +
                       LvVarText(rs.GetFieldValue(u"POS_Unit")) + u"\t" +
                       AfxShownNumber(LvVarDouble(rs.GetFieldValue(u"POS_EP")), 2, false) + u"\t" +
                       AfxShownNumber(LvVarDouble(rs.GetFieldValue(u"POS_GP")), 2, false) + u"\t" +
                       FirstLine(RtfPlainText(LvVarText(rs.GetFieldValue(u"POS_Description"))));
            if (articles)
                row.article = u"\t" + FirstLine(LvVarText(rs.GetFieldValue(u"POS_Producer"))) + u"\t" +
                              FirstLine(LvVarText(rs.GetFieldValue(u"POS_ItemNo")));
            rows.push_back(row);
        }
        for (const Row& row : rows) {
            CString parent;
            // A POS_OverPosition_ID of 0 or less means no parent. The parent is searched only
            // among this title's rows; when none matches, the column stays empty.
            if (row.over > 0)
                for (const Row& other : rows)
                    if (other.id == row.over)
                        parent = other.address;
            // Line layout: address, kind, quantity, unit, unit price, total, short text, parent
            // address, then the article columns when asked for.
            text += row.address + row.line + u"\t" + parent + row.article + u"\n";
        }
    }
    return true;
}

long LvFindPositionByAddress(CLVPersistanceManager& pm, const CString& address, CString& error)
{
    CDaoDatabase* db = pm.GetDatabase();
    // A '#' marks the title-and-order form. The text before it must resolve to a title (kind "T").
    const int hash = address.Find(u'#');
    if (hash >= 0) {
        CPosReference title = ReferenceOf(db, address.Left(hash));
        if (!title.Resolve() || title.GetKind() != u"T") {
            error = u"'" + address + u"' names no position";
            return 0;
        }
        // atol reads the leading digits only: "1.1.1#3x" gives order 3, and an order with no
        // digits gives 0.
        const long order = std::atol(address.Mid(hash + 1).ToUtf8().c_str());
        const long id =
            LvVarLong(DaoLookup(db, u"POS_ID", u"Position",
                                CString::Formatted(u"POS_ST_ID = %ld AND POS_Order = %ld", title.GetId(), order)));
        // An id of 0 or less counts as no position and sets the error; the value is still returned
        // as read.
        if (id <= 0)
            error = u"'" + address + u"' names no position";
        return id;
    }
    // Without '#', the address must resolve to a position of its own number (kind "I").
    CPosReference ref = ReferenceOf(db, address);
    if (!ref.Resolve() || ref.GetKind() != u"I") {
        error = ref.GetError().IsEmpty() ? CString(u"'" + address + u"' names no position") : ref.GetError();
        return 0;
    }
    return ref.GetId();
}
