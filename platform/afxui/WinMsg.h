// Window messages, notification codes, styles, virtual keys and command ids of the window layer,
// with the small structures that travel in messages (MSG, NMHDR, CREATESTRUCT, SYSTEMTIME).
#pragma once

#include "afx/AfxTypes.h"
#include "win32/WinUser.h"

// Messages
inline constexpr UINT WM_NULL = 0x0000;
// Every message number down to WM_PALETTECHANGED (0x0311), and the framework-private ones at
// 0x0360 to 0x0364, lies below WM_USER (0x0400).
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
// The WM_SIZE kinds for this message are the SIZE_ values defined further down.
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETREDRAW = 0x000B;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_SETTINGCHANGE = 0x001A;
inline constexpr UINT WM_FONTCHANGE = 0x001D;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_MOUSEACTIVATE = 0x0021;
inline constexpr UINT WM_GETMINMAXINFO = 0x0024;
inline constexpr UINT WM_MEASUREITEM = 0x002C;
inline constexpr UINT WM_SETFONT = 0x0030;
inline constexpr UINT WM_GETFONT = 0x0031;
inline constexpr UINT WM_COPYDATA = 0x004A;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_HELP = 0x0053;
inline constexpr UINT WM_CONTEXTMENU = 0x007B;
inline constexpr UINT WM_SETICON = 0x0080;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_GETDLGCODE = 0x0087;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
// Mouse messages start at 0x0200. Their positions are read with GET_X_LPARAM and GET_Y_LPARAM, and
// their key states are the MK_ flags below.
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_DROPFILES = 0x0233;
inline constexpr UINT WM_MOUSELEAVE = 0x02A3;
inline constexpr UINT WM_CUT = 0x0300;
inline constexpr UINT WM_COPY = 0x0301;
inline constexpr UINT WM_PASTE = 0x0302;
inline constexpr UINT WM_CLEAR = 0x0303;
inline constexpr UINT WM_UNDO = 0x0304;
inline constexpr UINT WM_QUERYNEWPALETTE = 0x030F;
inline constexpr UINT WM_PALETTECHANGED = 0x0311;
// Framework-private messages.
inline constexpr UINT WM_QUERYAFXWNDPROC = 0x0360;
// Kept between 0x0360 and 0x0364, below WM_USER, so they can't collide with a number built from
// WM_USER or WM_APP.
inline constexpr UINT WM_SIZEPARENT = 0x0361;
inline constexpr UINT WM_IDLEUPDATECMDUI = 0x0363;
inline constexpr UINT WM_INITIALUPDATE = 0x0364;
inline constexpr UINT WM_USER = 0x0400;
// WM_USER + 1 is 0x0401 and WM_APP + 5 is 0x8005. A reflected notification is the message plus
// WM_REFLECT_BASE (0xBC00): WM_COMMAND becomes 0xBD11 and WM_NOTIFY becomes 0xBC4E. A WM_APP-based
// number must therefore stay below 0xBC00 to keep out of the reflected range.
inline constexpr UINT WM_APP = 0x8000;
// Notifications reflected back to the control that sent them (message + WM_REFLECT_BASE).
inline constexpr UINT WM_REFLECT_BASE = 0xBC00;

// WM_SIZE kinds
inline constexpr UINT SIZE_RESTORED = 0;
// SIZE_ kinds are compared for equality and are not bits: SIZE_MAXIMIZED (2) does not contain
// SIZE_MINIMIZED (1).
inline constexpr UINT SIZE_MINIMIZED = 1;
inline constexpr UINT SIZE_MAXIMIZED = 2;

// Command notification codes of the command routing
inline constexpr int CN_COMMAND = 0;
// CN_COMMAND is 0 and CN_UPDATE_COMMAND_UI is -1. Both are int, not UINT, so a comparison with the
// negative code stays signed.
inline constexpr int CN_UPDATE_COMMAND_UI = -1;

