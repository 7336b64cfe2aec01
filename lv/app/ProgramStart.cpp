// Starting a program of its own, as the online update and the project administration are started.
#include "lv/app/ProgramStart.h"

#include <unistd.h>

#include <filesystem>

#include <QProcess>
#include <QStringList>

#include "win32/QtString.h"

namespace {

// Holds the starter given to SetProgramStarter in a function-local static, so it exists from the
// first call on and stays empty until a starter is set.
ProgramStarter& StarterSlot()
{
    static ProgramStarter starter;
    return starter;
}

} // namespace

bool StartProgram(const CString& program, const std::vector<CString>& args, CString& why)
{
    why.Empty();
    // With a starter in place, that starter alone decides the result: no file checks are made and
    // no process is started.
    if (StarterSlot()) {
        if (!StarterSlot()(program, args))
            why = CString::Formatted(u"Das Programm %s kann nicht gestartet werden.", program);
        return why.IsEmpty();
    }
    std::error_code ec;
    // The error_code overload makes a failing query count as "not a file" instead of throwing.
    if (!std::filesystem::is_regular_file(program.ToUtf8(), ec)) {
        why = CString::Formatted(u"Die Datei %s ist nicht vorhanden.", program);
        return false;
    }
    if (::access(program.ToUtf8().c_str(), X_OK) != 0) {
        why = CString::Formatted(u"Die Datei %s darf nicht ausgeführt werden.", program);
        return false;
    }
    QProcess process;
    process.setProgram(ToQString(program));
    QStringList list;
    for (const CString& a : args)
        list << ToQString(a);
    process.setArguments(list);
    // A detached start returns at once, and the started program keeps running after this QProcess
    // object goes out of scope.
    if (!process.startDetached()) {
        why = CString::Formatted(u"%s: %s", program, FromQString(process.errorString()));
        return false;
    }
    return true;
}

void SetProgramStarter(ProgramStarter starter)
{
    StarterSlot() = std::move(starter);
}
