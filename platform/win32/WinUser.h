// Message-box styles and the answers of message boxes and dialogs, shared by the prompt service and the windows.
#pragma once

// Buttons (low four bits of a message-box style).
inline constexpr unsigned int MB_OK = 0x00000000u;
inline constexpr unsigned int MB_OKCANCEL = 0x00000001u;
inline constexpr unsigned int MB_ABORTRETRYIGNORE = 0x00000002u;
inline constexpr unsigned int MB_YESNOCANCEL = 0x00000003u;
inline constexpr unsigned int MB_YESNO = 0x00000004u;
inline constexpr unsigned int MB_RETRYCANCEL = 0x00000005u;
inline constexpr unsigned int MB_TYPEMASK = 0x0000000Fu;

// Icons.
inline constexpr unsigned int MB_ICONHAND = 0x00000010u;
inline constexpr unsigned int MB_ICONSTOP = MB_ICONHAND;
inline constexpr unsigned int MB_ICONERROR = MB_ICONHAND;
inline constexpr unsigned int MB_ICONQUESTION = 0x00000020u;
inline constexpr unsigned int MB_ICONEXCLAMATION = 0x00000030u;
inline constexpr unsigned int MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr unsigned int MB_ICONASTERISK = 0x00000040u;
inline constexpr unsigned int MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr unsigned int MB_ICONMASK = 0x000000F0u;

// Default button.
inline constexpr unsigned int MB_DEFBUTTON1 = 0x00000000u;
inline constexpr unsigned int MB_DEFBUTTON2 = 0x00000100u;
inline constexpr unsigned int MB_DEFBUTTON3 = 0x00000200u;
inline constexpr unsigned int MB_DEFMASK = 0x00000F00u;

// Modality and placement (kept for the callers; a window layer may ignore them).
inline constexpr unsigned int MB_APPLMODAL = 0x00000000u;
inline constexpr unsigned int MB_SYSTEMMODAL = 0x00001000u;
inline constexpr unsigned int MB_TASKMODAL = 0x00002000u;
inline constexpr unsigned int MB_MODEMASK = 0x00003000u;
inline constexpr unsigned int MB_HELP = 0x00004000u;
inline constexpr unsigned int MB_SETFOREGROUND = 0x00010000u;
inline constexpr unsigned int MB_TOPMOST = 0x00040000u;

// Answers of message boxes and dialogs.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
