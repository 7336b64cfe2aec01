// SAP price levels and the net price computation.
#include "lv/data/SapRebates.h"

#include <mutex>
#include <vector>

#include "comm/Utils/ValueUtils.h"
#include "exchange/calc/Kalk.h"
#include "lv/data/LvMoney.h"
#include "lv/data/LvReport.h"

namespace {

// One level of a level string: its number and its value.
struct Level
{
    int id;
    double value;
};

// Turns the parallel arrays of ParseSapLevels into pairs, in the order of the text.
std::vector<Level> Parse(const CString& text)
{
    CArray<int> ids;
    CArray<double> values;
    ParseSapLevels(text, ids, values);
    std::vector<Level> out;
    for (INT_PTR i = 0; i < ids.GetSize(); ++i)
        out.push_back({ids[i], values[i]});
    return out;
}

// "%ld;%.2f;" per level (a decimal point), the last ";" removed.
CString WriteLevels(const std::vector<Level>& levels)
{
    CString out;
    for (const Level& l : levels)
        out.AppendFormat(u"%ld;%.2f;", static_cast<long>(l.id), l.value);
    // For example, the levels {10, 125.4} and {202, 99} give "10;125.40;202;99.00".
    out.TrimRight(u';');
    return out;
}

CString Money(double value)
{
    return FormatNumber(value, 2);
}

} // namespace

const std::map<int, CString>& SapLevelNames()
{
    // Maps level numbers to display names; SapLevelName and the text builders below look names up
    // here and skip any number not listed.
    static const std::map<int, CString> names = {
        {10, u"Grundpreis"},
        {100, u"Abrechnungsfaktor"},
        {135, u"Lagerhalterrabatt"},
        {140, u"Zentrallagerrabatt"},
        {200, u"Auf-/Abschlag gesamt"},
        {201, u"Normal Netto"},
        {202, u"Sonder-Nettopreis"},
        {203, u"Teurungszuschlag"},
        {204, u"TZ Ausgleich"},
        {205, u"Selbstabholerrabatt"},
        {210, u"EDIFACT-Rabatt"},
        {215, u"Mengenrabatt"},
        {220, u"VPE-Rabatt"},
        {221, u"Anbruchzuschlag"},
        {225, u"Aktionsrabatt"},
        {227, u"Zusatzrabatt Export"},
        {228, u"Zusatzrabatt"},
        {230, u"Musterrabatt"},
        {231, u"Zusatzrabatt 2"},
        {232, u"Zusatzrabatt 3"},
        {235, u"Objektrabatt"},
        {236, u"Objektrabatt 2"},
        {237, u"Objektrabatt 3"},
        {240, u"Lagererstausstattung"},
        {242, u"Partnerprämie"},
        {245, u"Sonderrabatt"},
        {246, u"Einführungsrabatt"},
        {248, u"Sonderrabatt 2"},
        {250, u"Absolutrabatt"},
        {255, u"Rabatt"},
        {256, u"Ausstellungsrabatt"},
        {kSapLevelPackingUnit, u"VPE / Mengenrabatt"},
        {kSapLevelPossibleStock, u"möglicher Lagerhalterrabatt"},
        {kSapLevelPossibleSpecialNet, u"möglicher Sonder-Nettopreis"},
        {800, u"MWST"},
    };
    return names;
}

const std::set<int>& SapKeptLevels()
{
    // Levels that MergeSapLevels takes over from the extra string; all other levels there are
    // ignored.
    static const std::set<int> levels = {204, 225, 230, 231, 232, 235, 236, 237, 240, 248, 250, 255, 256,
                                         kSapLevelPackingUnit, kSapLevelPossibleStock, kSapLevelPossibleSpecialNet};
    return levels;
}

const std::set<int>& SapEditableLevels()
{
    static const std::set<int> levels = [] {
        std::set<int> s = SapKeptLevels();
        s.insert(202);
        return s;
    }();
    return levels;
}

const std::set<int>& SapAbsoluteLevels()
{
    // These levels hold amounts, not percentages. ConvertSapConditions does not flip their sign,
    // and in the second phase of ApplySapRebates they are subtracted per unit rather than applied
    // as factors.
    static const std::set<int> levels = {10, 202, 250};
    return levels;
}

CString SapLevelName(int id)
{
    const auto it = SapLevelNames().find(id);
    return it == SapLevelNames().end() ? CString() : it->second;
}

