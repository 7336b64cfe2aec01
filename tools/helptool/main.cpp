// helptool: the program's help pages made from the Markdown sources of data/help, per edition, and the alias file
// of a help folder checked against them (docs/help-files.md).
//
//   helptool pages SOURCE OUT EDITION VERSION TITLE
//       SOURCE/pages.txt names the pages in the order of the navigation (one Markdown file a line); each becomes
//       OUT/<name>.html, with SOURCE/style.css beside them. In the sources "{{Programm}}" is the edition's title,
//       "{{Edition}}" its name; lines between "<!-- nur: NAME... -->" (or "<!-- nicht: NAME... -->") and
//       "<!-- ende -->" are kept only for (or only without) the editions and versions named; a heading that ends
//       in "{#id}" gets that id. A link to a page or a part of a page that does not exist fails the run.
//   helptool alias SOURCE.ali OUT.ali PAGES
//       copies the alias file after checking that each topic it names is a page (and part) in the folder PAGES.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <md4c-html.h>

#include "afx/AfxFileSafe.h"
#include "tools/common/ToolArgs.h"

namespace fs = std::filesystem;

namespace {

bool ReadText(const fs::path& path, std::string& text)
{
    return AfxReadRegularFile(path.string(), text, size_t(16) << 20) == 0;
}

// A source that must be there, read or named with the cause.
bool ReadSource(const fs::path& path, std::string& text)
{
    const int err = AfxReadRegularFile(path.string(), text, size_t(16) << 20);
    if (err != 0)
        std::cerr << "helptool: " << path.string() << ": " << AfxFileErrorText(err, AfxFileAccess::Read).ToUtf8()
                  << "\n";
    return err == 0;
}

bool WriteText(const fs::path& path, const std::string& text)
{
    const int err = AfxReplaceFile(path.string(), text);
    if (err != 0)
        std::cerr << "helptool: " << path.string() << ": " << AfxFileErrorText(err).ToUtf8() << "\n";
    return err == 0;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string Trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return std::string();
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string EscapeHtml(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

// The edition's part of a source: conditions applied, placeholders filled. false (with the line) when the
// conditions do not pair.
bool Prepare(const std::string& source, const std::string& name, const std::string& edition,
             const std::string& version, const std::string& title, std::string& out)
{
    static const std::regex condition(R"(^\s*<!--\s*(nur|nicht):\s*([^>]*?)\s*-->\s*$)");
    static const std::regex end(R"(^\s*<!--\s*ende\s*-->\s*$)");
    std::vector<bool> keep{true};
    int number = 0;
    out.clear();
    for (const std::string& line : Lines(source)) {
        ++number;
        std::smatch m;
        if (std::regex_match(line, m, condition)) {
            std::istringstream names(m[2].str());
            std::string one;
            bool named = false;
            while (names >> one)
                named = named || one == edition || one == version;
            keep.push_back(keep.back() && (m[1].str() == "nur" ? named : !named));
            continue;
        }
        if (std::regex_match(line, end)) {
            if (keep.size() == 1) {
                std::cerr << "helptool: " << name << ":" << number << ": \"ende\" ohne eine Bedingung davor.\n";
                return false;
            }
            keep.pop_back();
            continue;
        }
        if (keep.back())
            out += ReplaceAll(ReplaceAll(line, "{{Programm}}", title), "{{Edition}}", edition) + "\n";
    }
    if (keep.size() != 1) {
        std::cerr << "helptool: " << name << ": Eine Bedingung wird nicht mit \"ende\" beendet.\n";
        return false;
    }
    return true;
}

void CollectHtml(const MD_CHAR* text, MD_SIZE size, void* userdata)
{
    static_cast<std::string*>(userdata)->append(text, size);
}

struct Page
{
    std::string name; // "drucken.html"
    std::string title;
    std::string body;
    std::set<std::string> ids;
};

bool MakePage(const fs::path& source, const std::string& markdown, Page& page)
{
    std::string html;
    if (md_html(markdown.data(), static_cast<MD_SIZE>(markdown.size()), &CollectHtml, &html, MD_DIALECT_GITHUB | MD_FLAG_NOHTML,
                MD_HTML_FLAG_SKIP_UTF8_BOM) != 0) {
        std::cerr << "helptool: " << source.string() << ": Der Text kann nicht in HTML umgesetzt werden.\n";
        return false;
    }
    // "<h2>Text {#id}</h2>" gets its id.
    static const std::regex heading(R"(<h([1-6])>(.*?)\s*\{#([A-Za-z0-9_-]+)\}</h\1>)");
    std::string withIds;
    auto from = html.cbegin();
    for (std::sregex_iterator it(html.begin(), html.end(), heading), endIt; it != endIt; ++it) {
        const std::smatch& m = *it;
        withIds.append(from, m[0].first);
        withIds += "<h" + m[1].str() + " id=\"" + m[3].str() + "\">" + m[2].str() + "</h" + m[1].str() + ">";
        page.ids.insert(m[3].str());
        from = m[0].second;
    }
    withIds.append(from, html.cend());
    page.body = withIds;
    static const std::regex first(R"(<h1[^>]*>(.*?)</h1>)");
    std::smatch m;
    if (!std::regex_search(page.body, m, first)) {
        std::cerr << "helptool: " << source.string() << ": Die Seite hat keine Überschrift \"# ...\".\n";
        return false;
    }
    page.title = std::regex_replace(m[1].str(), std::regex("<[^>]*>"), "");
    return true;
}

// Links of a page to pages and parts of pages of the help: each must exist.
bool CheckLinks(const Page& page, const std::map<std::string, const Page*>& pages)
{
    static const std::regex link(R"(href="([^"]*)\")");
    bool ok = true;
    for (std::sregex_iterator it(page.body.begin(), page.body.end(), link), endIt; it != endIt; ++it) {
        const std::string target = (*it)[1].str();
        if (target.find(':') != std::string::npos)
            continue; // an address outside the help
        const size_t hash = target.find('#');
        const std::string file = hash == std::string::npos ? target : target.substr(0, hash);
        const std::string part = hash == std::string::npos ? std::string() : target.substr(hash + 1);
        const Page* to = file.empty() ? &page : nullptr;
        if (!file.empty()) {
            const auto found = pages.find(file);
            to = found == pages.end() ? nullptr : found->second;
        }
        if (to == nullptr || (!part.empty() && to->ids.count(part) == 0)) {
            std::cerr << "helptool: " << page.name << ": Der Verweis auf " << target << " führt ins Leere.\n";
            ok = false;
        }
    }
    return ok;
}

int MakePages(const fs::path& source, const fs::path& out, const std::string& edition, const std::string& version,
              const std::string& title)
{
    std::string list;
    if (!ReadSource(source / "pages.txt", list))
        return 1;
    std::vector<Page> pages;
    for (const std::string& line : Lines(list)) {
        const std::string name = Trim(line);
        if (name.empty() || name[0] == '#')
            continue;
        std::string text;
        std::string markdown;
        if (!ReadSource(source / name, text))
            return 1;
        if (!Prepare(text, name, edition, version, title, markdown))
            return 1;
        Page page;
        page.name = fs::path(name).stem().string() + ".html";
        if (!MakePage(source / name, markdown, page))
            return 1;
        pages.push_back(std::move(page));
    }
    if (pages.empty() || pages.front().name != "index.html") {
        std::cerr << "helptool: " << (source / "pages.txt").string() << ": Die erste Seite muss index.md sein.\n";
        return 1;
    }
    std::map<std::string, const Page*> byName;
    for (const Page& page : pages)
        byName[page.name] = &page;
    bool linksOk = true;
    for (const Page& page : pages)
        linksOk = CheckLinks(page, byName) && linksOk;
    if (!linksOk)
        return 1;

    std::error_code ec;
    fs::create_directories(out, ec);
    // Pages of an earlier build that are no longer among the sources go.
    for (const auto& entry : fs::directory_iterator(out, ec))
        if (entry.path().extension() == ".html" && byName.count(entry.path().filename().string()) == 0)
            fs::remove(entry.path(), ec);
    std::string style;
    if (!ReadSource(source / "style.css", style) || !WriteText(out / "style.css", style))
        return 1;
    for (const Page& page : pages) {
        // The window's title names the program once: a page whose title names it already (the start page, "Hilfe
        // zu ...") is not followed by its name again.
        const std::string shown = page.title.find(title) != std::string::npos ? page.title : page.title + " – " + title;
        std::string nav;
        for (const Page& other : pages) {
            // The start page's heading names the program, which the navigation shows above it already.
            const std::string label = other.name == "index.html" ? std::string("Übersicht") : other.title;
            nav += std::string("<li") + (other.name == page.name ? " class=\"aktuell\"" : "") + "><a href=\"" +
                   other.name + "\">" + EscapeHtml(label) + "</a></li>\n";
        }
        const std::string html = "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
                                 "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                                 "<title>" + EscapeHtml(shown) + "</title>\n"
                                 "<link rel=\"stylesheet\" href=\"style.css\">\n</head>\n<body>\n"
                                 "<nav>\n<p class=\"programm\">" + EscapeHtml(title) + "</p>\n<ul>\n" + nav +
                                 "</ul>\n</nav>\n<main>\n" + page.body + "</main>\n</body>\n</html>\n";
        if (!WriteText(out / page.name, html))
            return 1;
    }
    return 0;
}

int CheckAndCopyAlias(const fs::path& source, const fs::path& out, const fs::path& pagesFolder)
{
    std::string text;
    if (!ReadSource(source, text))
        return 1;
    static const std::regex idOf(R"(\bid="([^"]*)\")");
    bool ok = true;
    int number = 0;
    int topics = 0;
    for (const std::string& raw : Lines(text)) {
        ++number;
        const std::string line = Trim(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string topic = Trim(line.substr(eq + 1));
        if (topic.find("::") != std::string::npos)
            continue; // a topic of another help file
        ++topics;
        const size_t hash = topic.find('#');
        const std::string file = topic.substr(0, hash);
        std::string html;
        if (!ReadText(pagesFolder / file, html)) {
            std::cerr << "helptool: " << source.string() << ":" << number << ": Die Seite " << file << " gibt es nicht.\n";
            ok = false;
            continue;
        }
        if (hash != std::string::npos) {
            std::set<std::string> ids;
            for (std::sregex_iterator it(html.begin(), html.end(), idOf), endIt; it != endIt; ++it)
                ids.insert((*it)[1].str());
            if (ids.count(topic.substr(hash + 1)) == 0) {
                std::cerr << "helptool: " << source.string() << ":" << number << ": Den Teil " << topic << " gibt es nicht.\n";
                ok = false;
            }
        }
    }
    if (topics == 0) {
        // An alias file that names no topic would leave every help button of the program without its page.
        std::cerr << "helptool: " << source.string() << ": Die Datei nennt kein Thema (keine Zeile NAME=SEITE).\n";
        return 1;
    }
    if (!ok)
        return 1;
    std::error_code ec;
    fs::create_directories(out.parent_path(), ec);
    return WriteText(out, text) ? 0 : 1;
}

} // namespace

const std::string kHelptoolUsage =
    std::string("Aufruf: helptool pages QUELLE ZIEL EDITION VERSION TITEL\n"
                "            macht die Hilfeseiten der Edition EDITION (der Version VERSION, mit dem Titel TITEL) aus\n"
                "            den Markdown-Quellen in QUELLE (QUELLE/pages.txt nennt sie) als ZIEL/<Name>.html; ein\n"
                "            Verweis auf eine Seite oder einen Abschnitt, den es nicht gibt, lässt den Lauf scheitern\n"
                "        helptool alias QUELLE.ali ZIEL.ali SEITEN\n"
                "            kopiert die Aliasdatei, nachdem jedes Thema, das sie nennt, an den Seiten in SEITEN\n"
                "            geprüft ist\n"
                "        helptool --help\n"
                "            diese Hilfe (docs/help-files.md beschreibt die Quellen)\n") +
    toolargs::kExitStatus;

int main(int argc, char** argv)
{
    if (toolargs::AsksForHelp(argc, argv))
        return toolargs::Usage(kHelptoolUsage.c_str(), true);
    if (const char* unknown = toolargs::UnknownOptionIn(argc, argv, {}))
        return toolargs::Refuse("helptool", toolargs::UnknownOption(unknown), kHelptoolUsage.c_str());
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "pages" && argc == 7)
        return MakePages(argv[2], argv[3], argv[4], argv[5], argv[6]);
    if (command == "alias" && argc == 5)
        return CheckAndCopyAlias(argv[2], argv[3], argv[4]);
    return toolargs::Refuse("helptool",
                            command == "pages" || command == "alias" ? toolargs::WrongArguments(command)
                                                                     : toolargs::UnknownCommand(command),
                            kHelptoolUsage.c_str());
}
