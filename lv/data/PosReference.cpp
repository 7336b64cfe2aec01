// Position references: number parts to an item of the LV and back.
#include "lv/data/PosReference.h"

#include <algorithm>
#include <vector>

#include "dao/CDaoDatabase.h"
#include "dao/CDaoQueryDef.h"
#include "dao/CDaoRecordset.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvValues.h"
#include "lv/data/PMStructure.h"

namespace {

// Source name that Resolve and BuildParts pass to LvReported together with the current line.
constexpr const char16_t* kSource = u"PosReference";

// The part as an order: a text of digits only, else 0 (no node has the order 0).
long PartOrder(const CString& part)
{
    CString text = part;
    text.Trim();
    // At most nine digits keeps the value within a 32-bit long, since 999999999 fits. So " 12 "
    // gives 12, while "", "1a" or a ten-digit text give 0 and can then match only by number.
    if (text.IsEmpty() || text.GetLength() > 9)
        return 0;
    for (int i = 0; i < text.GetLength(); ++i)
        if (text[i] < u'0' || text[i] > u'9')
            return 0;
    return LvTextToLong(text);
}

} // namespace

CPosReference::CPosReference() = default;

CPosReference::CPosReference(const CPosReference& other)
    : CObject(), m_nFlag(other.m_nFlag), m_strKind(other.m_strKind), m_lId(other.m_lId), m_pDatabase(other.m_pDatabase)
{
    m_astrParts.Copy(other.m_astrParts);
}

CPosReference& CPosReference::operator=(const CPosReference& other)
{
    if (this != &other) {
        m_astrParts.Copy(other.m_astrParts);
        m_strKind = other.m_strKind;
        m_lId = other.m_lId;
        m_nFlag = other.m_nFlag;
        m_pDatabase = other.m_pDatabase;
        // Unlike the other fields, the error is cleared rather than copied, so an assigned
        // reference carries no message from its source.
        m_strError.Empty();
    }
    return *this;
}

CPosReference::CPosReference(const CString& kind, long id, CDaoDatabase* db)
    : m_strKind(kind), m_lId(id), m_pDatabase(db)
{
    // The parts come from the database at once. With an id below 1, an empty kind or a closed
    // database, BuildParts returns 0 and the parts stay empty.
    BuildParts();
}

CPosReference::~CPosReference() = default;

void CPosReference::SetPart(int index, const CString& text)
{
    if (index < 0)
        return;
    // SetAtGrow fills any gap with empty parts, so setting index 2 on an empty array leaves parts
    // 0 and 1 empty.
    m_astrParts.SetAtGrow(index, text);
}

void CPosReference::SetItem(const CString& kind, long id)
{
    // The parts are left as they are, so they may name another item until BuildParts or Resolve
    // brings them in line.
    m_strKind = kind;
    m_lId = id;
}

CString CPosReference::GetText() const
{
    CString text;
    for (INT_PTR i = 0; i < m_astrParts.GetSize(); ++i)
        text += (i ? u"." : u"") + m_astrParts[i];
    return text;
}

bool CPosReference::IsSame(const CPosReference& other) const
{
    // A resolved reference compares by id and kind alone and an unresolved one by its parts, so
    // a.IsSame(b) and b.IsSame(a) can differ when only one side is resolved.
    if (m_lId > 0 && !m_strKind.IsEmpty())
        return m_lId == other.m_lId && m_strKind == other.m_strKind;
    if (m_astrParts.GetSize() != other.m_astrParts.GetSize())
        return false;
    for (INT_PTR i = 0; i < m_astrParts.GetSize(); ++i)
        if (m_astrParts[i] != other.m_astrParts[i])
            return false;
    return true;
}