double SapLevelNumber(const CString& text)
{
    CString t = CString(text).Trim();
    if (t.Find(u',') >= 0)
        return ParseNumber(t); // German: points group, the comma is the decimal point
    // Only points: one is the decimal point ("125.40"); several group thousands.
    const int first = t.Find(u'.');
    // "125.40" becomes "125,40", that is 125.4, and "1.250.000" loses its points and gives
    // 1250000. A single point is always read as a decimal point, so "1.250" gives 1.25.
    if (first >= 0 && t.Find(u'.', first + 1) >= 0)
        t.Remove(u'.');
    else
        t.Replace(u'.', u',');
    return ParseNumber(t);
}

void ParseSapLevels(const CString& text, CArray<int>& ids, CArray<double>& values)
{
    ids.RemoveAll();
    values.RemoveAll();
    std::vector<CString> tokens;
    int start = 0;
    const int length = text.GetLength();
    while (start < length) {
        int end = text.Find(u';', start);
        if (end < 0)
            end = length;
        tokens.push_back(text.Mid(start, end - start));
        start = end + 1;
    }
    // Tokens are read in pairs of number and value. An empty number skips its pair, and an odd
    // last token is dropped. "10;125.40;202;99,00" gives ids 10 and 202 with values 125.4 and 99.
    for (size_t i = 0; i + 1 < tokens.size(); i += 2) {
        const CString number = CString(tokens[i]).Trim();
        if (number.IsEmpty())
            continue;
        ids.Add(static_cast<int>(ParseNumber(number)));
        values.Add(SapLevelNumber(tokens[i + 1]));
    }
}

void FormatSapLevels(const CArray<int>& ids, const CArray<double>& values, CString& text)
{
    text.Empty();
    // Stops at the shorter array and, unlike WriteLevels, leaves the trailing separator in place.
    for (INT_PTR i = 0; i < ids.GetSize() && i < values.GetSize(); ++i)
        text.AppendFormat(u"%i%s%s%s", ids[i], u";", Money(values[i]), u";");
}

void MergeSapLevels(const CString& base, const CString& extra, BOOL overwrite, CString& out)
{
    // Both strings are walked in ascending level order, with one cursor into the base levels that
    // only moves forward.
    std::vector<Level> levels = Parse(base);
    size_t cursor = 0;
    for (const Level& e : Parse(extra)) {
        if (!SapKeptLevels().count(e.id))
            continue;
        while (cursor < levels.size() && levels[cursor].id < e.id)
            ++cursor;
        // A level found in both keeps its base value unless overwrite is set; a missing one is
        // inserted in order when its value is nonzero. Base "10;100;250;5" with extra "225;3"
        // gives "10;100.00;225;3.00;250;5.00".
        if (cursor < levels.size() && levels[cursor].id == e.id) {
            if (overwrite)
                levels[cursor].value = e.value;
        } else if (e.value != 0.0) {
            levels.insert(levels.begin() + static_cast<std::ptrdiff_t>(cursor), e);
        }
    }
    out.Empty();
    for (const Level& l : levels)
        out.AppendFormat(u"%u;%.2f;", static_cast<unsigned>(l.id), l.value);
    out.TrimRight(u';');
}

bool ContainsLevel(const CArray<int>& ids, int number)
{
    for (INT_PTR i = 0; i < ids.GetSize(); ++i)
        if (ids[i] == number)
            return true;
    return false;
}

void RemoveZeroSapLevels(CString& text, const CArray<int>& ids)
{
    std::vector<Level> kept;
    // A level stays when it is nonzero or, when ids are given, when it is not among them. With no
    // ids every zero level goes; with ids {250}, only a zero 250 goes.
    for (const Level& l : Parse(text))
        if (l.value != 0.0 || (ids.GetSize() > 0 && !ContainsLevel(ids, l.id)))
            kept.push_back(l);
    text = WriteLevels(kept);
}

