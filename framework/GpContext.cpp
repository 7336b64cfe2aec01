// CGpContext: context paths and the change they carry.
#include "framework/GpContext.h"

#include "comm/Utils/ValueUtils.h"

// Holds a context as two parallel lists, level names and record ids, and records after each move
// which levels changed. CtxEnter moves one step at a time: it pushes a new level or replaces the
// top id. ChangeCtx replaces the whole path and works out the first level that differs. Both write
// m_nChangedNameLevel and m_nChangedIDLevel for whoever reads the change. The getters look levels
// up by name within the depth GetDepth allows and answer "-1" for an id they cannot find. Copying
// and equality cover the fields one by one; equality compares the variant value by its text.
IMPLEMENT_DYNCREATE(CGpContext, CObject)

CGpContext::CGpContext() { Reset(); }

CGpContext::CGpContext(const CGpContext& src) : CObject() { *this = src; }

CGpContext& CGpContext::operator=(const CGpContext& src)
{
    if (this == &src)
        return *this;
    // Every field is copied, m_pSender included; the copy points at the same sender, and the
    // default destructor deletes nothing it points to.
    m_nChangeType = src.m_nChangeType;
    m_Names.Copy(src.m_Names);
    m_IDs.Copy(src.m_IDs);
    m_nChangedNameLevel = src.m_nChangedNameLevel;
    m_nChangedIDLevel = src.m_nChangedIDLevel;
    m_strFieldName = src.m_strFieldName;
    m_varValue = src.m_varValue;
    m_nAux = src.m_nAux;
    m_nActiveDepth = src.m_nActiveDepth;
    m_pSender = src.m_pSender;
    return *this;
}

CGpContext::~CGpContext() = default;

void CGpContext::Serialize(CArchive& ar) { (void)ar; }
void CGpContext::AssertValid() const {}
void CGpContext::Dump(CDumpContext& dc) const { (void)dc; }
void CGpContext::Trace() const {}

// Back to the state of a fresh object: empty path, no change, and an active depth of -1, so that
// GetDepth counts the whole path.
void CGpContext::Reset()
{
    m_Names.RemoveAll();
    m_IDs.RemoveAll();
    m_nChangeType = ctNone;
    m_strFieldName.Empty();
    m_varValue.Clear();
    m_nAux = 0;
    m_nActiveDepth = -1;
    m_pSender = nullptr;
    m_nChangedNameLevel = -1;
    m_nChangedIDLevel = -1;
}

// Only the change levels are cleared; path, change type, field and value stay.
void CGpContext::ResetChanges()
{
    m_nChangedNameLevel = -1;
    m_nChangedIDLevel = -1;
}

void CGpContext::Add(const CString& name, const CString& id)
{
    m_Names.Add(name);
    m_IDs.Add(id);
}

// Each list is trimmed on its own, so lists of unequal length each lose their own last element; an
// empty list is left alone.
void CGpContext::Rem()
{
    if (m_Names.GetSize() > 0)
        m_Names.RemoveAt(m_Names.GetSize() - 1);
    if (m_IDs.GetSize() > 0)
        m_IDs.RemoveAt(m_IDs.GetSize() - 1);
}

// Example with names [A,B] and ids [1,2]: CtxEnter(C,5) pushes level 2 and marks both levels 2;
// CtxEnter(B,7) sets ids[1]=7 and marks only the id level 1; a repeat of CtxEnter(B,7) changes
// nothing, not even the change levels. m_nChangeType is never set here.
void CGpContext::CtxEnter(const CString& name, const CString& id)
{
    int n = static_cast<int>(m_Names.GetSize());
    if (n == 0) {
        Add(name, id);
        m_nChangedNameLevel = 0;
        m_nChangedIDLevel = 0;
        return;
    }
    if (m_Names[n - 1] != name) {
        Add(name, id);
        m_nChangedNameLevel = static_cast<int>(m_Names.GetSize()) - 1;
        m_nChangedIDLevel = static_cast<int>(m_IDs.GetSize()) - 1;
        return;
    }
    int nIds = static_cast<int>(m_IDs.GetSize());
    if (nIds > 0 && m_IDs[nIds - 1] == id)
        return;
    // Names are present but ids are empty: the id becomes level 0, even though the names list is
    // longer.
    if (nIds == 0) {
        m_IDs.Add(id);
        m_nChangedIDLevel = 0;
        return;
    }
    m_IDs[nIds - 1] = id;
    m_nChangedIDLevel = nIds - 1;
}

