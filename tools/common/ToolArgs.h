// The command-line conventions every developer tool follows: --help (or -h) anywhere prints the usage on standard
// output and the call succeeds before anything is opened; a wrong call prints it on standard error and ends with
// exit status 2; names of options and their values are matched without regard to case.
#pragma once

#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

namespace toolargs {

inline bool AsksForHelp(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    return false;
}

// The usage text: asked for, on standard output with status 0; after a wrong call, on standard error with 2.
inline int Usage(const char* text, bool asked)
{
    std::fputs(text, asked ? stdout : stderr);
    return asked ? 0 : 2;
}

// A wrong call named, then the usage on standard error: status 2.
inline int Refuse(const char* tool, const std::string& what, const char* usage)
{
    std::fprintf(stderr, "%s: %s\n", tool, what.c_str());
    return Usage(usage, false);
}

// What a wrong call did not understand, named as the programs with a window name it.
inline std::string UnknownOption(std::string_view word)
{
    return "unbekannte Option '" + std::string(word) + "'";
}

inline std::string UnknownCommand(std::string_view word)
{
    return word.empty() ? std::string("Es fehlt der Befehl.") : "unbekannter Befehl '" + std::string(word) + "'";
}

inline std::string WrongArguments(std::string_view command)
{
    return "falsche Zahl von Argumenten für '" + std::string(command) + "'";
}

// A word of the command line meant as an option: "--name", or "-" and a letter ("-5" is a number).
inline bool LooksLikeOption(const char* word)
{
    return word[0] == '-' && (word[1] == '-' ? word[2] != 0 : std::isalpha(static_cast<unsigned char>(word[1])));
}

// The first option on the command line that is none of known (an option of withValue takes the next word as its
// value); nullptr when there is none.
inline const char* UnknownOptionIn(int argc, char** argv, std::initializer_list<std::string_view> known,
                                   std::initializer_list<std::string_view> withValue = {})
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        bool found = false;
        for (std::string_view name : known)
            found = found || name == word;
        for (std::string_view name : withValue)
            if (name == word) {
                found = true;
                ++i;
                break;
            }
        if (!found && LooksLikeOption(word.data()))
            return word.data();
    }
    return nullptr;
}

// Names of options compared as the print options and the export pages compare them: ASCII case ignored.
inline bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The exit statuses every tool's usage ends with, in the words of the programs with a window.
inline constexpr const char* kExitStatus =
    "Exit-Status: 0 erledigt, 1 ein Problem mit den Dateien oder ihrem Inhalt (auf der Standardfehlerausgabe\n"
    "genannt), 2 falscher Aufruf.\n";

} // namespace toolargs
