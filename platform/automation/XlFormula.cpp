// Results of the workbook's formulas, saved beside them: a reader that does not recalculate on opening (LibreOffice
// as it is installed) shows them instead of zeros. Only what the suite's formulas use is understood: numbers, cell
// references and ranges, + - * /, parentheses, SUM, MIN, MAX and ROUND; anything else has no saved result.
#include "automation/XlWorkbook.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Recursive-descent evaluator over one sheet. Expr handles + and -, Term handles * and /, and
// Factor handles signs, parentheses, numbers, calls and references, so * binds tighter than +.
// Cell memoizes every cell's outcome, and m_active catches cycles.
class CXlEvaluator
{
public:
    CXlEvaluator(const CXlWorkbook& book, const CXlSheet& sheet) : m_book(book), m_sheet(sheet) {}

    // The value of a formula cell; false when it cannot be computed here.
    bool Cell(int row, int col, double& out)
    {
        // Row and column are packed into one key: row 3, column 2 gives 3 * 2^20 + 2 = 3145730.
        // Columns below 2^20 never collide.
        const long long key = (static_cast<long long>(row) << 20) | col;
        // A cached outcome, failure included, is reused, so a cell referenced many times is
        // computed once.
        if (const auto it = m_done.find(key); it != m_done.end()) {
            out = it->second.value;
            return it->second.ok;
        }
        const CXlCell* cell = m_sheet.Find(row, col);
        bool ok = true;
        // A missing or empty cell counts as 0 and succeeds.
        out = 0;
        if (cell && cell->type == CXlCell::Number) {
            out = cell->number;
        } else if (cell && cell->type == CXlCell::Text) {
            ok = false; // a text in a calculation
        } else if (cell && cell->type == CXlCell::Formula) {
            // A cell already being evaluated further up means a cycle. It fails without caching
            // here, and each outer call then caches its own failure.
            if (!m_active.insert(key).second)
                return false; // a cycle
            ok = Formula(m_book.Text(cell->text), out);
            m_active.erase(key);
        }
        m_done[key] = {ok, out};
        return ok;
    }

private:
    struct Result
    {
        bool ok;
        double value;
    };

    bool Formula(const std::string& text, double& out)
    {
        // References evaluate other formulas on the way: the text being read is put back afterwards.
        const std::string* previous = m_text;
        m_text = &text;
        // The leading "=" is optional.
        size_t pos = text.size() > 0 && text[0] == '=' ? 1 : 0;
        bool ok = Expr(pos, out);
        Skip(pos);
        // The whole text must be consumed and the result finite: "1+2)" leaves ")" and fails, and
        // an overflow to infinity fails.
        ok = ok && pos == text.size() && std::isfinite(out);
        m_text = previous;
        return ok;
    }

    void Skip(size_t& pos) const
    {
        while (pos < m_text->size() && (*m_text)[pos] == ' ')
            ++pos;
    }

    bool Expr(size_t& pos, double& out)
    {
        if (!Term(pos, out))
            return false;
        for (;;) {
            Skip(pos);
            // The loop makes these operators left-associative: "10-3-2" gives 5.
            if (pos >= m_text->size() || ((*m_text)[pos] != '+' && (*m_text)[pos] != '-'))
                return true;
            const char op = (*m_text)[pos++];
            double right = 0;
            if (!Term(pos, right))
                return false;
            out = op == '+' ? out + right : out - right;
        }
    }

    bool Term(size_t& pos, double& out)
    {
        if (!Factor(pos, out))
            return false;
        for (;;) {
            Skip(pos);
            if (pos >= m_text->size() || ((*m_text)[pos] != '*' && (*m_text)[pos] != '/'))
                return true;
            const char op = (*m_text)[pos++];
            double right = 0;
            if (!Factor(pos, right))
                return false;
            // Division by zero fails the formula instead of giving infinity.
            if (op == '/' && right == 0)
                return false;
            out = op == '*' ? out * right : out / right;
        }
    }

    // A name or cell reference at pos (letters, digits, "$").
    std::string Word(size_t& pos) const
    {
        const size_t start = pos;
        while (pos < m_text->size() &&
               (std::isalnum(static_cast<unsigned char>((*m_text)[pos])) || (*m_text)[pos] == '$'))
            ++pos;
        return m_text->substr(start, pos - start);
    }

    bool Factor(size_t& pos, double& out)
    {
        Skip(pos);
        if (pos >= m_text->size())
            return false;
        const char ch = (*m_text)[pos];
        // Signs recurse, so "--3" gives 3, and they bind tighter than * and /.
        if (ch == '-' || ch == '+') {
            ++pos;
            if (!Factor(pos, out))
                return false;
            if (ch == '-')
                out = -out;
            return true;
        }
        if (ch == '(') {
            ++pos;
            if (!Expr(pos, out))
                return false;
            Skip(pos);
            // A missing closing parenthesis fails.
            return pos < m_text->size() && (*m_text)[pos++] == ')';
        }
        if (std::isdigit(static_cast<unsigned char>(ch)) || ch == '.') {
            const char* begin = m_text->c_str() + pos;
            char* end = nullptr;
            out = std::strtod(begin, &end); // the formulas hold numbers with a decimal point only
            // pos moves past what strtod read; when nothing was read, for example a lone ".", the
            // factor fails.
            pos += static_cast<size_t>(end - begin);
            return end != begin;
        }
        // Any other start is a name: followed by "(", it is a function call; otherwise it must
        // parse as a cell reference.
        const std::string word = Word(pos);
        Skip(pos);
        if (pos < m_text->size() && (*m_text)[pos] == '(') {
            ++pos;
            std::vector<double> args;
            if (!Arguments(pos, args))
                return false;
            return Call(word, args, out);
        }
        int col = 0, row = 0;
        // The referenced cell is evaluated through Cell, with its memo and cycle check, so a text
        // cell referenced here fails.
        return XlParseCell(word, col, row) && Cell(row, col, out);
    }

