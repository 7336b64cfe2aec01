// CList, the doubly linked list walked by POSITION, with the named lists CObList, CPtrList and
// CStringList. A POSITION stays valid until its own element is removed. Asking an empty list for
// its head or tail, or passing a null POSITION where an element is needed, throws
// CInvalidArgException.
#pragma once

#include <utility>

#include "afx/AfxCollBase.h"
#include "afx/AfxException.h"
#include "afx/CObject.h"

// Each element lives in its own heap node; ARG_TYPE is how elements are passed in, by const
// reference by default and by value for the pointer lists.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CList : public CObject
{
protected:
    // A node's address is the POSITION given to callers, so a position stays valid while other
    // nodes are inserted or removed.
    struct CNode
    {
        CNode* pNext;
        CNode* pPrev;
        TYPE data;
    };

public:
    using BASE_TYPE = TYPE;
    using BASE_ARG_TYPE = ARG_TYPE;

    // The block size is kept for the interface; nodes are allocated one by one.
    explicit CList(INT_PTR nBlockSize = 10) : m_nBlockSize(nBlockSize) {}
    // Copies elements in order through AddTail; the block size is copied too.
    CList(const CList& src) : CObject(), m_nBlockSize(src.m_nBlockSize) { AddTail(&src); }
    // Copy and swap: the copy is built first, so if copying an element throws, this list is
    // unchanged; the old nodes are freed when copy is destroyed.
    CList& operator=(const CList& src)
    {
        if (this != &src) {
            CList copy(src);
            Swap(copy);
        }
        return *this;
    }
    ~CList() override { RemoveAll(); }

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    // On an empty list the head or tail pointer is null, so Checked throws CInvalidArgException.
    TYPE& GetHead() { return Checked(m_pNodeHead)->data; }
    const TYPE& GetHead() const { return Checked(m_pNodeHead)->data; }
    TYPE& GetTail() { return Checked(m_pNodeTail)->data; }
    const TYPE& GetTail() const { return Checked(m_pNodeTail)->data; }

    // The element is moved out before its node is deleted, so it is not copied twice.
    TYPE RemoveHead()
    {
        CNode* pOldNode = Checked(m_pNodeHead);
        TYPE returnValue(std::move(pOldNode->data));
        RemoveNode(pOldNode);
        return returnValue;
    }
    TYPE RemoveTail()
    {
        CNode* pOldNode = Checked(m_pNodeTail);
        TYPE returnValue(std::move(pOldNode->data));
        RemoveNode(pOldNode);
        return returnValue;
    }

    // A null previous node makes InsertNode set the new node as head; AddTail mirrors this with a
    // null next node.
    POSITION AddHead(ARG_TYPE newElement) { return InsertNode(nullptr, m_pNodeHead, newElement); }
    POSITION AddTail(ARG_TYPE newElement) { return InsertNode(m_pNodeTail, nullptr, newElement); }
    // Adds by moving the element in (only where elements are passed by const reference).
    POSITION AddHead(TYPE&& newElement)
        requires std::is_same_v<ARG_TYPE, const TYPE&>
    {
        return InsertNode(nullptr, m_pNodeHead, std::move(newElement));
    }
    POSITION AddTail(TYPE&& newElement)
        requires std::is_same_v<ARG_TYPE, const TYPE&>
    {
        return InsertNode(m_pNodeTail, nullptr, std::move(newElement));
    }
    // Adds copies of another list's elements (the list may be this one).
    void AddHead(const CList* pNewList)
    {
        if (pNewList == nullptr)
            AfxThrowInvalidArgException();
        // The copy is taken first so adding a list to itself does not walk nodes the loop is
        // adding. Walking it from tail to head while adding each at the head keeps the source
        // order: adding [1,2] to [3] gives [1,2,3].
        const CList copy(*pNewList);
        for (CNode* p = copy.m_pNodeTail; p; p = p->pPrev)
            AddHead(p->data);
    }
    void AddTail(const CList* pNewList)
    {
        if (pNewList == nullptr)
            AfxThrowInvalidArgException();
        // Appending a list to itself would never end, since the loop would reach the nodes it
        // adds; other lists are walked directly without a copy.
        if (pNewList == this) {
            const CList copy(*pNewList);
            AddTail(&copy);
            return;
        }
        for (CNode* p = pNewList->m_pNodeHead; p; p = p->pNext)
            AddTail(p->data);
    }

    // Frees every node and resets to empty; positions taken from this list no longer point to
    // nodes.
    void RemoveAll()
    {
        CNode* p = m_pNodeHead;
        while (p) {
            CNode* pNext = p->pNext;
            delete p;
            p = pNext;
        }
        m_pNodeHead = m_pNodeTail = nullptr;
        m_nCount = 0;
    }

    POSITION GetHeadPosition() const { return ToPos(m_pNodeHead); }
    POSITION GetTailPosition() const { return ToPos(m_pNodeTail); }
    // The element at rPosition; rPosition moves to the next (null after the last).
    TYPE& GetNext(POSITION& rPosition)
    {
        // A null position throws; any other value is taken as a node of this list, and rPosition
        // becomes null after the last element.
        CNode* p = Checked(ToNode(rPosition));
        rPosition = ToPos(p->pNext);
        return p->data;
    }
    const TYPE& GetNext(POSITION& rPosition) const
    {
        CNode* p = Checked(ToNode(rPosition));
        rPosition = ToPos(p->pNext);
        return p->data;
    }
    TYPE& GetPrev(POSITION& rPosition)
    {
        // Like GetNext but walks toward the head; rPosition becomes null before the first element.
        CNode* p = Checked(ToNode(rPosition));
        rPosition = ToPos(p->pPrev);
        return p->data;
    }
    const TYPE& GetPrev(POSITION& rPosition) const
    {
        CNode* p = Checked(ToNode(rPosition));
        rPosition = ToPos(p->pPrev);
        return p->data;
    }

    TYPE& GetAt(POSITION position) { return Checked(ToNode(position))->data; }
    const TYPE& GetAt(POSITION position) const { return Checked(ToNode(position))->data; }
    void SetAt(POSITION pos, ARG_TYPE newElement) { Checked(ToNode(pos))->data = newElement; }
    void RemoveAt(POSITION position) { RemoveNode(Checked(ToNode(position))); }

    // A null position inserts at the head; otherwise the new node goes between position and its
    // predecessor.
    POSITION InsertBefore(POSITION position, ARG_TYPE newElement)
    {
        if (position == nullptr)
            return AddHead(newElement);
        CNode* p = ToNode(position);
        return InsertNode(p->pPrev, p, newElement);
    }
    // A null position appends at the tail; otherwise the new node goes between position and its
    // successor.
    POSITION InsertAfter(POSITION position, ARG_TYPE newElement)
    {
        if (position == nullptr)
            return AddTail(newElement);
        CNode* p = ToNode(position);
        return InsertNode(p, p->pNext, newElement);
    }

    // Position of the n-th element (from 0), or null.
    POSITION FindIndex(INT_PTR nIndex) const
    {
        // An out-of-range index returns null without walking; otherwise nIndex links are followed
        // from the head, so FindIndex(2) on [a,b,c] reaches c in two steps.
        if (nIndex < 0 || nIndex >= m_nCount)
            return nullptr;
        CNode* p = m_pNodeHead;
        while (nIndex--)
            p = p->pNext;
        return ToPos(p);
    }
    // Position of the first element equal to searchValue after startAfter (from the head when
    // null), or null.
    POSITION Find(ARG_TYPE searchValue, POSITION startAfter = nullptr) const
    {
        // The search starts after startAfter, so passing back a found position finds the next
        // match: in [x,y,x], Find(x) gives the first x and Find(x, that) the third.
        CNode* p = startAfter ? ToNode(startAfter)->pNext : m_pNodeHead;
        for (; p; p = p->pNext) {
            // Equality is whatever CompareElements decides for TYPE.
            if (CompareElements<TYPE, TYPE>(&p->data, &searchValue))
                return ToPos(p);
        }
        return nullptr;
    }

    // The count, then the elements (see SerializeElements); loading appends.
    void Serialize(CArchive& ar) override
    {
        CObject::Serialize(ar);
        if (ar.IsStoring()) {
            ar.WriteCount(static_cast<DWORD_PTR>(m_nCount));
            for (CNode* p = m_pNodeHead; p; p = p->pNext)
                SerializeElements<TYPE>(ar, &p->data, 1);
        } else {
            // Loading keeps the current elements and appends those read, so RemoveAll is needed
            // first to replace the contents; each element is default-constructed, then filled by
            // SerializeElements.
            DWORD_PTR nNewCount = ar.ReadCount();
            while (nNewCount--) {
                TYPE newData{};
                SerializeElements<TYPE>(ar, &newData, 1);
                AddTail(newData);
            }
        }
    }

protected:
    // POSITION is an opaque pointer-sized handle, and these casts are the only conversions between
    // it and nodes.
    static POSITION ToPos(CNode* p) { return reinterpret_cast<POSITION>(p); }
    static CNode* ToNode(POSITION pos) { return reinterpret_cast<CNode*>(pos); }
    static CNode* Checked(CNode* p)
    {
        if (p == nullptr)
            AfxThrowInvalidArgException();
        return p;
    }
    // Links a new node between pPrev and pNext; a null pPrev makes it the head and a null pNext
    // the tail, so in an empty list it becomes both. The node is built before any link changes, so
    // if constructing TYPE throws, the list is untouched.
    template <class U>
    POSITION InsertNode(CNode* pPrev, CNode* pNext, U&& newElement)
    {
        CNode* p = new CNode{pNext, pPrev, TYPE(std::forward<U>(newElement))};
        if (pPrev)
            pPrev->pNext = p;
        else
            m_pNodeHead = p;
        if (pNext)
            pNext->pPrev = p;
        else
            m_pNodeTail = p;
        ++m_nCount;
        return ToPos(p);
    }
    // Relinks the neighbours, or moves head or tail when p is at an end; removing the only node
    // leaves both null.
    void RemoveNode(CNode* p)
    {
        if (p->pPrev)
            p->pPrev->pNext = p->pNext;
        else
            m_pNodeHead = p->pNext;
        if (p->pNext)
            p->pNext->pPrev = p->pPrev;
        else
            m_pNodeTail = p->pPrev;
        delete p;
        --m_nCount;
    }
    // Swaps nodes and count only; each object keeps its own block size.
    void Swap(CList& other)
    {
        std::swap(m_pNodeHead, other.m_pNodeHead);
        std::swap(m_pNodeTail, other.m_pNodeTail);
        std::swap(m_nCount, other.m_nCount);
    }

    CNode* m_pNodeHead = nullptr;
    CNode* m_pNodeTail = nullptr;
    INT_PTR m_nCount = 0;
    // Kept but never used for allocation.
    INT_PTR m_nBlockSize;
};

// Elements are object pointers passed by value; removing them or destroying the list frees only
// the nodes, not the objects.
class CObList : public CList<CObject*, CObject*>
{
    DECLARE_SERIAL(CObList)

public:
    explicit CObList(INT_PTR nBlockSize = 10) : CList(nBlockSize) {}
};

class CPtrList : public CList<void*, void*>
{
    DECLARE_DYNAMIC(CPtrList)

public:
    explicit CPtrList(INT_PTR nBlockSize = 10) : CList(nBlockSize) {}
    // Raw pointers mean nothing in a file; the list writes nothing.
    void Serialize(CArchive& ar) override;
};

// Strings are passed by const reference, so the AddHead and AddTail overloads that move an element
// in are available here.
class CStringList : public CList<CString, const CString&>
{
    DECLARE_SERIAL(CStringList)

public:
    explicit CStringList(INT_PTR nBlockSize = 10) : CList(nBlockSize) {}
};
