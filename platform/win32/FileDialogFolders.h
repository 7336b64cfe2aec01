// Where the file and folder dialogs start: in the folder last used for the kind of file, else in the user's
// documents folder, never in a folder of the program's own machinery. The prompt service applies it to every file
// and folder dialog; the folders are kept per kind in the user's settings (section "Dateidialoge").
#pragma once

#include "afx/CString.h"

struct CPromptRequest;
struct CPromptAnswer;

// The kind of file a dialog is for: the name the caller gives (CPromptRequest::strId), else the extensions of the
// filter's patterns in lower case without "*." ("*.*" left out), sorted and joined with ";" ("d83", "001;dn4"),
// else the default extension, else the proposed name's; a folder dialog without a name is of the kind "Ordner: "
// and its title. Empty when nothing tells.
CString FileDialogKind(const CPromptRequest& request);
// An extension as a kind: ".D83", "d83" and "*.d83" give "d83".
CString FileDialogKindOfExtension(const CString& ext);

// The folder last used for the kind while it exists and is no folder of the program's own; empty otherwise.
CString LastFileDialogFolder(const CString& kind);
// Where a dialog for the kind starts when the caller names no folder: the folder last used for it, else the
// user's documents folder (made when missing). With a trailing "/".
CString FileDialogFolder(const CString& kind);
// Keeps the folder as the one last used for the kind (a relative folder or one of the program's own is not kept).
void RememberFileDialogFolder(const CString& kind, const CString& folder);

// Sets the start of a file or folder dialog: the folder the caller names (in strInitialDir or as the folder of an
// absolute strFileName, which then keeps only the name), or its nearest existing parent, when that is no folder of
// the program's own (an existing file the caller proposes is shown where it lies); else FileDialogFolder of its
// kind. Other requests are left alone.
void PrepareFileDialogStart(CPromptRequest& request);
// After the user chose: the chosen file's folder (or the chosen folder) becomes the last one used for the kind.
void RememberFileDialogAnswer(const CPromptRequest& request, const CPromptAnswer& answer);
