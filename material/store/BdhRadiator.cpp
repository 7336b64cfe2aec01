// BDH-2 radiator file import and the radiator model.
#include "material/store/BdhRadiator.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>

#include <unistd.h>

#include "afx/AfxFileSafe.h"
#include "hollix/NumString.h"
#include "hollix/ZanStrUtil.h"
#include "material/store/MatDatenSatz.h"
#include "material/store/MatLibrary.h"
#include "material/store/MatTextReader.h"
#include "material/store/MmdOrdinals.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"

namespace {

// Fixed supply and room temperatures for every output calculation of the catalogue; CalcOutput
// searches only the return temperature.
constexpr double kSupply = 70.0;
constexpr double kRoom = 20.0;
// Divisor of the log-mean difference in Factor: the output scales with (dt / 59.44) raised to the
// radiator's exponent, so a log-mean equal to it gives a factor of 1.
constexpr double kNormDifference = 59.44;
// Upper bound checked by listRow; a row number n is stored as record n - 1.
constexpr int kMaxRow = 4096;     // line numbers of list records beyond this are refused
// Order texts are cut to this length, and Write never writes past it.
constexpr int kMaxOrderText = 260;
// Caps the lengths generated for one element across all its range triples.
constexpr int kMaxRadiatorsPerElement = 10000;

// Handles are shared by name: an existing one is reused so repeated imports write to the same
// keys, otherwise one is created.
MMDHANDLE Handle(const CString& name)
{
    MMDHANDLE h = MmdFindHandle(name);
    return h ? h : MmdCreateHandle(name);
}

// Finds the sub table by name under parent, or a top table of the current data set when parent is
// null; one is created only when none exists, so an import over an existing catalogue writes into
// the tables already there and keeps their struct definition as found. For a new Struct table the
// definition is the field count followed by the field kinds, e.g. {MK_STRING} becomes {1,
// MK_STRING}.
MMDTABLE SubTable(MMDTABLE parent, const CString& name, int kind, std::initializer_list<DWORD> fields)
{
    MMDTABLE t = nullptr;
    if (parent)
        t = parent->FindSubTable(name, false);
    else if (CMatDatenSatz* set = MmdCurrentSet())
        t = set->FindTopTable(name, false);
    if (t)
        return t;
    t = MmdCreateTable(parent, name, kind, 1);
    if (t && kind == MK_STRUCT) {
        std::vector<DWORD> def{static_cast<DWORD>(fields.size())};
        def.insert(def.end(), fields.begin(), fields.end());
        MmdSetTableStruct(t, def.data());
    }
    return t;
}

// Converts a template field only when its trimmed text is digits with an optional leading minus:
// "12" gives 12, while "1a" or a blank field gives 0. Every position, count and length of the
// order templates passes through here.
int IntField(const CString& text)
{
    CNumString n(text);
    const CString trimmed = CString(text).Trim();
    if (trimmed.IsEmpty())
        return 0;
    // A template field that is not a number reads as 0.
    bool digits = true;
    for (int i = 0; i < trimmed.GetLength(); ++i)
        digits = digits && ((trimmed[i] >= u'0' && trimmed[i] <= u'9') || (i == 0 && trimmed[i] == u'-'));
    return digits ? n.Int() : 0;
}

// Field n of a "|"-separated line, as cut out by CNumString::SubStr.
CString Field(const CString& line, int n)
{
    return CNumString(line).SubStr(n, u'|');
}

// Collects field 0 of every record under the named key, from record 0 upward, stopping at the
// first record that cannot be read; a missing table or key gives an empty list and a null text an
// empty string.
std::vector<CString> Rows(MMDTABLE table, const char16_t* keyName)
{
    std::vector<CString> out;
    MMDHANDLE key = MmdFindHandle(keyName);
    if (!table || !key)
        return out;
    for (int r = 0;; ++r) {
        CString text;
        LPCTSTR p = nullptr;
        if (MmdGetTextPointer(p, table, key, r, 0) != MMD_OK)
            break;
        out.push_back(p ? CString(p) : CString());
    }
    return out;
}

// Overwrites up to count characters of buffer from the 1-based position, padding the buffer with
// spaces first and stopping at the end of text or at kMaxOrderText. Example: position 3, count 4
// and text "AB" on an empty buffer pad it to six spaces and set characters 3 and 4, leaving 5 and
// 6 blank. A position below 1 or beyond kMaxOrderText, or a count below 1, writes nothing.
void Write(CString& buffer, int position, int count, const CString& text)
{
    if (position < 1 || count < 1 || position > kMaxOrderText)
        return;
    const int end = std::min(position - 1 + count, kMaxOrderText);
    while (buffer.GetLength() < end)
        buffer.AppendChar(u' ');
    for (int i = position - 1, k = 0; i < end && k < text.GetLength(); ++i, ++k)
        buffer.SetAt(i, text[k]);
}

} // namespace

// dt is 0 on every false return. Example: supply 70, return 50 and room 20 give a = 50, b = 30,
// ln(50/30) ≈ 0.511 and dt ≈ 39.15.
bool BdhLogMeanDifference(double supply, double ret, double room, double& dt)
{
    dt = 0;
    const double a = supply - room, b = ret - room;
    // The log-mean is defined only while both temperatures are above the room and differ from each other.
    if (!(supply > ret) || !(a > 0) || !(b > 0))
        return false;
    const double lg = std::log(a / b);
    if (!(lg > 0))
        return false;
    dt = (supply - ret) / lg;
    return std::isfinite(dt) && dt > 0;
}