// Edit control
inline constexpr UINT EN_SETFOCUS = 0x0100;
inline constexpr UINT EN_KILLFOCUS = 0x0200;
inline constexpr UINT EN_CHANGE = 0x0300;
inline constexpr UINT EN_UPDATE = 0x0400;
inline constexpr UINT EN_MAXTEXT = 0x0501;
inline constexpr UINT EM_GETSEL = 0x00B0;
inline constexpr UINT EM_SETSEL = 0x00B1;
inline constexpr UINT EM_SCROLLCARET = 0x00B7;
inline constexpr UINT EM_GETMODIFY = 0x00B8;
inline constexpr UINT EM_SETMODIFY = 0x00B9;
inline constexpr UINT EM_GETLINECOUNT = 0x00BA;
inline constexpr UINT EM_REPLACESEL = 0x00C2;
inline constexpr UINT EM_LIMITTEXT = 0x00C5;
// Has the same number as EM_LIMITTEXT, so a switch over edit messages can list only one of the
// two; listing both is a duplicate case label.
inline constexpr UINT EM_SETLIMITTEXT = EM_LIMITTEXT;
inline constexpr UINT EM_CANUNDO = 0x00C6;
inline constexpr UINT EM_UNDO = 0x00C7;
inline constexpr UINT EM_EMPTYUNDOBUFFER = 0x00CD;
inline constexpr UINT EM_SETREADONLY = 0x00CF;
inline constexpr UINT EM_GETLIMITTEXT = 0x00D5;
inline constexpr UINT EM_POSFROMCHAR = 0x00D6;

// Combo box
inline constexpr int CB_OKAY = 0;
// These are return values, not messages. CB_ERR (-1) and CB_ERRSPACE (-2) are the only negative
// ones, so an int result below zero means one of the two failures, and CB_OKAY is 0.
inline constexpr int CB_ERR = -1;
inline constexpr int CB_ERRSPACE = -2;
// static_cast of -1 makes this the largest UINT, far from the other CBN_ codes, which run 1 to 10.
inline constexpr UINT CBN_ERRSPACE = static_cast<UINT>(-1);
inline constexpr UINT CBN_SELCHANGE = 1;
inline constexpr UINT CBN_DBLCLK = 2;
inline constexpr UINT CBN_SETFOCUS = 3;
inline constexpr UINT CBN_KILLFOCUS = 4;
inline constexpr UINT CBN_EDITCHANGE = 5;
inline constexpr UINT CBN_EDITUPDATE = 6;
inline constexpr UINT CBN_DROPDOWN = 7;
inline constexpr UINT CBN_CLOSEUP = 8;
inline constexpr UINT CBN_SELENDOK = 9;
inline constexpr UINT CBN_SELENDCANCEL = 10;
// Combo-box messages occupy 0x0140 to 0x0158, clear of the edit messages at 0x00B0 to 0x00D6 and
// the button messages at 0x00F0 to 0x00F5.
inline constexpr UINT CB_GETEDITSEL = 0x0140;
inline constexpr UINT CB_LIMITTEXT = 0x0141;
inline constexpr UINT CB_SETEDITSEL = 0x0142;
inline constexpr UINT CB_ADDSTRING = 0x0143;
inline constexpr UINT CB_DELETESTRING = 0x0144;
inline constexpr UINT CB_GETCOUNT = 0x0146;
inline constexpr UINT CB_GETCURSEL = 0x0147;
inline constexpr UINT CB_GETLBTEXT = 0x0148;
inline constexpr UINT CB_GETLBTEXTLEN = 0x0149;
inline constexpr UINT CB_INSERTSTRING = 0x014A;
inline constexpr UINT CB_RESETCONTENT = 0x014B;
inline constexpr UINT CB_FINDSTRING = 0x014C;
inline constexpr UINT CB_SELECTSTRING = 0x014D;
inline constexpr UINT CB_SETCURSEL = 0x014E;
inline constexpr UINT CB_SHOWDROPDOWN = 0x014F;
inline constexpr UINT CB_GETITEMDATA = 0x0150;
inline constexpr UINT CB_SETITEMDATA = 0x0151;
inline constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
inline constexpr UINT CB_FINDSTRINGEXACT = 0x0158;

