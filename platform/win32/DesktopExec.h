// The program of a desktop entry's "Exec" line, written and read as the desktop-entry format escapes it: the
// program's path is one quoted argument, whose '"', '`', '$' and '\' take a backslash; the value as a whole is a
// string, whose backslashes are doubled again (a backslash in the path is four in the file); '%' is "%%".
#pragma once

#include <string>
#include <vector>

// The program's path as the first, quoted argument of an "Exec" value.
inline std::string DesktopExecProgram(const std::string& path)
{
    std::string out = "\"";
    for (char c : path) {
        switch (c) {
        case '"':
        case '`':
        case '$': out += "\\\\"; out += c; break;
        case '\\': out += "\\\\\\\\"; break;
        case '%': out += "%%"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

// The path of the program an "Exec" value (the text after "Exec=") starts with, and in rest what follows its
// argument as it stands in the file; "" when the value starts with no quoted argument.
inline std::string DesktopExecProgramOf(const std::string& value, std::string* rest = nullptr)
{
    // The string's escapes first, each character with where it ends in the value; then the quoting.
    std::string text;
    std::vector<std::size_t> endOf;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c != '\\' || i + 1 == value.size()) {
            text += c;
        } else if (const char e = value[i + 1]; e == 's' || e == 'n' || e == 't' || e == 'r' || e == '\\') {
            text += e == 's' ? ' ' : e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : '\\';
            ++i;
        } else {
            text += c; // no escape of a string: the backslash stands for itself
        }
        endOf.push_back(i + 1);
    }
    if (text.empty() || text[0] != '"')
        return std::string();
    std::string path;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '"') {
            if (rest)
                *rest = value.substr(endOf[i]);
            return path;
        }
        if (i + 1 < text.size() && (text[i] == '\\' || (text[i] == '%' && text[i + 1] == '%')))
            ++i; // an escaped character, or "%%"
        path += text[i];
    }
    return std::string();
}