// Linear interpolation in a table with one entry per 10 degrees from 0 to 120; an input above 200
// is first lowered by 273.15. Example: 25 gives i = 2, frac = 0.5 and 4183 + (4180 − 4183) × 0.5 =
// 4181.5. At or below 0, and for NaN, the first entry is returned, and at 120 or above the last,
// so i + 1 never passes 12.
double BdhWaterHeatCapacity(double t)
{
    static const double table[] = {4195, 4188, 4183, 4180, 4179, 4180, 4183, 4188, 4195, 4205, 4216, 4230, 4246};
    if (t > 200)
        t -= 273.15;
    if (!(t > 0))
        return table[0];
    if (t >= 120)
        return table[12];
    const int i = static_cast<int>(t / 10);
    const double frac = (t - i * 10) / 10;
    return table[i] + (table[i + 1] - table[i]) * frac;
}

// --- model

CHeizkBaureihe::~CHeizkBaureihe()
{
    // The series owns its elements and frees them here.
    ClearElements();
}

void CHeizkBaureihe::ClearElements()
{
    for (CHeizkEldaten* e : m_elements)
        delete e;
    m_elements.clear();
}

CHeizkKatalog::~CHeizkKatalog()
{
    // The catalogue owns its radiators and the series added by LoadSeriesList, and frees both on
    // destruction.
    ClearRadiators();
    for (CHeizkBaureihe* s : m_series)
        delete s;
}

void CHeizkKatalog::ClearRadiators()
{
    for (CzanHeizkoerper* r : m_radiators)
        delete r;
    m_radiators.clear();
}

// One catalogue for the whole program, created on the first call and handed out by pointer;
// callers must not delete it.
CHeizkKatalog* GetHeizkKatalog()
{
    static CHeizkKatalog katalog;
    return &katalog;
}

// Gives "series, type"; without a series the text starts with ", ".
CString CzanHeizkoerper::GetDisplayName() const
{
    CString out;
    out.Format(u"%s, %s", m_pSeries ? m_pSeries->m_strName : CString(), m_strType);
    return out;
}

namespace {

// Reads the DA-HK-10 row of a series table into a series.
void ReadSeriesRow(CHeizkBaureihe& s, MMDTABLE table, MMDHANDLE key)
{
    // The layout the import writes into "DA-HK-10": fields 0–1 integers, 2–5 floats, 6–13 texts; a
    // text that cannot be read becomes empty.
    for (int f = 0; f < 2; ++f)
        MmdGetInt(s.m_nValue[f], table, key, 0, f);
    for (int f = 0; f < 4; ++f)
        MmdGetFloat(s.m_dValue[f], table, key, 0, 2 + f);
    for (int f = 0; f < 8; ++f) {
        LPCTSTR p = nullptr;
        s.m_strValue[f] = MmdGetTextPointer(p, table, key, 0, 6 + f) == MMD_OK && p ? CString(p) : CString();
    }
}

// Copies the child table pointers into a vector for looping; a null parent gives none.
std::vector<MMDTABLE> SubTables(MMDTABLE parent)
{
    std::vector<MMDTABLE> out;
    if (!parent)
        return out;
    for (CMatTableBody* t : parent->m_subTables)
        out.push_back(t);
    return out;
}

} // namespace

// Selects the data set first because MmdCurrentSet reads the selection. Appends one series for
// each table found two levels below "BDH2" that has a "DA-HK-10" table.
void CHeizkKatalog::LoadSeriesList(MMDHANDLE dataSet)
{
    MMDHANDLE selected = 0;
    MmdSelectDataSet(selected, dataSet);
    CMatDatenSatz* set = MmdCurrentSet();
    MMDTABLE bdh = set ? set->FindTopTable(CString(u"BDH2")) : nullptr;
    // Series tables stand under the group tables; each carries its values in its "DA-HK-10" table.
    for (MMDTABLE group : SubTables(bdh))
        for (MMDTABLE series : SubTables(group)) {
            MMDTABLE row = series->FindSubTable(CString(u"DA-HK-10"));
            if (!row)
                continue;
            auto* s = new CHeizkBaureihe;
            s->m_strName = series->GetName();
            s->m_pTable = series;
            ReadSeriesRow(*s, row, MmdFindHandle(u"DA-HK-10"));
            m_series.push_back(s);
        }
}

