// Reading a help file in a child process: the answer comes through a pipe, how the child ended through waitpid.
#include "hollix/HelpChild.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

// An answer is a flag byte and the text; a text longer than this is cut (a page's path or a sentence is far less).
constexpr size_t kHelpChildMaxAnswer = 64 * 1024;

void WriteAllToParent(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

CString SignalCause(int sig)
{
    switch (sig) {
    case SIGFPE: return u"das Lesen brach ab (Division durch null oder Rechenfehler)";
    case SIGSEGV:
    case SIGBUS: return u"das Lesen brach ab (Zugriff auf ungültigen Speicher)";
    case SIGABRT: return u"das Lesen brach ab (vom Lesen selbst abgebrochen)";
    case SIGKILL: return u"das Lesen wurde beendet (zu lange oder zu viel Speicher)";
    default: return CString::Formatted(u"das Lesen brach ab (Signal %d)", sig);
    }
}

long long HelpChildNowMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

HelpChildAnswer RunHelpChild(const std::function<bool(CString& text)>& work, int timeoutSeconds)
{
    HelpChildAnswer answer;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        answer.text = u"das Lesen kann nicht gestartet werden (keine Pipe)";
        return answer;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        answer.text = u"das Lesen kann nicht gestartet werden (kein neuer Prozess)";
        return answer;
    }
    if (pid == 0) {
        ::close(fds[0]);
        // A crash here is the parent's to tell: the signal ends the child as it stands (no handler this process
        // installed, a crash reporter's or a checker's, runs in it and reports the crash as its own), and it leaves
        // no core file or report of the system's crash handler.
        for (const int sig : {SIGPIPE, SIGFPE, SIGSEGV, SIGBUS, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
            ::signal(sig, SIG_DFL);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::prctl(PR_SET_DUMPABLE, 0);
        CString text;
        bool ok = false;
        try {
            ok = work(text);
        } catch (...) {
            ok = false;
            text = u"das Lesen brach mit einem unerwarteten Fehler ab";
        }
        std::string bytes(1, ok ? '1' : '0');
        bytes += text.ToUtf8();
        if (bytes.size() > kHelpChildMaxAnswer)
            bytes.resize(kHelpChildMaxAnswer);
        WriteAllToParent(fds[1], bytes.data(), bytes.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string got;
    const long long deadline = HelpChildNowMs() + static_cast<long long>(timeoutSeconds) * 1000;
    bool timedOut = false;
    for (;;) {
        const long long left = deadline - HelpChildNowMs();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left > 1000 ? 1000 : left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            break;
        if (ready == 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (got.size() < kHelpChildMaxAnswer)
            got.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    if (timedOut)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0 && !got.empty()) {
        answer.answered = true;
        answer.ok = got[0] == '1';
        answer.text = CString::FromUtf8(got.substr(1));
        return answer;
    }
    if (timedOut)
        answer.text = u"das Lesen dauerte zu lange und wurde beendet";
    else if (WIFSIGNALED(status))
        answer.text = SignalCause(WTERMSIG(status));
    else
        answer.text = u"das Lesen endete ohne Ergebnis";
    return answer;
}
