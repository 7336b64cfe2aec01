// Cost groups of DIN 276 (edition June 1993).
#include "exchange/calc/Din276.h"

#include <algorithm>
#include <iterator>

#include "exchange/model/ExchangeUtils.h"

namespace {

// One table row: a cost group number and its German name. The name is handed out only through
// TravexTranslate in GetName.
struct CostGroup
{
    // A three-digit number whose first digit is the main group. Trailing zeros mark the higher
    // levels, as with 300 as a main group, 310 below it and 311 below that.
    int number;
    // Points to a string literal, so rows never own or free their names.
    const char16_t* name;
};

// Sorted by number. Some names are stored exactly as the LV files and reports have always shown them.
const CostGroup g_groups[] = {
    {100, u"Grundstück"},
    {110, u"Grundstückswert"},
    {120, u"Grundstücksnebenkosten"},
    {121, u"Vermessungsgebühren"},
    {122, u"Gerichtsgebühren"},
    {123, u"Notatriatsgebühren"},
    {124, u"Maklerprovisionen"},
    {125, u"Grunderwerbsteuer"},
    {126, u"Wertermittlungen, Untersuchungen"},
    {127, u"Genehmigungsgebühren"},
    {129, u"Grundstücksnebenkosten, sonstiges"},
    {130, u"Freimachen"},
    {131, u"Abfindungen"},
    {132, u"Ablösen dinglicher Rechte"},
    {139, u"Freimachen, sonstiges"},
    {200, u"Herrichten und Erschließen"},
    {210, u"Herrichten"},
    {211, u"Sicherungsmaßnahmen"},
    {212, u"Abbruchmaßnahmen"},
    {213, u"Altlastenbeseitigung"},
    {214, u"Herrichten der Geländeoberfläche"},
    {219, u"Herrichten, sonstiges"},
    {220, u"Öffentliche Erschließung"},
    {221, u"Abwasserentsorgung"},
    {222, u"Wasserversorgung"},
    {223, u"Gasversorgung"},
    {224, u"Fernwärmeversorgung"},
    {225, u"Stromversorgung"},
    {226, u"Telekommunikation"},
    {227, u"Verkehrserschließung"},
    {229, u"Öffentliche Erschließung, sonstiges"},
    {230, u"Nichtöffentliche Erschließung"},
    {231, u"Abwasserentsorgung"},
    {232, u"Wasserversorgung"},
    {233, u"Gasversorgung"},
    {234, u"Fernwärmeversorgung"},
    {235, u"Stromversorgung"},
    {236, u"Telekommunikation"},
    {237, u"Verkehrserschließung"},
    {239, u"Nichtöffentliche Erschließung, sonstiges"},
    {240, u"Ausgleichsabgaben"},
    {300, u"Bauwerk - Baukonstruktion"},
    {310, u"Baugrube"},
    {311, u"Baugrubenherstellung"},
    {312, u"Baugrubenumschließung"},
    {313, u"Wasserhaltung"},
    {319, u"Baugrube, sonstiges"},
    {320, u"Gründung"},
    {321, u"Baugrundverbesserung"},
    {322, u"Flachgründungen"},
    {323, u"Tiefgründungen"},
    {324, u"Unterböden und Bodenplatten"},
    {325, u"Bodenbeläge"},
    {326, u"Bauwerksabdichtungen"},
    {327, u"Dränagen"},
    {329, u"Gründung, sonstiges"},
    {330, u"Außenwände"},
    {331, u"Tragende Außenwände"},
    {332, u"Nichttragende Außenwände"},
    {333, u"Außenstützen"},
    {335, u"Außenwandbekleidungen außen"},
    {336, u"Außenwandbekleidungen innen"},
    {337, u"Elementierte Außenwände"},
    {338, u"Sonnenschutz"},
    {339, u"Außenwände, sonstiges"},
    {340, u"Innenwände"},
    {341, u"Tragende Innenwände"},
    {342, u"Nichttragende Innenwände"},
    {343, u"Innenstützen"},
    {344, u"Innentüren und -fenster"},
    {345, u"Innenwandbekleidungen"},
    {346, u"Elementierte Innenwände"},
    {349, u"Innenwände, sonstiges"},
    {350, u"Decken"},
    {351, u"Deckenkonstruktionen"},
    {352, u"Deckenbeläge"},
    {353, u"Deckenbekleidungen"},
    {359, u"Decken, sonstiges"},
    {360, u"Dächer"},
    {361, u"Dachkonstruktionen"},
    {362, u"Dachfenster, Dachöffnungen"},
    {363, u"Dachbeläge"},
    {364, u"Dachbekleidungen"},
    {369, u"Dächer, sonstiges"},
    {370, u"Baukonstruktive Einbauten"},
    {371, u"Allgemeine Einbauten"},
    {372, u"Besondere Einbauten"},
    {379, u"Baukonstruktive Einbauten, sonstiges"},
    {390, u"Sonstige Maßnahmen für Baukonstruktio"},
    {391, u"Baustelleneinrichtung"},
    {392, u"Gerüste"},
    {393, u"Sicherungsmaßnahmen"},
    {394, u"Abbruchmaßnahmen"},
    {395, u"Instandsetzungen"},
    {396, u"Recycling, Zwischendeponierung und Entsorgung"},
    {397, u"Schlechtwetterbau"},
    {398, u"Zusätzliche Maßnahmen"},
    {399, u"Sonst. Maßnahmen für Baukonstr., sonstiges"},
    {400, u"Bauwerk - Technische Anlagen"},
    {410, u"Abwasser-, Wasser-, Gasanlagen"},
    {411, u"Abwasseranlagen"},
    {412, u"Wasseranlagen"},
    {413, u"Gasanlagen"},
    {414, u"Feuerlöschanlagen"},
    {419, u"Abwasser-, Wasser-, Gasanlagen, sonstiges"},
    {420, u"Wärmeversorgungsanlagen"},
    {421, u"Wärmeerzeugungsanlagen"},
    {422, u"Wärmeverteilnetze"},
    {423, u"Raumheizflächen"},
    {429, u"Wärmeversorgungsanlagen, sonstiges"},
    {430, u"Lufttechnische Anlagen"},
    {431, u"Lüftungsanlagen"},
    {432, u"Teilklimaanlagen"},
    {433, u"Klimaanlagen"},
    {434, u"Prozeßlufttechnische Anlagen"},
    {435, u"Kälteanlagen"},
    {439, u"Lufttechnische Anlagen, sonstiges"},
    {440, u"Starkstromanlagen"},
    {441, u"Hoch- und Mittelspannungsanlagen"},
    {442, u"Eigenstromversorgungsanlagen"},
    {443, u"Niederspannungsschaltanlagen"},
    {444, u"Niederspannungsinstallationsanlagen"},
    {445, u"Beleuchtungsanlagen"},
    {446, u"Blitzschutz- und Erdungsanlagen"},
    {449, u"Starkstromanlagen, sonstiges"},
    {450, u"Fernmelde- und informationstechnische Anlagen"},
    {451, u"Telekommunikationsanlagen"},
    {452, u"Such- und Signalanlagen"},
    {453, u"Zeitdienstanlagen"},
    {454, u"Elektroakustische Anlagen"},
    {455, u"Fernseh- und Antennenanlagen"},
    {456, u"Gefahrenmelde- und Alarmanlagen"},
    {457, u"Übertragungsnetzte"},
    {459, u"Fernmelde- und informationstechnische Anlagen, sonstiges"},
    {460, u"Förderanlagen"},
    {461, u"Aufzugsanlagen"},
    {462, u"Fahrtreppen, Fahrsteige"},
    {463, u"Befahranlagen"},
    {464, u"Transportanlagen"},
    {465, u"Krananlagen"},
    {469, u"Förderanlagen, sonstiges"},
    {470, u"Nutzungsspezifische Anlagen"},
    {471, u"Küchentechnische Anlagen"},
    {472, u"Wäscherei- und Reinigungsanlagen"},
    {473, u"Medienversorgungsanlagen"},
    {474, u"Medizintechnische Anlagen"},
    {475, u"Labortechnische Anlagen"},
    {476, u"Badetechnische Anlagen"},
    {477, u"Prozeßwärme-, -kälte- und -luftanlagen"},
    {478, u"Entsorgungsanlagen"},
    {479, u"Nutzungsspezifische Anlagen, sonstiges"},
    {480, u"Gebäudeautomation"},
    {481, u"Automationssysteme"},
    {482, u"Leistungsteile"},
    {483, u"Zentrale Einrichtungen"},
    {489, u"Gebäudeautomation, sonstiges"},
    {490, u"Sonstige Maßnahmen für Technische Anlagen"},
    {491, u"Baustelleneinrichtung"},
    {492, u"Gerüste"},
    {493, u"Sicherungsmaßnahmen"},
    {494, u"Abbruchmaßnahmen"},
    {495, u"Instandsetzungen"},
    {496, u"Recycling, Zwischendeponierung und Entsorgung"},
    {497, u"Schlechtwetterbau"},
    {498, u"Zusätzliche Maßnahmen"},
    {499, u"Sonstige Maßnahmen für Technische Anlagen, sonstiges"},
    {500, u"Außenanlagen"},
    {510, u"Geländeflächen"},
    {511, u"Geländebearbeitung"},
    {512, u"Vegetationstechnische  Bodenbearbeitung"},
    {513, u"Sicherungsbauweisen"},
    {514, u"Pflanzen"},
    {515, u"Rasen"},
    {516, u"Begrünung unterbauter Flächen"},
    {517, u"Wasserflächen"},
    {519, u"Geländeflächen, sonstiges"},
    {520, u"Befestigte Flächen"},
    {521, u"Wege"},
    {522, u"Straßen"},
    {523, u"Plätze, Höfe"},
    {524, u"Stellplätze"},
    {525, u"Sportplatzflächen"},
    {526, u"Spielplatzflächen"},
    {527, u"Gleisanlagen"},
    {529, u"Befestigte Flächen, sonstiges"},
    {530, u"Baukonstruktionen in Außenanlagen"},
    {531, u"Einfriedungen"},
    {532, u"Schutzkonstruktionen"},
    {533, u"Mauern, Wände"},
    {534, u"Rampen, Treppen, Tribünen"},
    {535, u"Überdachungen"},
    {536, u"Brücken, Stege"},
    {537, u"Kanal-, Schachtbauanalagen"},
    {538, u"Wasserbauliche Anlagen"},
    {539, u"Baukonstruktionen in Außenanlagen, sonstiges"},
    {540, u"Technische Anlagen in Außenanlagen"},
    {541, u"Abwasseranlagen"},
    {542, u"Wasseranlagen"},
    {543, u"Gasanlagen"},
    {544, u"Wärmeversorgungsanlagen"},
    {545, u"Lufttechnische Anlagen"},
    {546, u"Starkstromanlagen"},
    {547, u"Fernmelde- und informationstechnische Anlagen"},
    {548, u"Nutzungsspezifische Anlagen"},
    {549, u"Technische Anlagen in Außenanlagen, sonstiges"},
    {550, u"Einbauten in Außenanlagen"},
    {551, u"Allgemeine Einbauten"},
    {552, u"Besondere Einbauten"},
    {559, u"Einbauten in Außenanlagen, sonstiges"},
    {590, u"Sonstige Maßnahmen für Außenanlagen"},
    {591, u"Baustelleneinrichtung"},
    {592, u"Gerüste"},
    {593, u"Sicherungsmaßnahmen"},
    {594, u"Abbruchmaßnahmen"},
    {595, u"Instandsetzungen"},
    {596, u"Recycling, Zwischendeponierung und Entsorgung"},
    {597, u"Schlechtwetterbau"},
    {598, u"Zusätzliche Maßnahmen"},
    {599, u"Sonstige Maßnahmen für Außenanlagen, sonstiges"},
    {600, u"Ausstattung und Kunstwerke"},
    {610, u"Ausstattung"},
    {611, u"Allgemeine Ausstattung"},
    {612, u"Besondere Ausstattung"},
    {619, u"Ausstattung, sonstiges"},
    {620, u"Kunstwerke"},
    {621, u"Kunstobjekte"},
    {622, u"Künstlerisch gestaltete Bauteile des Bauwerks"},
    {623, u"Künstlerisch gestaltete Bauteile der Außenanlagen"},
    {629, u"Kunstwerke, sonstiges"},
    {700, u"Baunebenkosten"},
    {710, u"Bauherrenaufgaben"},
    {711, u"Projektleitung"},
    {712, u"Projektsteuerung"},
    {713, u"Betriebs- und Organisationsberatung"},
    {719, u"Bauherrenaufgaben, sonstiges"},
    {720, u"Vorbereitung der Objektplanung"},
    {721, u"Untersuchungen"},
    {722, u"Wertermittlungen"},
    {723, u"Städtebauliche Leistungen"},
    {724, u"Landschaftsplanerische Leistungen"},
    {725, u"Wettbewerbe"},
    {729, u"Vorbereitung der Objektplanung, sonstiges"},
    {730, u"Architekten- und Ingenieurleistungen"},
    {731, u"Gebäude"},
    {732, u"Freianlagen"},
    {733, u"Raumbildende Ausbauten"},
    {734, u"Ingenieurbauwerke und Verkehrsanlagen"},
    {735, u"Tragwerksplanung"},
    {736, u"Technische Ausrüstung"},
    {739, u"Architekten- und Ingenieurleistungen, sonstiges"},
    {740, u"Gutachten und Beratung"},
    {741, u"Thermische Bauphysik"},
    {742, u"Schallschutz und Raumakustik"},
    {743, u"Bodenmechanik, Erd- und Grundbau"},
    {744, u"Vermessung"},
    {745, u"Lichttechnik, Tageslichttechnik"},
    {749, u"Gutachten und Beratung, sonstiges"},
    {750, u"Kunst"},
    {751, u"Kunstwettbewerbe"},
    {752, u"Honorare"},
    {759, u"Kunst, sonstiges"},
    {760, u"Finanzierung"},
    {761, u"Finanzierungskosten"},
    {762, u"Zinsen vor Nutzungsbeginn"},
    {769, u"Finanzierung, sonstiges"},
    {770, u"Allgemeine Baunebenkosten"},
    {771, u"Prüfungen, Genehmigungen, Abnahmen"},
    {772, u"Bewirtschaftungskosten"},
    {773, u"Bemusterungskosten"},
    {774, u"Betriebskosten während der Bauzeit"},
    {779, u"Allgemeine Baunebenkosten, sonstiges"},
    {790, u"Sonstige Baunebenkosten"},
};

// The highest number in the table. GetDataArray's scan stops here, so this value has to follow the
// table's last row when rows are added.
constexpr int kLastNumber = 790;

// A binary search over g_groups, which only works while the table stays sorted by number. With a
// duplicate number, only the first of its rows would be found. Returns null for a number not in
// the table, such as 334, which lies between 333 and 335.
const CostGroup* Find(int number)
{
    // lower_bound returns the first row whose number is not below the one sought. For 334 that is
    // the row of 335.
    const auto it = std::lower_bound(std::begin(g_groups), std::end(g_groups), number,
                                     [](const CostGroup& g, int n) { return g.number < n; });
    // The equality check is needed because lower_bound also stops at the next larger number, or at
    // the end for any number above 790.
    return (it != std::end(g_groups) && it->number == number) ? &*it : nullptr;
}

} // namespace