CString ConvertSapConditions(const CString& text)
{
    std::vector<CString> tokens;
    int start = 0;
    const int length = text.GetLength();
    // The bound is inclusive, so text after the last ";" becomes a token, and a text that ends in
    // ";" gives a final empty token.
    while (start <= length) {
        int end = text.Find(u';', start);
        if (end < 0)
            end = length;
        tokens.push_back(CString(text.Mid(start, end - start)).Trim());
        start = end + 1;
    }
    CString out;
    // Tokens come in threes: number, an ignored middle field and value. Numbers of 800 and above
    // and empty numbers are dropped.
    for (size_t i = 0; i + 2 < tokens.size(); i += 3) {
        const CString& number = tokens[i];
        CString value = tokens[i + 2];
        const int id = static_cast<int>(ParseNumber(number));
        if (number.IsEmpty() || id >= 800)
            continue;
        // A trailing minus marks a negative value. Percentage levels switch sign, so "3-" becomes
        // "3" and "3" becomes "-3", while zero stays as written; absolute levels only move the
        // minus to the front, so "5-" becomes "-5".
        const bool negative = !value.IsEmpty() && value[value.GetLength() - 1] == u'-';
        if (!SapAbsoluteLevels().count(id)) {
            if (negative)
                value = value.Left(value.GetLength() - 1);
            else if (SapLevelNumber(value) != 0.0)
                value = CString(u"-") + value;
        } else if (negative) {
            value = CString(u"-") + value.Left(value.GetLength() - 1);
        }
        // Trailing zeros are decimals only behind a decimal point ("100" stays 100).
        if (value.Find(u'.') >= 0)
            value.TrimRight(u'0');
        value.Replace(u'.', u',');
        // For example, "225;x;3.500" gives "225;-3,5".
        out += number + u";" + value + u";";
    }
    out.TrimRight(u';');
    return out;
}

CString GetSapCalcToken(const CString& calcField, int index)
{
    int start = 0;
    const int length = calcField.GetLength();
    // The calculation field is a list of space-separated tokens, and the first one that starts
    // with the four-character prefix is read.
    while (start < length) {
        int end = calcField.Find(u' ', start);
        if (end < 0)
            end = length;
        if (calcField.Mid(start, 4) == u"SAP:" && end - start >= 4) {
            CString rest = calcField.Mid(start + 4, end - start - 4);
            // A negative index returns the whole token behind the prefix; otherwise the
            // slash-separated field at that index is returned. For a rest of "a/b/c", index 1
            // gives "b" and index 3 gives an empty text.
            if (index < 0)
                return rest;
            for (int i = 0; i < index; ++i) {
                const int slash = rest.Find(u'/');
                if (slash < 0)
                    return CString();
                rest = rest.Mid(slash + 1);
            }
            const int slash = rest.Find(u'/');
            return slash < 0 ? rest : rest.Left(slash);
        }
        start = end + 1;
    }
    return CString();
}

CString SetSapCalcToken(const CString& calcField, const CString& value)
{
    int start = 0;
    const int length = calcField.GetLength();
    while (start < length) {
        int end = calcField.Find(u' ', start);
        if (end < 0)
            end = length;
        // The first token with the prefix is replaced whole; without one, the token is appended
        // after a blank, and the result is trimmed.
        if (calcField.Mid(start, 4) == u"SAP:") {
            CString result = calcField.Left(start) + u"SAP:" + value + calcField.Mid(end);
            return result.Trim();
        }
        start = end + 1;
    }
    CString result = calcField + u" SAP:" + value;
    return result.Trim();
}

bool GetSapRebateLevelValue(const CString& levels, int number, double& value)
{
    // The first level with that number wins; value is left untouched when none matches.
    for (const Level& l : Parse(levels))
        if (l.id == number) {
            value = l.value;
            return true;
        }
    return false;
}

CString SapRebateLevelsText(const CString& numbers)
{
    static std::mutex mutex;
    // Built texts are cached per numbers string under the mutex. The lock is not held while a text
    // is built, and an empty text is not cached, so it is built again on each call.
    static std::map<CString, CString> cache;
    {
        std::lock_guard lock(mutex);
        const auto it = cache.find(numbers);
        if (it != cache.end())
            return it->second;
    }
    CString text;
    int start = 0;
    const int length = numbers.GetLength();
    while (start < length) {
        int end = numbers.Find(u';', start);
        if (end < 0)
            end = length;
        const CString number = CString(numbers.Mid(start, end - start)).Trim();
        // Unknown or empty numbers add nothing; each known number adds its translated name on a
        // line of its own.
        const CString name = number.IsEmpty() ? CString() : SapLevelName(static_cast<int>(ParseNumber(number)));
        if (!name.IsEmpty())
            text += LvTranslate(name) + u"\r\n";
        start = end + 1;
    }
    if (text.Right(2) == u"\r\n")
        text = text.Left(text.GetLength() - 2);
    if (!text.IsEmpty()) {
        std::lock_guard lock(mutex);
        cache[numbers] = text;
    }
    return text;
}