// Fills the catalogue itself as a series from a series table and rebuilds its elements and
// radiators. The length, range and order-template lists come from the parent group table, where
// the import stores its list records. A null table returns the catalogue unchanged.
CHeizkKatalog* CHeizkKatalog::LoadSeries(MMDTABLE series)
{
    if (!series)
        return this;
    MmdSelectTable(series);
    m_pTable = series;
    m_strName = series->GetName();
    MMDTABLE row = series->FindSubTable(CString(u"DA-HK-10"));
    if (row)
        ReadSeriesRow(*this, row, MmdFindHandle(u"DA-HK-10"));
    MMDTABLE group = series->m_pParent;
    // m_lengths is rebuilt from scratch: DA-HK-25 rows first, then DA-HK-30 rows, each row read
    // field by field up to the first blank field, with each value cut to unsigned short.
    m_lengths.clear();
    auto appendLengths = [&](const std::vector<CString>& rows) {
        for (const CString& line : rows)
            for (int i = 0;; ++i) {
                const CString f = Field(line, i);
                if (CString(f).Trim().IsEmpty())
                    break;
                m_lengths.push_back(static_cast<unsigned short>(IntField(f)));
            }
    };
    appendLengths(Rows(group, u"DA-HK-25"));
    const std::vector<CString> ranges = Rows(group, u"DA-HK-30");
    appendLengths(ranges);
    // When any DA-HK-30 row exists, all collected values are later read as from/to/step triples.
    m_bRanges = !ranges.empty();
    m_order1Part1 = Rows(group, u"Bestellg1t1");
    m_order1Part2 = Rows(group, u"Bestellg1t2");
    m_order2 = Rows(group, u"Bestellg2");

    ClearElements();
    // Each sub table of "DA-HK-10" is one element table (the import names them ELD1, ELD2, …). A
    // key whose record 0 has no integer in field 0 is skipped; otherwise records are read until
    // field 0 fails, each becoming one element in the import's field order.
    for (MMDTABLE elements : SubTables(row)) {
        CMatTable* t = MmdKeyed(elements);
        if (!t)
            continue;
        t->EnsureRead();
        for (size_t k = 0; k < t->PairCount(); ++k) {
            const MMDHANDLE key = t->At(k)->key;
            int probe = 0;
            if (MmdGetInt(probe, elements, key, 0, 0) != MMD_OK)
                continue;
            for (int r = 0;; ++r) {
                // unique_ptr holds each element until it is fully read and handed to m_elements,
                // so the empty element that ends the loop is freed.
                auto e = std::make_unique<CHeizkEldaten>();
                if (MmdGetInt(e->m_nField[0], elements, key, r, 0) != MMD_OK)
                    break;
                MmdGetInt(e->m_nField[1], elements, key, r, 1);
                MmdGetInt(e->m_nField[2], elements, key, r, 2);
                LPCTSTR p = nullptr;
                e->m_strType = MmdGetTextPointer(p, elements, key, r, 3) == MMD_OK && p ? CString(p) : CString();
                for (int f = 0; f < 6; ++f)
                    MmdGetFloat(e->m_dField[f], elements, key, r, 4 + f);
                for (int f = 0; f < 3; ++f)
                    MmdGetInt(e->m_nPart[f], elements, key, r, 10 + f);
                p = nullptr;
                e->m_strOrder = MmdGetTextPointer(p, elements, key, r, 13) == MMD_OK && p ? CString(p) : CString();
                p = nullptr;
                e->m_strText14 = MmdGetTextPointer(p, elements, key, r, 14) == MMD_OK && p ? CString(p) : CString();
                m_elements.push_back(e.release());
            }
        }
    }

    // Each element gives one radiator per length. Without lengths, the element's field 2 is the
    // only length; with ranges, the triple 300, 600, 100 gives 300, 400, 500 and 600; otherwise
    // the list is used as it stands.
    for (const CHeizkEldaten* e : m_elements) {
        std::vector<int> lengths;
        if (m_lengths.empty()) {
            lengths.push_back(e->m_nField[2]);
        } else if (m_bRanges) {
            for (size_t i = 0; i + 2 < m_lengths.size(); i += 3) {
                const int from = m_lengths[i], to = m_lengths[i + 1], step = m_lengths[i + 2];
                // A step of 0 would never reach the end: the range stands for its first length.
                for (int l = from; l <= to && lengths.size() < kMaxRadiatorsPerElement; l += step) {
                    lengths.push_back(l);
                    // A negative step also stops after the first length.
                    if (step <= 0)
                        break;
                }
            }
        } else {
            lengths.assign(m_lengths.begin(), m_lengths.end());
        }
        for (int length : lengths) {
            auto* r = new CzanHeizkoerper;
            r->m_pSeries = this;
            r->m_strType = e->m_strType;
            r->m_nLength = length;
            r->m_nElementKey = e->m_nField[0];
            r->m_nSortKey = e->m_nField[1];
            r->m_nPitch = e->m_nField[2];
            r->m_dNominal = e->m_dField[0];
            r->m_dExponent = e->m_dField[1];
            for (int f = 0; f < 3; ++f)
                r->m_dField[f] = e->m_dField[2 + f];
            r->m_nPartLength = e->m_nPart[0];
            r->m_nPartReduction = e->m_nPart[1];
            r->m_nExtraLength = e->m_nPart[2];
            // Kind, order number and output read the fields set above, so they come last;
            // BuildOrderNumber uses length, pitch and extra length, and CalcOutput the kind.
            r->m_cKind = KindLetter();
            r->BuildOrderNumber(*e);
            r->CalcOutput();
            m_radiators.push_back(r);
        }
    }
    // Sorts by sort key, then by nominal output compared as float so nearly equal doubles count as
    // equal, then by length; stable_sort keeps the read order among full ties.
    std::stable_sort(m_radiators.begin(), m_radiators.end(), [](const CzanHeizkoerper* a, const CzanHeizkoerper* b) {
        if (a->m_nSortKey != b->m_nSortKey)
            return a->m_nSortKey < b->m_nSortKey;
        const float na = static_cast<float>(a->m_dNominal), nb = static_cast<float>(b->m_dNominal);
        if (na != nb)
            return na < nb;
        return a->m_nLength < b->m_nLength;
    });
    return this;
}

