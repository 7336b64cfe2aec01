// The user's runtime folder named to Qt while a program makes its application object.
//
// Qt's start looks for a file in the user's runtime folder (XDG_RUNTIME_DIR). Where the session names none, as
// after "su -", Qt makes "runtime-USER" in the temporary folder for that look and says so on standard error. Held
// while the application object is made, this names the user's own runtime folder where the system keeps one
// (/run/user/UID, his alone), else an empty private folder nobody else sees (removed again at once, kept open by
// the hold); afterwards the environment is as it was:
//
//   auto runtime = std::make_unique<CRuntimeFolderHold>();
//   QApplication app(argc, argv);
//   runtime.reset();
//
// A runtime folder the session names is left as it is.
#pragma once

class CRuntimeFolderHold
{
public:
    CRuntimeFolderHold();
    ~CRuntimeFolderHold();
    CRuntimeFolderHold(const CRuntimeFolderHold&) = delete;
    CRuntimeFolderHold& operator=(const CRuntimeFolderHold&) = delete;

private:
    int m_folder = -1; // the private folder, removed, held open
    bool m_named = false;
};