CString GetSapRebateListText(const CString& levels)
{
    CString text;
    // Produces one "name, value" line per known level with two decimals; the last line break is
    // removed below.
    for (const Level& l : Parse(levels)) {
        const CString name = SapLevelName(l.id);
        if (!name.IsEmpty())
            text.AppendFormat(u"%s, %.2f\r\n", LvTranslate(name), l.value);
    }
    if (text.Right(2) == u"\r\n")
        text = text.Left(text.GetLength() - 2);
    return text;
}

int ApplySapRebates(const CString& levelString, double quantity, const CString& rebateGroup, CArray<double>& results,
                    CString& calcField)
{
    std::vector<Level> chain = Parse(levelString);
    // The string must start with level 10; otherwise 0 is returned and results and calcField stay
    // unchanged.
    if (chain.empty() || chain.front().id != 10)
        return 0;
    // With a 202 level the chain starts there, so its value replaces the level-10 value as the
    // base and the levels in between are dropped.
    for (size_t i = 0; i < chain.size(); ++i)
        if (chain[i].id == 202) {
            chain.erase(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    const bool special = chain.front().id == 202;
    const double base = chain.front().value;

    double factorA = 1.0;
    size_t second = chain.size();
    // The first phase runs from the second level up to the first number above 200; only numbers
    // 100 to 198 change factorA, each through rebateToMulti.
    for (size_t i = 1; i < chain.size(); ++i) {
        const int id = chain[i].id;
        if (id > 200) {
            second = i;
            break;
        }
        if (id >= 100 && id <= 198)
            factorA *= CzanKalk::rebateToMulti(chain[i].value);
    }
    const double rebate = RoundMoney(CzanKalk::multiToRebate(factorA));
    CString rebateText;
    if (special)
        rebateText = LvTranslate(u"SO-netto");
    else
        rebateText.Format(u"%s%%\n%s", Money(rebate), rebateGroup);

    const double netA = factorA * base;
    // running is the total for the quantity, rounded to money.
    double running = RoundMoney(netA * quantity);
    const CString gross = Money(running);

    // From a possible-special-net level on, the chain is cut so that this level heads it; its
    // value becomes the unit price at the end.
    for (size_t i = 0; i < chain.size(); ++i)
        if (chain[i].id == kSapLevelPossibleSpecialNet) {
            chain.erase(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    CString numbers, valuesText, changes;
    // In the second phase only numbers of 203 and up are applied. Absolute levels subtract value
    // times quantity, and the others scale the total: a total of 1000, quantity 10 and level 250
    // with value 5 give 950 and a change of -50.
    for (size_t i = second; i < chain.size(); ++i) {
        const Level& l = chain[i];
        if (l.id < 203)
            continue;
        numbers.AppendFormat(u"%d;", l.id);
        const double previous = running;
        if (SapAbsoluteLevels().count(l.id)) {
            running -= l.value * quantity;
            valuesText += Money(l.value) + u"\n";
        } else {
            running *= CzanKalk::rebateToMulti(l.value);
            valuesText += Money(l.value) + u"%\n";
        }
        // Each step is rounded before the next, and its change is recorded for the token.
        running = RoundMoney(running);
        changes += Money(running - previous) + u"\n";
    }
    numbers.TrimRight(u';');
    valuesText.TrimRight(u'\n');
    changes.TrimRight(u'\n');

    // With a quantity of 0, the total is taken as the unit price.
    double unit = quantity != 0.0 ? running / quantity : running;
    if (!chain.empty() && chain.front().id == kSapLevelPossibleSpecialNet)
        unit = chain.front().value;
    // factor relates the unit price to the base: base 100 and unit 85.5 give 0.855, and a zero
    // base gives 1.
    const double factor = base != 0.0 ? unit / base : 1.0;

    // results holds base, factor, unit price, factorA and the first-phase net per unit, in this
    // order.
    results.SetSize(5);
    results[0] = base;
    results[1] = factor;
    results[2] = unit;
    results[3] = factorA;
    results[4] = netA;

    CString field = CzanKalk::setTokenInCalcField(calcField, u"MR:",
                                                  Money(base) + u"/" + Money(CzanKalk::multiToRebate(factor)));
    CString token;
    // The token has six slash-separated fields: levels, applied numbers, values, changes, rebate
    // text and gross amount. As long as none of them contains a slash, GetSapCalcToken returns
    // them with indexes 0 to 5.
    token.Format(u"%s/%s/%s/%s/%s/%s", levelString, numbers, valuesText, changes, rebateText, gross);
    calcField = SetSapCalcToken(field, token);
    return 1;
}