// Flag and total start at 0, and the three arrays start empty.
CDin276::C276Data::C276Data() : m_nFlag(0), m_dFullSum(0) {}

// Recomputes the total from scratch, so it can be called again after sums change.
void CDin276::C276Data::CalcFullSum()
{
    m_dFullSum = 0;
    // Walks only the indices present in both arrays, so a shorter sums array ends the loop early.
    // In the lists GetDataArray makes, only the seven main groups 100 to 700 contain "00": "300"
    // does, "310" and "301" would not. Their sums are added, the lower levels are not.
    for (INT_PTR i = 0; i < m_arNumbers.GetSize() && i < m_arSums.GetSize(); ++i)
        if (m_arNumbers[i].Find(u"00") >= 0)
            m_dFullSum += m_arSums[i];
}

int CDin276::GetName(int number, CString& name)
{
    // 3 stands for 300, 41 for 410. Negative numbers are never cost groups.
    if (number > 0)
        while (number < 100)
            number *= 10;
    // After the padding, 4 has become 400 and 41 has become 410, while 411 stays as it is. A
    // number of 0 is not padded, so it is looked up as 0 and reported as unknown.
    if (const CostGroup* group = Find(number)) {
        // The German text from the table goes through TravexTranslate before it reaches the
        // caller. The table itself only ever holds the German text.
        name = TravexTranslate(group->name);
        return 1;
    }
    // The text for an unknown group goes through TravexTranslate in the same way. name is
    // overwritten on both paths, so no earlier value of the caller survives.
    name = TravexTranslate(u"Unbekannte Kostengruppe");
    return 0;
}