// An index outside the list gives null.
CzanHeizkoerper* CHeizkKatalog::GetHeizkoerper(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_radiators.size())
        return nullptr;
    return m_radiators[index];
}

// Cursor walk: pos starts at 0 and is moved past each returned element; the result is null once
// the list ends.
CHeizkEldaten* CHeizkKatalog::GetNextEldaten(size_t& pos) const
{
    if (pos >= m_elements.size())
        return nullptr;
    return m_elements[pos++];
}

// Starts from the element's own order text, cut to kMaxOrderText, and overwrites it by the
// templates. For each template the element's own lines are used when present, otherwise the
// series' lines, and only the first line counts.
void CzanHeizkoerper::BuildOrderNumber(const CHeizkEldaten& element)
{
    CString buffer = element.m_strOrder.Left(kMaxOrderText);
    const CHeizkKatalog* series = m_pSeries;
    auto firstLine = [](const std::vector<CString>& own, const std::vector<CString>& common) {
        const std::vector<CString>& list = own.empty() ? common : own;
        return list.empty() ? CString() : list.front();
    };
    if (series && !series->m_order2.empty()) {
        const CString line = firstLine(element.m_templates[2], series->m_order2);
        const int pos = IntField(Field(line, 1)), count = IntField(Field(line, 2)), drop = IntField(Field(line, 3));
        const CString code = Field(line, 4);
        // "@BL@" writes the length and "@SE@" the section count (length / pitch, 0 without pitch).
        // Each is shortened by drop trailing digits (at most 12), printed as eight zero-padded
        // digits and cut to its rightmost count digits. Example: length 1200, drop 1 and count 3
        // give 120, then "00000120", then "120". Any other code is written literally.
        if (code == u"@BL@" || code == u"@SE@") {
            long long value = m_nLength;
            if (code == u"@SE@")
                value = m_nPitch > 0 ? m_nLength / m_nPitch : 0;
            for (int i = 0; i < drop && i < 12; ++i)
                value /= 10;
            CString digits;
            digits.Format(u"%08d", static_cast<int>(value));
            Write(buffer, pos, count, count < digits.GetLength() ? digits.Right(count) : digits);
        } else {
            Write(buffer, pos, count, code);
        }
    }
    if (series) {
        const CString part1 = firstLine(element.m_templates[0], series->m_order1Part1);
        // The first-part template holds three position/count/text groups, starting at fields 0, 6
        // and 17.
        for (int base : {0, 6, 17})
            Write(buffer, IntField(Field(part1, base)), IntField(Field(part1, base + 1)), Field(part1, base + 2));
        const CString part2 = firstLine(element.m_templates[1], series->m_order1Part2);
        // The second-part template writes count 'z' characters at the position in field 3.
        const int count = IntField(Field(part2, 4));
        if (count >= 1) {
            CString zs;
            for (int i = 0; i < count && i < kMaxOrderText; ++i)
                zs.AppendChar(u'z');
            Write(buffer, IntField(Field(part2, 3)), count, zs);
        }
    }
    m_strOrder = buffer;
    // The article is looked up by the finished order text; an empty text or no match leaves 0.
    m_hArticle = buffer.IsEmpty() ? 0 : MmdFindHandle(buffer);
    // Templates 4 and 5 give the two order data. Field 1 is the text; from field 2 on come
    // from/to/value triples, scanned until from equals to (two blank fields count as equal). The
    // value of the first range holding length plus extra length, bounds included, is taken; if
    // none holds it, the value stays 0. Example: triples 0, 999, 1 and 1000, 2000, 2 with a total
    // of 1200 give 2.
    for (int k = 0; k < 2; ++k) {
        m_strOrderData[k].Empty();
        m_nOrderData[k] = 0;
        const std::vector<CString>& list = element.m_templates[4 + k];
        if (list.empty())
            continue;
        const CString& line = list.front();
        m_strOrderData[k] = Field(line, 1);
        const int total = m_nLength + m_nExtraLength;
        for (int f = 2; f + 2 <= 50; f += 3) {
            const int from = IntField(Field(line, f)), to = IntField(Field(line, f + 1));
            if (from == to)
                break;
            if (total >= from && total <= to) {
                m_nOrderData[k] = IntField(Field(line, f + 2));
                break;
            }
        }
    }
}

// 'M' scales by length per 1000: nominal 2000 at length 600 gives 1200. 'S' counts sections:
// nominal 50, length 600, pitch 60 and no part length give 500, and a part length first takes off
// its reduced share. Any other kind gives the nominal output.
double CzanHeizkoerper::BaseOutput() const
{
    switch (m_cKind) {
    case u'M':
        return m_dNominal * m_nLength / 1000.0;
    case u'S': {
        if (m_nPitch <= 0)
            return 0; // no section pitch: no sections to count
        const double b = m_nPartLength != 0 ? m_nPartLength * m_nPartReduction / 100.0 : 0;
        return m_dNominal * (m_nLength - b) / m_nPitch;
    }
    default:
        return m_dNominal;
    }
}