// Buttons
inline constexpr UINT BN_CLICKED = 0;
// BN_CLICKED is 0, the same value as CN_COMMAND and BST_UNCHECKED, so the constant to compare with
// depends on which field is being read.
inline constexpr UINT BN_DOUBLECLICKED = 5;
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr UINT BM_CLICK = 0x00F5;
// Check states are the values 0 to 2, not bits: BST_INDETERMINATE (2) does not include BST_CHECKED
// (1).
inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;
inline constexpr int BST_INDETERMINATE = 2;

// Common-control notifications (WM_NOTIFY)
inline constexpr UINT NM_FIRST = 0;
// NM_FIRST is an unsigned 0, so NM_FIRST - 2 wraps around: NM_CLICK is the largest UINT minus 1.
// Read as a signed int of the same width, these codes are -2, -3, -4, -5, -7, -8 and -12.
inline constexpr UINT NM_CLICK = static_cast<UINT>(NM_FIRST - 2);
inline constexpr UINT NM_DBLCLK = static_cast<UINT>(NM_FIRST - 3);
inline constexpr UINT NM_RETURN = static_cast<UINT>(NM_FIRST - 4);
inline constexpr UINT NM_RCLICK = static_cast<UINT>(NM_FIRST - 5);
inline constexpr UINT NM_SETFOCUS = static_cast<UINT>(NM_FIRST - 7);
inline constexpr UINT NM_KILLFOCUS = static_cast<UINT>(NM_FIRST - 8);
inline constexpr UINT NM_CUSTOMDRAW = static_cast<UINT>(NM_FIRST - 12);

// Date-time picker
inline constexpr UINT DTN_FIRST = static_cast<UINT>(0U - 740U);
inline constexpr UINT DTN_DATETIMECHANGE = static_cast<UINT>(DTN_FIRST - 6);
// DTM_ messages are offsets from 0x1000: DTM_GETSYSTEMTIME is 0x1001, DTM_SETSYSTEMTIME is 0x1002
// and DTM_SETFORMAT is 0x1032.
inline constexpr UINT DTM_FIRST = 0x1000;
inline constexpr UINT DTM_GETSYSTEMTIME = DTM_FIRST + 1;
inline constexpr UINT DTM_SETSYSTEMTIME = DTM_FIRST + 2;
inline constexpr UINT DTM_SETFORMAT = DTM_FIRST + 50;
// These are int results -1, 0 and 1, so only GDT_ERROR is negative; GDT_NONE is a value of its
// own, not a failure flag.
inline constexpr int GDT_ERROR = -1;
inline constexpr int GDT_VALID = 0;
inline constexpr int GDT_NONE = 1;

// Window styles
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
// WS_POPUP is the top bit of the DWORD. WS_OVERLAPPED is 0, so (style & WS_OVERLAPPED) is always 0
// and can't show that the style is present.
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
// WS_CAPTION is WS_BORDER | WS_DLGFRAME (0x00800000 | 0x00400000). (style & WS_CAPTION) != 0 is
// true for either bit alone, so test (style & WS_CAPTION) == WS_CAPTION for both.
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
// WS_GROUP and WS_TABSTOP share their bits with WS_MINIMIZEBOX and WS_MAXIMIZEBOX below, so the
// same style value reads as either pair.
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
// Adds up to 0x00CF0000: caption 0x00C00000, system menu 0x00080000, thick frame 0x00040000 and
// the two box bits 0x00030000.
inline constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
// The FWS_ bits sit in the low word, like the ES_, CBS_ and BS_ bits, clear of every WS_ bit
// above, which all lie in the high word.
inline constexpr DWORD FWS_ADDTOTITLE = 0x00008000;
inline constexpr DWORD FWS_PREFIXTITLE = 0x00004000;

// Edit styles
inline constexpr DWORD ES_LEFT = 0x0000;
// ES_LEFT is 0, so left alignment shows only as the absence of ES_CENTER and ES_RIGHT, which are
// the low two bits.
inline constexpr DWORD ES_CENTER = 0x0001;
inline constexpr DWORD ES_RIGHT = 0x0002;
inline constexpr DWORD ES_MULTILINE = 0x0004;
inline constexpr DWORD ES_UPPERCASE = 0x0008;
inline constexpr DWORD ES_LOWERCASE = 0x0010;
inline constexpr DWORD ES_PASSWORD = 0x0020;
inline constexpr DWORD ES_AUTOVSCROLL = 0x0040;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_NOHIDESEL = 0x0100;
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD ES_WANTRETURN = 0x1000;
inline constexpr DWORD ES_NUMBER = 0x2000;