    // Arguments up to the closing parenthesis: expressions, or ranges and references whose numbers count.
    bool Arguments(size_t& pos, std::vector<double>& args)
    {
        Skip(pos);
        if (pos < m_text->size() && (*m_text)[pos] == ')') {
            ++pos;
            return true;
        }
        for (;;) {
            Skip(pos);
            // The lookahead uses a copy, so that something like "A1+1" is re-read from pos as an
            // expression.
            size_t look = pos;
            const std::string first = Word(look);
            int c1 = 0, r1 = 0;
            Skip(look);
            // A word counts as a reference only when followed by ":", "," or ")". In
            // "SUM(B8,G8*2)", B8 is a reference and G8*2 an expression.
            const bool reference = XlParseCell(first, c1, r1) && look < m_text->size() &&
                                   ((*m_text)[look] == ':' || (*m_text)[look] == ',' || (*m_text)[look] == ')');
            if (reference) {
                int c2 = c1, r2 = r1;
                pos = look;
                if ((*m_text)[pos] == ':') {
                    ++pos;
                    Skip(pos);
                    if (!XlParseCell(Word(pos), c2, r2))
                        return false;
                }
                // Blank cells and texts in references do not count, as the spreadsheet has it.
                for (int r = std::min(r1, r2); r <= std::max(r1, r2); ++r)
                    for (int c = std::min(c1, c2); c <= std::max(c1, c2); ++c) {
                        const CXlCell* cell = m_sheet.Find(r, c);
                        // So SUM over a range that holds a text header skips it, while a text
                        // referenced directly in an expression fails.
                        if (!cell || cell->type == CXlCell::Empty || cell->type == CXlCell::Text)
                            continue;
                        double v = 0;
                        if (!Cell(r, c, v))
                            return false;
                        args.push_back(v);
                    }
            } else {
                double v = 0;
                if (!Expr(pos, v))
                    return false;
                args.push_back(v);
            }
            Skip(pos);
            if (pos >= m_text->size())
                return false;
            // Only ")" ends the list and only "," continues it; anything else fails.
            const char sep = (*m_text)[pos++];
            if (sep == ')')
                return true;
            if (sep != ',')
                return false;
        }
    }

    static bool Call(std::string name, const std::vector<double>& args, double& out)
    {
        for (char& c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (name == "SUM") {
            // SUM of no arguments gives 0.
            out = 0;
            for (double v : args)
                out += v;
            return true;
        }
        if (name == "MIN" || name == "MAX") {
            // MIN and MAX of no arguments give 0.
            out = 0;
            for (size_t i = 0; i < args.size(); ++i)
                if (i == 0 || (name == "MIN" ? args[i] < out : args[i] > out))
                    out = args[i];
            return true;
        }
        if (name == "ROUND" && args.size() == 2) {
            // The digit count is rounded to a whole number first: ROUND(x,2.4) uses 2.
            const double scale = std::pow(10.0, std::round(args[1]));
            // Half away from zero on the decimal value, not on its binary neighbour below.
            const double scaled = args[0] * scale;
            // 2.675 * 100 is 267.49999999999997 in binary, which would round to 267. The nudge
            // makes it 268, so ROUND(2.675,2) gives 2.68.
            out = std::round(scaled + (scaled >= 0 ? 1e-9 : -1e-9)) / scale;
            return true;
        }
        // ROUND without exactly two arguments, and every other name, gives no result.
        return false;
    }

    const CXlWorkbook& m_book;
    const CXlSheet& m_sheet;
    const std::string* m_text = nullptr;
    // Outcome per packed cell key, kept for the evaluator's lifetime.
    std::map<long long, Result> m_done;
    // Keys of the formula cells currently being evaluated, used by Cell to find cycles.
    std::set<long long> m_active;
};

} // namespace

// The results are indexed like sheet.rows. A row without formulas stays empty, and each formula
// cell gets success plus value, with other cells in its row marked false.
std::vector<std::vector<std::pair<bool, double>>> XlFormulaResults(const CXlWorkbook& book, const CXlSheet& sheet)
{
    // One evaluator for the whole sheet, so the cached outcomes are shared across all formula
    // cells.
    CXlEvaluator evaluator(book, sheet);
    std::vector<std::vector<std::pair<bool, double>>> results(sheet.rows.size());
    for (size_t r = 0; r < sheet.rows.size(); ++r)
        for (size_t c = 0; c < sheet.rows[r].size(); ++c)
            if (sheet.rows[r][c].type == CXlCell::Formula) {
                if (results[r].empty())
                    results[r].resize(sheet.rows[r].size(), {false, 0.0});
                double v = 0;
                const bool ok = evaluator.Cell(static_cast<int>(r), static_cast<int>(c), v);
                results[r][c] = {ok, v};
            }
    return results;
}