namespace {

// The scaling of the nominal output to other temperatures: (dt / kNormDifference) raised to the
// exponent, or 0 with ok false when no log-mean exists. Example: dt 39.15 and exponent 1.3 give
// about 0.58.
double Factor(double supply, double ret, double room, double exponent, bool& ok)
{
    double dt = 0;
    ok = BdhLogMeanDifference(supply, ret, room, dt);
    return ok ? std::pow(dt / kNormDifference, exponent) : 0;
}

} // namespace

// Finds the return temperature at which the radiator gives the required output at kSupply and
// kRoom, then computes output and mass flow there. Without a requirement, 55 is used. Input mode 4
// takes the requirement as the new nominal output at 55. Kind 'E' with a requirement skips the
// search.
void CzanHeizkoerper::CalcOutput()
{
    m_nState = 0;
    m_strError.Empty();
    const double base = BaseOutput();
    double tR;
    if (m_dRequired == 0) {
        tR = 55;
    } else if (m_cKind == u'E') {
        tR = 0;
    } else if (m_nInputMode == 4) {
        tR = 55;
        m_dNominal = m_dRequired;
    } else {
        // The requirement is raised by the reduction because CalcOutputAt takes it off again:
        // required 1000 with reduction 20 gives q = 1250.
        const double q = m_dRequired / ((100.0 - m_nReduction) / 100.0);
        double lo = 19, hi = 70;
        // Bisection between 19 and 70: output grows with the return temperature, so a shortfall
        // raises the lower bound. The interval halves from 51 to below 0.003 after 15 steps, so
        // the limit of 50 only bounds the loop.
        for (int step = 0; step < 50 && hi - lo >= 0.003; ++step) {
            const double m = (lo + hi) / 2;
            bool ok = false;
            // Where the log-mean is not defined (at or below the room) the radiator gives nothing.
            const double out = Factor(kSupply, m, kRoom, m_dExponent, ok) * base;
            if (out - q < 0)
                lo = m;
            else
                hi = m;
        }
        tR = (lo + hi) / 2;
        // State 5 means a return below 35 and state 9 a return within 10 of the supply; the two
        // ranges do not overlap.
        if (tR > 0 && tR < 35)
            m_nState = 5;
        if (kSupply - tR < 10)
            m_nState = 9;
    }
    // tR is 0 only for kind 'E' with a requirement; every other branch gives 55 or a value above
    // 19.
    if (tR > 0) {
        CalcOutputAt(kSupply, tR, kRoom);
    } else {
        // Kind "E": the nominal output as it stands.
        m_dReturn = tR;
        m_nHeatOutput = static_cast<int>(base * (100.0 - m_nReduction) / 100.0 + 0.5);
        // The heat capacity is taken at the mean of kSupply and 0, i.e. 35, over a spread of 70.
        m_dMassFlow = m_nHeatOutput * 3600.0 / (BdhWaterHeatCapacity((kSupply + tR) / 2) * (kSupply - tR));
    }
}

// Stores the return temperature even on failure. On success the output is factor × base output,
// with the part-length share reduced by m_nPartReduction percent, then m_nReduction percent taken
// off and rounded. Example: output 1000 with part length 200 of length 1000 and part reduction 50
// gives g = 200 and output = 100 + 800 = 900.
bool CzanHeizkoerper::CalcOutputAt(double supply, double ret, double room)
{
    m_dReturn = ret;
    bool ok = false;
    double factor = Factor(supply, ret, room, m_dExponent, ok);
    if (m_cKind == u'E')
        factor = 1.0; // the nominal output alone, but only at temperatures that give a flow
    if (!ok) {
        m_nHeatOutput = 0;
        m_dMassFlow = 0;
        // The message tells equal supply and return apart from any other temperature set that has
        // no log-mean.
        if (supply == ret)
            m_strError.Format(u"Vorlauf und Rücklauf sind gleich (%g °C): keine Temperaturdifferenz.", supply);
        else
            m_strError.Format(u"Bei Vorlauf %g °C, Rücklauf %g °C und Raum %g °C gibt es keine logarithmische "
                              u"Temperaturdifferenz.",
                              supply, ret, room);
        return false;
    }
    double output = factor * BaseOutput();
    if (m_nPartLength != 0 && m_nLength != 0) {
        const double g = output * m_nPartLength / m_nLength;
        output = g * (100.0 - m_nPartReduction) / 100.0 + (output - g);
    }
    m_nHeatOutput = static_cast<int>(output * (100.0 - m_nReduction) / 100.0 + 0.5);
    // Mass flow is heat output × 3600 / (heat capacity at the mean temperature × spread). Example:
    // 1000 at 70/50 gives 3 600 000 / (4183 × 20) ≈ 43.0.
    m_dMassFlow = m_nHeatOutput * 3600.0 / (BdhWaterHeatCapacity((supply + ret) / 2) * (supply - ret));
    return true;
}

// --- import

namespace {

// True when the file holds a model series (record 10) with a name and a group, the import's first step of any use.
bool HasReadableSeries(CMatTextReader& reader)
{
    // Stops at the first record 10 with both name and group, which leaves the reader in the middle
    // of the file. The trailing dot of the group name is dropped, as the import does.
    for (; !reader.AtEnd(); reader.NextLine()) {
        if (reader.AtEmptyOrComment())
            continue;
        int type = 0;
        reader.LoadFieldInt(type);
        if (type != 10)
            continue;
        CString name, unused, f3, groupName;
        reader.LoadField(name);
        reader.LoadField(unused);
        reader.LoadField(f3);
        reader.LoadField(groupName);
        if (groupName.Right(1) == u".")
            groupName = groupName.Left(groupName.GetLength() - 1);
        if (!name.IsEmpty() && !groupName.IsEmpty())
            return true;
    }
    return false;
}

} // namespace