int CPosReference::Resolve()
{
    m_strError.Empty();
    // With no parts or no open database, 0 is returned and the error stays empty.
    if (m_astrParts.GetSize() == 0 || !m_pDatabase || !m_pDatabase->IsOpen())
        return 0;
    return LvReported(kSource, __LINE__, [&]() -> int {
        // s counts the parts that walk the Structure table, and a single further part names a
        // Position row. With s = 2, "2.1" resolves to a node, "2.1.3" to a position, and four
        // parts return 0 without an error text.
        const int s = CPMStructure::GetStructureDepth(m_pDatabase) + 1;
        const int parts = static_cast<int>(m_astrParts.GetSize());
        if (parts > s + 1)
            return 0;
        {
            CDaoRecordset any(m_pDatabase);
            any.Open(dbOpenSnapshot, u"SELECT TOP 1 ST_ID FROM Structure", dbForwardOnly);
            // An empty Structure table returns 0 before any part is looked at.
            const bool empty = any.IsEOF();
            any.Close();
            if (empty)
                return 0;
        }
        // Parts are compared in code, as the database compares texts: what the user typed never enters SQL.
        long parent = 0;
        long found = 0;
        CString foundType;
        // The query is prepared once and run per level with only the parent changed; the walk
        // starts with parent 0, the value the top nodes are looked up under.
        CDaoQueryDef children(m_pDatabase);
        children.Create(nullptr, u"PARAMETERS pParent Long; SELECT ST_ID, ST_Number, ST_Order, ST_Type FROM Structure "
                                 u"WHERE ST_Parent = pParent");
        for (int i = 0; i < std::min(s, parts); ++i) {
            const CString& part = m_astrParts[i];
            const long order = PartOrder(part);
            children.SetParamValue(0, COleVariant(parent));
            CDaoRecordset rs(m_pDatabase);
            rs.Open(&children, dbOpenSnapshot, dbForwardOnly);
            int matches = 0;
            for (; !rs.IsEOF(); rs.MoveNext()) {
                const COleVariant number = rs.GetFieldValue(u"ST_Number");
                // A child matches a part by its number text or, when the part is all digits, by
                // its order, so part "3" matches ST_Number "3" as well as ST_Order 3.
                const bool byNumber = !LvVarIsNull(number) && LvSameText(LvVarText(number), part);
                const bool byOrder = order != 0 && LvVarLong(rs.GetFieldValue(u"ST_Order")) == order;
                if (!byNumber && !byOrder)
                    continue;
                if (++matches == 1) {
                    found = LvVarLong(rs.GetFieldValue(u"ST_ID"));
                    foundType = LvVarText(rs.GetFieldValue(u"ST_Type"));
                }
            }
            rs.Close();
            if (matches == 0) {
                m_strError.Format(LvTranslate(u"Der Eintrag '%s' kann nicht gefunden werden."), GetText());
                return 0;
            }
            // Two matching children, for instance one by number and another by order, make the
            // part ambiguous.
            if (matches > 1) {
                m_strError.Format(LvTranslate(u"Der Verweis '%s' ist nicht eindeutig."), GetText());
                return 0;
            }
            parent = found;
        }
        // When no part is left for a position, the last matched node is the item and its ST_Type
        // becomes the kind.
        if (parts <= s) {
            m_lId = found;
            m_strKind = foundType;
            return 1;
        }
        CDaoQueryDef positions(m_pDatabase);
        positions.Create(nullptr, u"PARAMETERS pTitle Long; SELECT POS_ID, POS_Position FROM Position WHERE POS_ST_ID = "
                                  u"pTitle ORDER BY POS_Order");
        positions.SetParamValue(0, COleVariant(parent));
        CDaoRecordset rs(m_pDatabase);
        rs.Open(&positions, dbOpenSnapshot, dbForwardOnly);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            // The last part is compared with the positions under the final node in POS_Order, and
            // the first equal one is taken.
            if (LvSameText(LvVarText(rs.GetFieldValue(u"POS_Position")), m_astrParts[parts - 1])) {
                m_lId = LvVarLong(rs.GetFieldValue(u"POS_ID"));
                m_strKind = u"I";
                rs.Close();
                return 1;
            }
        }
        rs.Close();
        m_strError.Format(LvTranslate(u"Der Eintrag '%s' kann nicht gefunden werden."), GetText());
        return 0;
    });
}

int CPosReference::BuildParts()
{
    if (m_lId < 1 || m_strKind.IsEmpty() || !m_pDatabase || !m_pDatabase->IsOpen())
        return 0;
    return LvReported(kSource, __LINE__, [&]() -> int {
        CStringArray parts;
        long node = m_lId;
        // For a position, its POS_Position text is the last part, and the node it belongs to is
        // where the walk up begins.
        if (m_strKind == u"I") {
            CDaoRecordset rs(m_pDatabase);
            rs.Open(dbOpenSnapshot,
                    CString::Formatted(u"SELECT POS_ST_ID, POS_Position FROM Position WHERE POS_ID = %ld", m_lId),
                    dbForwardOnly);
            if (rs.IsEOF())
                return 0;
            parts.Add(LvVarText(rs.GetFieldValue(u"POS_Position")));
            node = LvVarLong(rs.GetFieldValue(u"POS_ST_ID"));
            rs.Close();
        }
        // The guard stops after 64 steps up, so a cycle in ST_Parent returns 0 with the parts
        // unchanged.
        int guard = 0;
        while (node != 0) {
            if (++guard > 64)
                return 0;
            CDaoRecordset rs(m_pDatabase);
            rs.Open(dbOpenSnapshot,
                    CString::Formatted(u"SELECT ST_Order, ST_Parent FROM Structure WHERE ST_ID = %ld", node),
                    dbForwardOnly);
            if (rs.IsEOF())
                return 0;
            // Each ancestor's order is put in front, so the parts come out from the top down: a
            // position "3" under order 1 under top order 2 yields "2", "1", "3", and the array is
            // replaced only after the whole walk succeeded.
            parts.InsertAt(0, CString::Formatted(u"%ld", LvVarLong(rs.GetFieldValue(u"ST_Order"))));
            node = LvVarLong(rs.GetFieldValue(u"ST_Parent"));
            rs.Close();
        }
        m_astrParts.Copy(parts);
        return 1;
    });
}