CDin276::C276Data CDin276::GetDataArray(int step)
{
    C276Data data;
    if (step < 1)
        return data; // a step below 1 would never reach the end of the table
    // Exact numbers only: the short forms GetName accepts ("4" for 400) would list a group twice.
    for (int n = 0; n <= kLastNumber; n += step) {
        // With step 10 the scan visits 0, 10, 20 up to 790, and of those only 100, 110, 120, 130,
        // 200 and so on are rows. With step 100 it yields the seven main groups, and with step 1
        // every row. Numbers that fall between groups are skipped.
        if (!Find(n))
            continue;
        // GetName cannot fail here, because Find has just matched n. Every table number is at
        // least 100, so the padding in GetName never changes n.
        CString name;
        GetName(n, name);
        CString number;
        // The number is stored as plain decimal text without padding, which is the form
        // CalcFullSum searches for "00".
        number.Format(u"%d", n);
        data.m_arNumbers.Add(number);
        data.m_arNames.Add(name);
        // Each row gets a sum of 0, so numbers, names and sums stay at equal indices and callers
        // can fill the sums by index.
        data.m_arSums.Add(0.0);
    }
    // Returned by value. m_nFlag and m_dFullSum keep their constructor value 0 until the caller
    // sets them or calls CalcFullSum.
    return data;
}