// Imports into the current data set. Each record 10 opens group, series and value tables under
// "BDH2", each record 60 opens an element under the series, and list records go to the group or to
// the element's data table. Skipped records are reported through messages when given; error is set
// only when false is returned.
bool BdhImportFile(const CString& path, CString& error, std::vector<CString>* messages)
{
    CMatDatenSatz* set = MmdCurrentSet();
    if (!set) {
        error = MatTr(u"Es ist kein Datensatz geladen.");
        return false;
    }
    // The file is read through once before anything is stored: a file without a readable model series is no
    // BDH-2 file (or one damaged beyond use) and leaves the data set as it was.
    {
        CMatTextReader probe;
        if (!probe.Open(path)) {
            error.Format(MatTr(u"Die Datei %s kann nicht gelesen werden: %s"), path,
                         AfxFileErrorText(errno, AfxFileAccess::Read));
            return false;
        }
        // Fields are separated by "|", and the first field of each line is its record type.
        probe.m_cSeparator = u'|';
        if (!HasReadableSeries(probe)) {
            error.Format(MatTr(u"Die Datei %s enthält keine lesbare Baureihe (Satzart 10): Sie ist keine BDH-2-Datei "
                               u"oder beschädigt."),
                         path);
            return false;
        }
    }
    // A second reader is needed because the probe stopped in the middle of the file.
    CMatTextReader reader;
    if (!reader.Open(path)) {
        error.Format(MatTr(u"Die Datei %s kann nicht gelesen werden: %s"), path,
                     AfxFileErrorText(errno, AfxFileAccess::Read));
        return false;
    }
    reader.m_cSeparator = u'|';
    MMDTABLE bdh = SubTable(nullptr, CString(u"BDH2"), MK_STRING, {});
    if (!bdh) {
        error = MatTr(u"Die Tabelle BDH2 kann nicht angelegt werden (Datensatz schreibgeschützt?).");
        return false;
    }
    // These are the current targets: record 10 sets group, series and values and clears the
    // element, record 60 sets the element, and the element data table is made on demand. A record
    // whose target is not set is skipped with a message.
    MMDTABLE group = nullptr, series = nullptr, values = nullptr, element = nullptr, elementData = nullptr;
    int elementCount = 0;
    auto note = [&](const CString& text) {
        if (messages)
            messages->push_back(text);
    };
    // Stores the rest of the line as field 0 of record n - 1 under the key, so row 1 is record 0;
    // rows outside 1 to kMaxRow are skipped with a message.
    auto listRow = [&](MMDTABLE table, int type, int n, const CString& rest, const CString& keyName) {
        if (!table) {
            CString msg;
            msg.Format(MatTr(u"Zeile %d: Satzart %d ohne vorangehende Baureihe oder Element übergangen."),
                       reader.LineNumber(), type);
            note(msg);
            return;
        }
        if (n < 1 || n > kMaxRow) {
            CString msg;
            msg.Format(MatTr(u"Zeile %d: Satzart %d mit der Zeilennummer %d übergangen."), reader.LineNumber(), type,
                       n);
            note(msg);
            return;
        }
        MmdSetString(rest, table, Handle(keyName), n - 1, 0);
    };
    // Model series read: a file without any is no BDH-2 file (or one damaged beyond use) and is refused rather
    // than taken as an empty catalogue.
    int seriesRead = 0;
    for (; !reader.AtEnd(); reader.NextLine()) {
        if (reader.AtEmptyOrComment())
            continue;
        int type = 0;
        reader.LoadFieldInt(type);
        CString text, rest;
        int n = 0;
        CString key;
        switch (type) {
        case 5:
        case 6: {
            // Header records store four fields, each as record 0 of its own "BDH2" key, so a later
            // header overwrites an earlier one.
            const char16_t* keys[] = {u"Herstellername", u"Erstellungsdatum", u"Versionsnummer", u"Kommentar"};
            for (const char16_t* k : keys) {
                reader.LoadField(text);
                MmdSetString(text, bdh, Handle(CString(k)), 0, 0);
            }
            break;
        }
        case 10: {
            CString name, unused, f3, groupName, kind;
            reader.LoadField(name);
            reader.LoadField(unused);
            reader.LoadField(f3);
            reader.LoadField(groupName);
            reader.LoadField(kind);
            if (groupName.Right(1) == u".")
                groupName = groupName.Left(groupName.GetLength() - 1);
            // A series without name or group clears every target, so the list and element records
            // up to the next record 10 are skipped rather than stored under the previous series.
            if (name.IsEmpty() || groupName.IsEmpty()) {
                CString msg;
                msg.Format(MatTr(u"Zeile %d: Baureihe ohne Namen oder Gruppe übergangen."), reader.LineNumber());
                note(msg);
                group = series = values = element = elementData = nullptr;
                break;
            }
            group = SubTable(bdh, groupName, MK_STRUCT, {MK_STRING});
            series = group ? SubTable(group, name, MK_STRUCT, {MK_STRING}) : nullptr;
            values = series ? SubTable(series, CString(u"DA-HK-10"), MK_STRUCT,
                                       {MK_INTEGER, MK_INTEGER, MK_FLOAT, MK_FLOAT, MK_FLOAT, MK_FLOAT, MK_STRING,
                                        MK_STRING, MK_STRING, MK_STRING, MK_STRING, MK_STRING, MK_STRING, MK_STRING})
                            : nullptr;
            element = elementData = nullptr;
            if (!values) {
                error = MatTr(u"Die Tabellen der Baureihe können nicht angelegt werden.");
                return false;
            }
            ++seriesRead;
            const MMDHANDLE k = Handle(CString(u"DA-HK-10"));
            // Fields 0 and 1 hold the character code of the first character of f3 and of kind, or
            // 0 when the text is empty.
            MmdSetInt(f3.IsEmpty() ? 0 : f3[0], values, k, 0, 0);
            MmdSetInt(kind.IsEmpty() ? 0 : kind[0], values, k, 0, 1);
            for (int f = 0; f < 4; ++f) {
                double d = 0;
                reader.LoadFieldFloat(d);
                MmdSetFloat(d, values, k, 0, 2 + f);
            }
            for (int f = 0; f < 8; ++f) {
                reader.LoadField(text);
                MmdSetString(text, values, k, 0, 6 + f);
            }
            break;
        }
        case 20:
        case 25:
        case 33:
        case 40:
            // These list records carry their row number before the rest of the line; records 30,
            // 43 and 50 always fill row 1 of the group.
            reader.LoadFieldInt(n);
            reader.LoadLineRest(rest);
            key.Format(u"DA-HK-%d", type);
            listRow(group, type, n, rest, key);
            break;
        case 30:
            reader.LoadLineRest(rest);
            listRow(group, type, 1, rest, CString(u"DA-HK-30"));
            break;
        case 43:
            reader.LoadLineRest(rest);
            listRow(group, type, 1, rest, CString(u"Bestellg1t1"));
            break;
        case 50:
            reader.LoadLineRest(rest);
            listRow(group, type, 1, rest, CString(u"Bestellg2"));
            break;
        case 60: {
            if (!values) {
                CString msg;
                msg.Format(MatTr(u"Zeile %d: Element ohne vorangehende Baureihe übergangen."), reader.LineNumber());
                note(msg);
                break;
            }
            CString name;
            // Element tables are numbered across the whole file, so their names stay unique even
            // between series.
            name.Format(u"ELD%d", ++elementCount);
            element = SubTable(values, name, MK_STRUCT,
                               {MK_INTEGER, MK_INTEGER, MK_INTEGER, MK_STRING, MK_FLOAT, MK_FLOAT, MK_FLOAT, MK_FLOAT,
                                MK_FLOAT, MK_FLOAT, MK_INTEGER, MK_INTEGER, MK_INTEGER, MK_STRING, MK_STRING});
            elementData = nullptr;
            if (!element)
                break;
            const MMDHANDLE k = Handle(name);
            for (int f = 0; f < 3; ++f) {
                int v = 0;
                reader.LoadFieldInt(v);
                MmdSetInt(v, element, k, 0, f);
            }
            reader.LoadField(text);
            MmdSetString(text, element, k, 0, 3);
            reader.LoadField(text); // not used
            for (int f = 0; f < 6; ++f) {
                double d = 0;
                reader.LoadFieldFloat(d);
                MmdSetFloat(d, element, k, 0, 4 + f);
            }
            for (int f = 0; f < 3; ++f) {
                int v = 0;
                reader.LoadFieldInt(v);
                MmdSetInt(v, element, k, 0, 10 + f);
            }
            reader.LoadField(text);
            MmdSetString(text, element, k, 0, 13);
            reader.LoadField(text);
            MmdSetString(text, element, k, 0, 14);
            break;
        }
        case 75:
        case 85:
        case 88:
        case 91:
        case 94:
        case 97:
        case 78:
        case 81: {
            // The data table is made once per element, on its first data record; without an
            // element it stays null and listRow reports the record.
            if (element && !elementData)
                elementData = SubTable(element, CString(u"Elementdaten"), MK_STRUCT, {MK_STRING});
            // Records 78 and 81 carry no row number and always fill row 1.
            if (type != 78 && type != 81)
                reader.LoadFieldInt(n);
            else
                n = 1;
            reader.LoadLineRest(rest);
            key.Format(u"DA-HK-%d", type);
            listRow(elementData, type, n, rest, key);
            break;
        }
        default:
            break; // 13, 16, 36, 46 and unknown records carry nothing stored
        }
    }
    // Checked again on the storing pass, where a series counts only once its tables exist.
    if (seriesRead == 0) {
        error.Format(MatTr(u"Die Datei %s enthält keine lesbare Baureihe (Satzart 10): Sie ist keine BDH-2-Datei oder "
                           u"beschädigt."),
                     path);
        return false;
    }
    // The reader's own messages follow the record messages, and are passed on only on success.
    for (const CString& m : reader.Messages())
        note(m);
    return true;
}

