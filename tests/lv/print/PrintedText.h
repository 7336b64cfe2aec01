// Reading back what a print or lvtool wrote: its lines, the words of a line, a German amount.
#pragma once

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "afx/AfxGermanNumber.h"

namespace printedtext {

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

inline std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// "1.234,56" as a number; NAN for anything else.
inline double German(const std::string& text)
{
    double v = NAN;
    return AfxParseGermanNumber(CString::FromUtf8(text), v) ? v : NAN;
}

} // namespace printedtext