namespace {

// First index where two lists differ (up to the shorter length), the shorter length when one is a prefix of
// the other, -1 when both are equal.
int FirstDifference(const CStringArray& a, const CStringArray& b)
{
    // Example: [A,B] against [A,B,C] gives 2; [A,X] against [A,B] gives 1.
    int na = static_cast<int>(a.GetSize());
    int nb = static_cast<int>(b.GetSize());
    int n = na < nb ? na : nb;
    for (int i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return i;
    }
    return na == nb ? -1 : n;
}

}  // namespace

int CGpContext::ChangeCtx(const CStringArray& names, const CStringArray& ids)
{
    // The active depth is cleared on every call, so the new path counts in full.
    m_nActiveDepth = -1;
    int nameLevel = FirstDifference(m_Names, names);
    int idLevel = FirstDifference(m_IDs, ids);
    m_nChangedNameLevel = nameLevel;
    m_nChangedIDLevel = idLevel;
    // An unchanged path returns 0 with the change levels set to -1 and the change type left as it
    // was.
    if (nameLevel == -1 && idLevel == -1)
        return 0;
    m_Names.Copy(names);
    m_IDs.Copy(ids);
    m_nChangeType = ctLevels;
    return 1;
}

// With all at 0, a narrower active depth counts only when it is between 1 and n-1. Example with
// n=4: an active depth of 2 gives 2, while 0, -1 or 4 give 4. Any non-zero all gives n.
int CGpContext::GetDepth(int all) const
{
    int n = static_cast<int>(m_Names.GetSize());
    if (all == 0 && m_nActiveDepth > 0 && m_nActiveDepth < n)
        return m_nActiveDepth;
    return n;
}

// When a name occurs on several levels, the lowest level within the depth wins.
int CGpContext::GetLvlFromCtx(const CString& name, int all) const
{
    int depth = GetDepth(all);
    for (int i = 0; i < depth && i < static_cast<int>(m_Names.GetSize()); ++i) {
        if (m_Names[i] == name)
            return i;
    }
    return -1;
}

CString CGpContext::GetIDFromCtx(const CString& name, int all) const
{
    int level = GetLvlFromCtx(name, all);
    // "-1" when the name is absent within the depth, or when the id list is shorter than the level
    // found.
    if (level < 0 || level >= static_cast<int>(m_IDs.GetSize()))
        return CString(u"-1");
    return m_IDs[level];
}

CString CGpContext::GetTopCtxName(int all) const
{
    if (m_Names.GetSize() == 0)
        return CString();
    // The top is the last counted level, not the last level of the list, when an active depth
    // narrows it.
    int i = GetDepth(all) - 1;
    return i >= 0 && i < static_cast<int>(m_Names.GetSize()) ? m_Names[i] : CString();
}

CString CGpContext::GetTopCtxID(int all) const
{
    if (m_IDs.GetSize() == 0)
        return CString(u"-1");
    int i = GetDepth(all) - 1;
    return i >= 0 && i < static_cast<int>(m_IDs.GetSize()) ? m_IDs[i] : CString(u"-1");
}

// m_pSender is not compared, so contexts sent by different objects can be equal. The values count
// as equal when their texts are equal.
int CGpContext::operator==(const CGpContext& other) const
{
    if (m_strFieldName != other.m_strFieldName)
        return 0;
    if (VariantToString(m_varValue) != VariantToString(other.m_varValue))
        return 0;
    if (m_nChangedNameLevel != other.m_nChangedNameLevel || m_nChangedIDLevel != other.m_nChangedIDLevel ||
        m_nChangeType != other.m_nChangeType || m_nActiveDepth != other.m_nActiveDepth || m_nAux != other.m_nAux)
        return 0;
    if (m_Names.GetSize() != other.m_Names.GetSize() || m_IDs.GetSize() != other.m_IDs.GetSize())
        return 0;
    for (int i = 0; i < static_cast<int>(m_Names.GetSize()); ++i) {
        if (m_Names[i] != other.m_Names[i])
            return 0;
    }
    for (int i = 0; i < static_cast<int>(m_IDs.GetSize()); ++i) {
        if (m_IDs[i] != other.m_IDs[i])
            return 0;
    }
    return 1;
}