// Reads the file's first 260 bytes. The text between the first and second "|" becomes the short
// name, with each character of the listed set replaced by "_". Returns false when the file cannot
// be opened or the start holds fewer than two "|".
bool BdhProposeShortName(const CString& path, CString& shortName, CString& date)
{
    const int fd = AfxOpenRegularFile(MapWindowsPath(path).ToUtf8());
    if (fd < 0)
        return false;
    char bytes[260] = {};
    const ssize_t read = ::read(fd, bytes, sizeof bytes);
    ::close(fd);
    const size_t got = static_cast<size_t>(std::max<ssize_t>(read, 0));
    // The start is decoded as the import reads the file (its byte-order mark, else the code page), so that the
    // proposal of a UTF-8 or 8-bit file is its manufacturer's name too.
    const std::string head(bytes, got);
    const std::u16string text = zanStrUtil::DecodeText(head, zanStrUtil::DetectEncoding(head, 0)).str();
    const size_t first = text.find(u'|');
    const size_t second = first == std::u16string::npos ? first : text.find(u'|', first + 1);
    if (second == std::u16string::npos)
        return false;
    shortName = CString(text.substr(first + 1, second - first - 1));
    for (int i = 0; i < shortName.GetLength(); ++i)
        if (std::u16string_view(u"!\"%&*./?@\\").find(shortName[i]) != std::u16string_view::npos)
            shortName.SetAt(i, u'_');
    // dd.mm.yy after the second "|": month at 4 and 5, year at 7 and 8 (1-based).
    const std::u16string d = text.substr(second + 1);
    // Year digits starting with 9 get "19" and all others "20"; the date is month, "-", four-digit
    // year. Fewer than eight characters after the second "|" leave the date empty.
    if (d.size() >= 8) {
        const char16_t* century = d[6] == u'9' ? u"19" : u"20";
        date = CString(d.substr(3, 2)) + CString(u"-") + CString(century) + CString(d.substr(6, 2));
    } else {
        date.Empty();
    }
    return true;
}