// Combo box styles
inline constexpr DWORD CBS_SIMPLE = 0x0001;
inline constexpr DWORD CBS_DROPDOWN = 0x0002;
// 0x0003 is CBS_SIMPLE | CBS_DROPDOWN, so the kind is compared as (style & 0x0003) ==
// CBS_DROPDOWNLIST; a bit test for CBS_DROPDOWN is also true for a drop-down list.
inline constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
inline constexpr DWORD CBS_AUTOHSCROLL = 0x0040;
inline constexpr DWORD CBS_SORT = 0x0100;

// Button styles
inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD BS_CHECKBOX = 0x0002;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
inline constexpr DWORD BS_RADIOBUTTON = 0x0004;
inline constexpr DWORD BS_3STATE = 0x0005;
inline constexpr DWORD BS_AUTO3STATE = 0x0006;
inline constexpr DWORD BS_GROUPBOX = 0x0007;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
// The button kind is the low four bits taken as one value, compared as (style & BS_TYPEMASK) ==
// BS_AUTOCHECKBOX. A bit test fails, because BS_AUTOCHECKBOX (3) contains the bits of
// BS_DEFPUSHBUTTON (1) and BS_CHECKBOX (2).
inline constexpr DWORD BS_TYPEMASK = 0x000F;

// Static styles
inline constexpr DWORD SS_LEFT = 0x0000;
inline constexpr DWORD SS_CENTER = 0x0001;
inline constexpr DWORD SS_RIGHT = 0x0002;

// Date-time picker styles
inline constexpr DWORD DTS_SHORTDATEFORMAT = 0x0000;
inline constexpr DWORD DTS_UPDOWN = 0x0001;
inline constexpr DWORD DTS_SHOWNONE = 0x0002;
inline constexpr DWORD DTS_LONGDATEFORMAT = 0x0004;
// 0x0009 includes the DTS_UPDOWN bit 0x0001, so a time-format style also tests true for
// DTS_UPDOWN. DTS_SHORTDATEFORMAT is 0 and shows only as the absence of the other format bits.
inline constexpr DWORD DTS_TIMEFORMAT = 0x0009;

// ShowWindow
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
// SW_NORMAL equals SW_SHOWNORMAL, and SW_MAXIMIZE equals SW_SHOWMAXIMIZED, so a switch on the show
// command can list only one of each pair.
inline constexpr int SW_NORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
// Show commands are plain values, not bits: SW_SHOW (5) is not SW_SHOWNOACTIVATE | SW_SHOWNORMAL,
// although 4 | 1 is also 5.
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;

// SetWindowPos
inline constexpr UINT SWP_NOSIZE = 0x0001;
// SWP_ values are bits that combine: SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER is 0x0007.
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;

// Virtual keys
inline constexpr UINT VK_BACK = 0x08;
inline constexpr UINT VK_TAB = 0x09;
inline constexpr UINT VK_RETURN = 0x0D;
inline constexpr UINT VK_SHIFT = 0x10;
inline constexpr UINT VK_CONTROL = 0x11;
inline constexpr UINT VK_MENU = 0x12;
inline constexpr UINT VK_ESCAPE = 0x1B;
inline constexpr UINT VK_SPACE = 0x20;
inline constexpr UINT VK_PRIOR = 0x21;
inline constexpr UINT VK_NEXT = 0x22;
inline constexpr UINT VK_END = 0x23;
inline constexpr UINT VK_HOME = 0x24;
// The arrow keys run from 0x25 to 0x28 in the order left, up, right, down.
inline constexpr UINT VK_LEFT = 0x25;
inline constexpr UINT VK_UP = 0x26;
inline constexpr UINT VK_RIGHT = 0x27;
inline constexpr UINT VK_DOWN = 0x28;
inline constexpr UINT VK_INSERT = 0x2D;
inline constexpr UINT VK_DELETE = 0x2E;
// The function keys are consecutive, so VK_F1 + n - 1 is the code of Fn for n from 1 to 12; for
// example, F12 is 0x7B.
inline constexpr UINT VK_F1 = 0x70;
inline constexpr UINT VK_F2 = 0x71;
inline constexpr UINT VK_F3 = 0x72;
inline constexpr UINT VK_F4 = 0x73;
inline constexpr UINT VK_F5 = 0x74;
inline constexpr UINT VK_F6 = 0x75;
inline constexpr UINT VK_F7 = 0x76;
inline constexpr UINT VK_F8 = 0x77;
inline constexpr UINT VK_F9 = 0x78;
inline constexpr UINT VK_F10 = 0x79;
inline constexpr UINT VK_F11 = 0x7A;
inline constexpr UINT VK_F12 = 0x7B;
// Keys of punctuation (their codes depend on the keyboard layout; VK_OEM_8 stands for any other one).
inline constexpr UINT VK_OEM_PLUS = 0xBB;
inline constexpr UINT VK_OEM_COMMA = 0xBC;
inline constexpr UINT VK_OEM_MINUS = 0xBD;
inline constexpr UINT VK_OEM_PERIOD = 0xBE;
inline constexpr UINT VK_OEM_8 = 0xDF;

