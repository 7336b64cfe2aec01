// The Jet SQL translator over any text: statements, criteria and simple criteria translate or are refused
// with a syntax error.
#include <string_view>
#include <vector>

#include "FuzzTarget.h"
#include "dao/JetSql.h"

TV_FUZZ_TARGET(jet_sql)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        jetsql::Translation t = jetsql::Translate(text, nullptr);
        if (t.kind == jetsql::Kind::Select && t.keyable)
            jetsql::AddKeyColumns(t);
    } catch (const jetsql::SyntaxError&) {
    }
    try {
        jetsql::TranslateExpression(text, true);
        jetsql::ReferencedNames(text);
    } catch (const jetsql::SyntaxError&) {
    }
    std::vector<jetsql::SimpleTerm> terms;
    jetsql::ParseSimpleCriteria(text, terms);
    return 0;
}
