// Controls of the options pages that keep their own values (through CPersistentControl) and a check box that
// switches the controls depending on it.
//
//   CPCEdit<CEdit>                    an edit; its value is the window text; saved when it loses the focus
//   CPCButton<CButton>                a check box (its state) or the first radio button of a group (the index of
//                                     the checked button of the group), as a number text
//   CPCButton<CCheckBoxEx<CButton>>   both: a stored check box that also switches its dependants
#pragma once

#include <cstdlib>
#include <vector>

#include "afxui/CButton.h"
#include "afxui/CEdit.h"
#include "lv/app/PersistentControl.h"

// Radio buttons of the group that begins with the button (in window order up to the next control with the
// group style), and the check state changes of a check box with dependants.
std::vector<CWnd*> AfxRadioGroupOf(CWnd* pFirst);
void UpdateCheckDependants(CWnd* pBox, const std::vector<UINT>& dependants, bool moveFocus, UINT& pendingFocus);

inline constexpr UINT_PTR kPCButtonTimer = 1025;
inline constexpr UINT_PTR kCheckFocusTimer = 1161;

template <class TBase>
class CPCEdit : public TBase, public CPersistentControl
{
public:
    int Save() override
    {
        CString text;
        this->GetWindowText(text);
        return WriteText(text);
    }
    int Load() override
    {
        CString text;
        if (!ReadText(text))
            return 0;
        this->SetWindowText(text);
        if (m_pString)
            *m_pString = text;
        return 1;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_DESTROY && m_bAutoSave)
            Save();
        const LRESULT r = TBase::WindowProc(message, wParam, lParam);
        if ((message == WM_KEYUP || message == WM_CHAR || message == WM_KILLFOCUS) && m_pString)
            this->GetWindowText(*m_pString);
        if (message == WM_KILLFOCUS && m_nMode != 0)
            Save();
        return r;
    }
};

// A check box that enables its dependants exactly while it is checked and itself enabled, and moves the focus
// into the first dependant that takes typing when it is checked (50 ms later).
template <class TBase>
class CCheckBoxEx : public TBase
{
public:
    void AddDependant(UINT nID) { m_dependants.push_back(nID); }
    void SetDependants(std::vector<UINT> ids) { m_dependants = std::move(ids); }
    void SetMoveFocus(bool move) { m_bMoveFocus = move; }
    void UpdateDependants() { UpdateCheckDependants(this, m_dependants, m_bMoveFocus, m_nPendingFocus); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_TIMER && wParam == kCheckFocusTimer) {
            this->KillTimer(kCheckFocusTimer);
            if (CWnd* parent = this->GetParent())
                if (CWnd* target = parent->GetDlgItem(static_cast<int>(m_nPendingFocus)))
                    target->SetFocus();
            m_nPendingFocus = 0;
            return 0;
        }
        const LRESULT r = TBase::WindowProc(message, wParam, lParam);
        if (message == BM_SETCHECK || message == WM_ENABLE)
            UpdateDependants();
        return r;
    }
    // A click by the user changes the state without BM_SETCHECK: the dependants follow it here, and the parent
    // still gets the click.
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED)
            UpdateDependants();
        return TBase::OnChildNotify(message, wParam, lParam, pResult);
    }

protected:
    std::vector<UINT> m_dependants;
    UINT m_nPendingFocus = 0;
    bool m_bMoveFocus = true;
};

template <class TBase>
class CPCButton : public TBase, public CPersistentControl
{
public:
    int Save() override { return WriteText(CString::Formatted(u"%u", static_cast<unsigned>(State()))); }
    int Load() override
    {
        CString text;
        const bool firstRadio = IsFirstRadio();
        if (!ReadText(text)) {
            if (!firstRadio) {
                Mirror();
                return 0;
            }
            text = u"0";
        }
        const int value = std::atoi(text.ToUtf8().c_str());
        if (value < 0)
            return 0;
        if (firstRadio) {
            const std::vector<CWnd*> group = AfxRadioGroupOf(this);
            for (size_t i = 0; i < group.size(); ++i)
                ::SendMessage(group[i]->m_hWnd, BM_SETCHECK, static_cast<int>(i) == value ? BST_CHECKED : BST_UNCHECKED,
                              0);
        } else {
            this->SendMessage(BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        Mirror();
        return 1;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_DESTROY && m_bAutoSave)
            Save();
        const LRESULT r = TBase::WindowProc(message, wParam, lParam);
        if (message == BM_SETCHECK)
            Mirror();
        return r;
    }

private:
    bool IsFirstRadio() const
    {
        const DWORD style = this->GetStyle();
        const DWORD kind = style & 0x0F;
        return (kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON) && (style & WS_GROUP) != 0;
    }
    int State()
    {
        if (IsFirstRadio()) {
            const std::vector<CWnd*> group = AfxRadioGroupOf(this);
            for (size_t i = 0; i < group.size(); ++i)
                if (::SendMessage(group[i]->m_hWnd, BM_GETCHECK, 0, 0) == BST_CHECKED)
                    return static_cast<int>(i);
            return 0;
        }
        return static_cast<int>(this->SendMessage(BM_GETCHECK, 0, 0));
    }
    // The bound number follows the control's state.
    void Mirror()
    {
        if (m_pInt)
            *m_pInt = State();
    }
};