// Mouse-message key flags
inline constexpr UINT MK_LBUTTON = 0x0001;
// MK_ flags combine: the left button held with Ctrl gives 0x0009.
inline constexpr UINT MK_RBUTTON = 0x0002;
inline constexpr UINT MK_SHIFT = 0x0004;
inline constexpr UINT MK_CONTROL = 0x0008;
inline constexpr UINT MK_MBUTTON = 0x0010;

// Command ids of the framework
inline constexpr UINT ID_SEPARATOR = 0;
// The file commands are consecutive from 0xE100 to 0xE109.
inline constexpr UINT ID_FILE_NEW = 0xE100;
inline constexpr UINT ID_FILE_OPEN = 0xE101;
inline constexpr UINT ID_FILE_CLOSE = 0xE102;
inline constexpr UINT ID_FILE_SAVE = 0xE103;
inline constexpr UINT ID_FILE_SAVE_AS = 0xE104;
inline constexpr UINT ID_FILE_PAGE_SETUP = 0xE105;
inline constexpr UINT ID_FILE_PRINT_SETUP = 0xE106;
inline constexpr UINT ID_FILE_PRINT = 0xE107;
inline constexpr UINT ID_FILE_PRINT_DIRECT = 0xE108;
inline constexpr UINT ID_FILE_PRINT_PREVIEW = 0xE109;
// The standard preview bar and the message of a command that failed.
inline constexpr UINT AFX_IDR_PREVIEW_TOOLBAR = 0xF000 + 0x30;
// 0xF011, and AFX_IDR_PREVIEW_TOOLBAR above is 0xF030; both lie above every 0xE1xx to 0xEAxx
// command and window id in this file.
inline constexpr UINT AFX_IDP_COMMAND_FAILURE = 0xF000 + 0x11;
inline constexpr UINT ID_FILE_MRU_FILE1 = 0xE110;
inline constexpr UINT ID_EDIT_CLEAR = 0xE120;
inline constexpr UINT ID_EDIT_COPY = 0xE122;
inline constexpr UINT ID_EDIT_CUT = 0xE123;
inline constexpr UINT ID_EDIT_PASTE = 0xE125;
inline constexpr UINT ID_EDIT_SELECT_ALL = 0xE12A;
inline constexpr UINT ID_EDIT_UNDO = 0xE12B;
inline constexpr UINT ID_APP_ABOUT = 0xE140;
inline constexpr UINT ID_APP_EXIT = 0xE141;
inline constexpr UINT ID_HELP_INDEX = 0xE142;
inline constexpr UINT ID_HELP_FINDER = 0xE143;
inline constexpr UINT ID_HELP = 0xE146;
inline constexpr UINT ID_DEFAULT_HELP = 0xE147;
// These share their numbers with AFX_IDW_TOOLBAR and AFX_IDW_STATUS_BAR below, so the command id
// and the child-window id of each bar coincide.
inline constexpr UINT ID_VIEW_TOOLBAR = 0xE800;
inline constexpr UINT ID_VIEW_STATUS_BAR = 0xE801;
inline constexpr UINT ID_NEXT_PANE = 0xE150;
inline constexpr UINT ID_PREV_PANE = 0xE151;

