// Fixtures of the tender-text tests.
#include "TextTestSupport.h"

#include <fstream>
#include <iterator>

#include "dao/CDaoDatabase.h"

namespace texttest {

// Each column text is pasted into CREATE TABLE as given and joined with ", ", and each row value
// into its own INSERT, so every value must already be an SQL literal with its quotes. For example,
// {"EP INTEGER", "KurzText TEXT(80)"} gives "CREATE TABLE [t] (EP INTEGER, KurzText TEXT(80))".
std::string MakeDatabase(const std::string& folder, const std::string& file, const std::string& table,
                         const std::vector<std::string>& columns, const std::vector<std::vector<std::string>>& rows)
{
    const std::string path = folder + "/" + file;
    CDaoDatabase db;
    db.Create(CString::FromUtf8(path));
    std::string create = "CREATE TABLE [" + table + "] (";
    for (size_t i = 0; i < columns.size(); ++i)
        create += (i ? ", " : "") + columns[i];
    db.Execute(CString::FromUtf8(create + ")"));
    for (const auto& row : rows) {
        std::string insert = "INSERT INTO [" + table + "] VALUES (";
        for (size_t i = 0; i < row.size(); ++i)
            insert += (i ? ", " : "") + row[i];
        db.Execute(CString::FromUtf8(insert + ")"));
    }
    db.Close();
    return path;
}

std::string WriteText(const std::string& folder, const std::string& file, const std::string& bytes)
{
    const std::string path = folder + "/" + file;
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before its path is returned; binary mode keeps CR LF bytes unchanged.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep the first argument from being parsed as a function declaration; a
    // file that cannot be opened yields an empty string.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string WriteUtf16Lines(const std::string& folder, const std::string& file, const std::vector<CString>& lines)
{
    std::string bytes;
    for (const CString& line : lines) {
        // Every line gets CR LF, the last one too, and no byte-order mark is written.
        const CString l = line + u"\r\n";
        for (int i = 0; i < l.GetLength(); ++i) {
            // Each 16-bit unit is stored low byte first, so u"A" becomes the bytes 0x41 0x00.
            bytes.push_back(static_cast<char>(l[i] & 0xFF));
            bytes.push_back(static_cast<char>(l[i] >> 8));
        }
    }
    return WriteText(folder, file, bytes);
}

CString StLbLine(const char* number, const char* unit, const char16_t* text, const char* reference)
{
    CString line(u"   ");
    line += CString(number);
    // The fields sit at fixed columns: the number starts after three blanks and is padded to 14,
    // so "12" gives "   12" plus nine blanks and the unit starts at column 14. A number longer
    // than 11 characters gets no padding and pushes the unit right.
    while (line.GetLength() < 14)
        line += u' ';
    line += CString(unit);
    while (line.GetLength() < 18)
        line += u' ';
    line += CString(text);
    // The reference is padded out to column 75 only when it is given; with the default "" the line
    // ends right after the text.
    if (*reference) {
        while (line.GetLength() < 75)
            line += u' ';
        line += CString(reference);
    }
    return line;
}

} // namespace texttest