namespace {

// The hook is a function-local static, so it exists before any caller sets it.
std::function<CString()>& BdhDialog()
{
    static std::function<CString()> dialog;
    return dialog;
}

} // namespace

// A hook that is set replaces the file dialog in MmdImportBdh2; an empty function brings the
// dialog back.
void SetBdhImportDialog(std::function<CString()> dialog)
{
    BdhDialog() = std::move(dialog);
}

// Takes the path from the hook or the file dialog, and an empty path cancels. Messages about
// skipped records are not collected here.
void MmdImportBdh2()
{
    const CString path = BdhDialog() ? BdhDialog()()
                                     : CPromptService::Instance().FileDialog(
                                           true, MatTr(u"BDH-2 Datensatz einlesen"), CString(u"HK.DAT"),
                                           MatTr(u"BDH 2 Datensatz|HK.DAT||"), CString(u"*.DAT"));
    if (path.IsEmpty())
        return;
    CString error;
    // A file refused as a whole is named with the reason; within a file, what cannot be read is skipped.
    if (!BdhImportFile(path, error))
        PromptMessageBox(error, MB_OK | MB_ICONEXCLAMATION);
}

// --- binding by number: the model's members take the object first.
namespace {

// Adapters that let member functions be registered by number, with the object as the first
// argument.
void KatalogLoadSeriesList(CHeizkKatalog* k, MMDHANDLE dataSet)
{
    k->LoadSeriesList(dataSet);
}
CHeizkKatalog* KatalogLoadSeries(CHeizkKatalog* k, MMDTABLE series)
{
    return k->LoadSeries(series);
}
CString RadiatorDisplayName(const CzanHeizkoerper* r)
{
    return r->GetDisplayName();
}
CzanHeizkoerper* KatalogRadiator(const CHeizkKatalog* k, int index)
{
    return k->GetHeizkoerper(index);
}
int RadiatorSortKey(const CzanHeizkoerper* r)
{
    return r->GetSortKey();
}
int RadiatorLength(const CzanHeizkoerper* r)
{
    return r->GetLength();
}
int RadiatorElementKey(const CzanHeizkoerper* r)
{
    return r->GetElementKey();
}
double RadiatorNullValue(const CzanHeizkoerper* r)
{
    return r->GetNullValue();
}
CHeizkEldaten* KatalogNextEldaten(const CHeizkKatalog* k, size_t* pos)
{
    return k->GetNextEldaten(*pos);
}

} // namespace

// Each function is registered under its number; 145 and 149 both give the sort key.
MMD_REGISTER_ORDINAL(110, MmdImportBdh2);
MMD_REGISTER_ORDINAL(140, KatalogLoadSeriesList);
MMD_REGISTER_ORDINAL(141, KatalogLoadSeries);
MMD_REGISTER_ORDINAL(142, GetHeizkKatalog);
MMD_REGISTER_ORDINAL(143, RadiatorDisplayName);
MMD_REGISTER_ORDINAL(144, KatalogRadiator);
MMD_REGISTER_ORDINAL(145, RadiatorSortKey);
MMD_REGISTER_ORDINAL(146, RadiatorLength);
MMD_REGISTER_ORDINAL(147, RadiatorElementKey);
MMD_REGISTER_ORDINAL(148, RadiatorNullValue);
MMD_REGISTER_ORDINAL(149, RadiatorSortKey);
MMD_REGISTER_ORDINAL(150, KatalogNextEldaten);