// Child window ids of frames and splitters
inline constexpr UINT AFX_IDW_TOOLBAR = 0xE800;
inline constexpr UINT AFX_IDW_STATUS_BAR = 0xE801;
// Pane ids span 0xE900 to 0xE9FF, which is 256 ids in all.
inline constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;
inline constexpr UINT AFX_IDW_PANE_LAST = 0xE9FF;
// Leaves 16 ids, 0xEA00 to 0xEA0F, before AFX_IDW_VSCROLL_FIRST, which in turn has 16 before
// AFX_IDW_SIZE_BOX at 0xEA20.
inline constexpr UINT AFX_IDW_HSCROLL_FIRST = 0xEA00;
inline constexpr UINT AFX_IDW_VSCROLL_FIRST = 0xEA10;
inline constexpr UINT AFX_IDW_SIZE_BOX = 0xEA20;
inline constexpr UINT AFX_IDW_PANE_SAVE = 0xEA21;
// Works out to 0x40000000 | 0x10000000 | 0x00800000 = 0x50800000.
inline constexpr UINT AFX_WS_DEFAULT_VIEW = WS_CHILD | WS_VISIBLE | WS_BORDER;

// Dialog ids
inline constexpr int IDC_STATIC = -1;
inline constexpr int IDCLOSE = 8;
inline constexpr int IDHELP = 9;

#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
// The value passes through DWORD before widening, so where DWORD is an unsigned 32-bit type, a
// wider LPARAM or WPARAM gets zeros, not sign copies, above bit 31.
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKELRESULT(l, h) ((LRESULT)(DWORD)MAKELONG(l, h))
// The word is narrowed to short before it becomes int, so 0xFFFF comes out as -1, not 65535.
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))

struct POINT_MSG
{
    LONG x;
    LONG y;
};

// A message as the message loop sees it before it is dispatched.
struct MSG
{
    // Every field starts at zero or null, so a default MSG names no window and carries WM_NULL
    // (0).
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    POINT_MSG pt{0, 0};
};
using LPMSG = MSG*;

// Header of every WM_NOTIFY message.
struct NMHDR
{
    HWND hwndFrom = nullptr;
    UINT_PTR idFrom = 0;
    // One of the notification codes above, such as NM_CLICK or DTN_DATETIMECHANGE; all of them are
    // UINT here, even where they read as negative.
    UINT code = 0;
};
using LPNMHDR = NMHDR*;

struct SYSTEMTIME
{
    WORD wYear = 0;
    WORD wMonth = 0;
    WORD wDayOfWeek = 0;
    WORD wDay = 0;
    WORD wHour = 0;
    WORD wMinute = 0;
    WORD wSecond = 0;
    WORD wMilliseconds = 0;
};
using LPSYSTEMTIME = SYSTEMTIME*;

struct NMDATETIMECHANGE
{
    // The header comes first, so the struct begins with the same fields as the NMHDR of any
    // WM_NOTIFY.
    NMHDR nmhdr;
    DWORD dwFlags = 0;
    SYSTEMTIME st;
};

class CWnd;

// What a window is created from; PreCreateWindow may change it.
struct CREATESTRUCT
{
    LPVOID lpCreateParams = nullptr;
    HINSTANCE hInstance = nullptr;
    void* hMenu = nullptr;
    HWND hwndParent = nullptr;
    // Size comes before position, and height before width (cy, cx, y, x), so a brace initialiser
    // must follow this order rather than x, y, cx, cy.
    int cy = 0;
    int cx = 0;
    int y = 0;
    int x = 0;
    // Holds the WS_ and control style bits; the DWORD constants above are converted to LONG when
    // stored here.
    LONG style = 0;
    LPCTSTR lpszName = nullptr;
    LPCTSTR lpszClass = nullptr;
    // Extended styles such as WS_EX_CLIENTEDGE go here, kept apart from style.
    DWORD dwExStyle = 0;
};
using LPCREATESTRUCT = CREATESTRUCT*;

using TIMERPROC = void (*)(HWND hwnd, UINT message, UINT_PTR idEvent, DWORD time);
