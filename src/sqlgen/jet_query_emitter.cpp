// The query emitter: a saved select or union query as the target's SELECT,
// with the column names Jet gives it, its sources resolved by the caller's
// resolver, TOP as the target writes it (keeping ties, as Jet does).
#include "sqlgen/jet_writer.h"

#include "sqlgen/jet_functions.h"
#include "schema/snapshot.h"

#include <algorithm>
#include <string>

namespace kelvara::sqlgen::jet {

// Writes a query used inside an expression. scope becomes its parent, so it can read the outer
// sources. Its columns get no generated AS names, and type is set only from a single listed
// column; with several, or none listed, it is Unknown.
std::string Writer::subquery(const JetQuery& q, const Scope* scope, JetValueType* type)
{
    std::vector<JetColumn> columns;
    bool known = false;
    std::string sql = query(q, scope, &columns, &known, false);
    if (type)
        *type = columns.size() == 1 ? columns[0].type : JetValueType::Unknown;
    return sql;
}

// Returns the SQL of one FROM item and, as it goes, adds its sources to scope, where name() looks
// them up later. parent is the scope around the whole SELECT.
std::string Writer::fromItem(const JetSource& source, Scope& scope, const Scope* parent, bool nested)
{
    switch (source.kind) {
    case JetSource::Kind::Table: {
        if (!resolver || !*resolver)
            refuse("no table list to look [" + source.name + "] up in");
        std::optional<JetSourceInfo> info = (*resolver)(source.name);
        if (!info)
            refuse("no table or query named [" + source.name.substr(0, 80) + "]");
        ScopeSource s;
        s.tableName = info->name;
        // refName is what columns are qualified with: the alias if there is one, otherwise the
        // resolver's spelling of the name.
        s.refName = source.alias.empty() ? info->name : source.alias;
        s.columnsKnown = info->columnsKnown;
        s.columns = info->columns;
        // Columns are qualified by refName alone, so two equal ones couldn't be told apart; the
        // same table twice is fine under different aliases.
        for (const ScopeSource& other : scope.sources)
            if (schema::sameObjectName(other.refName, s.refName))
                refuse("two sources named [" + s.refName + "]");
        scope.sources.push_back(std::move(s));
        // Collects each table or query once for the whole Writer, by its real name and not its
        // alias.
        if (std::none_of(sources.begin(), sources.end(), [&](const std::string& n) { return n == info->name; }))
            sources.push_back(info->name);
        std::string out = quote(info->name);
        if (!source.alias.empty())
            out += " AS " + quote(source.alias);
        return out;
    }
    case JetSource::Kind::Derived: {
        ScopeSource s;
        s.refName = source.alias;
        // The inner query gets parent and not scope, so it can't read the sources beside it in the
        // same FROM.
        std::string inner = query(*source.derived, parent, &s.columns, &s.columnsKnown);
        scope.sources.push_back(std::move(s));
        return "(" + inner + ") AS " + quote(source.alias);
    }
    case JetSource::Kind::Join: {
        // The left side goes first, so scope.sources keeps the order of the text, which the marks
        // in covered rely on. A join on the right gets parentheses, as in A JOIN (B JOIN C ON ...)
        // ON ..., while one on the left groups that way by itself.
        std::string left = fromItem(*source.left, scope, parent, false);
        std::string right = fromItem(*source.right, scope, parent, true);
        static constexpr std::string_view joins[] = {" INNER JOIN ", " LEFT JOIN ", " RIGHT JOIN "};
        // ON may read every source of the FROM so far.
        Scope onScope = scope;
        // A copy taken after both sides were added, so ON sees them both. It has no covered list,
        // because reading a source in ON doesn't put its columns in the select list.
        onScope.parent = parent;
        onScope.covered = nullptr;
        const Written on = write(*source.on, &onScope);
        // The enum's value is the index into joins, so the two must keep the same order.
        std::string out = left + std::string(joins[static_cast<int>(source.join)]) + right + " ON " + on.sql;
        return nested ? "(" + out + ")" : out;
    }
    }
    refuse("a FROM item not understood");
}

// Writes the items after ORDER BY, for a SELECT, for RANK() or, when unionColumns is given, for a
// whole UNION.
std::string Writer::orderItems(const std::vector<JetOrderItem>& items, const Scope* scope, const std::vector<JetColumn>* unionColumns)
{
    std::string out;
    for (const JetOrderItem& item : items) {
        std::string sql;
        if (unionColumns) {
            // A UNION is ordered by its columns' names.
            if (item.expr->kind != JetExprKind::Name || item.expr->names.size() > 2)
                refuse("a UNION ordered by something other than its columns");
            // Only the last part counts: [Orders].[Total] is matched against a union column named
            // Total.
            const std::string& n = item.expr->names.back();
            const auto c = std::find_if(unionColumns->begin(), unionColumns->end(),
                                        [&](const JetColumn& col) { return schema::sameObjectName(col.name, n); });
            if (c == unionColumns->end())
                refuse("a UNION ordered by [" + n + "], which is not one of its columns");
            sql = quote(c->name);
        } else {
            // SQL engines read a bare number in ORDER BY as a column's position, so 2 would sort
            // by the second column.
            if (item.expr->kind == JetExprKind::Number)
                refuse("ORDER BY a constant");
            sql = write(*item.expr, scope).sql;
        }
        // The target's text for where nulls go follows the direction, so it must stand after DESC.
        out += (out.empty() ? "" : ", ") + sql + (item.descending ? " DESC" : "") +
               std::string(item.descending ? t_.descendingNulls : t_.ascendingNulls);
    }
    return out;
}

bool isAggregateQuery(const JetSelect& s)
{
    return !s.groupBy.empty() || s.having;
}

// Writes one SELECT. FROM comes first although it is printed later, because it fills the scope
// every other part reads. The select list is then gathered as Items, renamed where names collide,
// and joined; TOP decides the shape of the rest. named says whether generated names are written
// with AS.
std::string Writer::select(const JetSelect& s, const Scope* parent, const std::vector<JetOrderItem>* orderBy,
                           std::vector<JetColumn>* columns, bool* columnsKnown, bool named)
{
    Scope scope;
    scope.parent = parent;
    std::string from;
    for (const auto& item : s.from)
        from += (from.empty() ? "" : ", ") + fromItem(*item, scope, parent, false);
    // Sized once all sources are in, one mark for each; the select list sets the marks through
    // name().
    std::vector<bool> covered(scope.sources.size(), false);
    scope.covered = &covered;

    // The select list, with the names Jet gives its columns.
    struct Item {
        std::string sql;
        std::string name;      // Jet's name of the column ("" for an unknown *)
        std::string qualifier; // a column's source, for two columns of one name
        JetValueType type = JetValueType::Unknown;
        // Whether AS and the name are written after the SQL.
        bool aliased = false;
        // A plain column; only these are renamed to Source.Column when names collide.
        bool columnRef = false;
        int starGroup = -1; // the items a Table.* stands for
    };
    std::vector<Item> items;
    std::vector<std::string> starSql; // per star group: "T".*
    bool known = true;
    int exprCount = 0;
    for (const JetSelectItem& si : s.items) {
        const JetExpr& e = *si.expr;
        if (e.kind == JetExprKind::Star) {
            if (!si.alias.empty())
                refuse("an alias on *");
            // The group's number is its index in starSql, so it must be taken before the push
            // below.
            const int group = static_cast<int>(starSql.size());
            bool matched = false;
            for (std::size_t i = 0; i < scope.sources.size(); ++i) {
                const ScopeSource& src = scope.sources[i];
                if (!e.names.empty() && !schema::sameObjectName(src.refName, e.names[0]))
                    continue;
                matched = true;
                covered[i] = true;
                // A source with unknown columns adds no items, and the caller learns through
                // columnsKnown that the list is incomplete.
                if (!src.columnsKnown) {
                    known = false;
                    continue;
                }
                for (const JetColumn& c : src.columns)
                    items.push_back({quote(src.refName) + "." + quote(c.name), c.name, src.refName, c.type, false, true, group});
            }
            if (!matched)
                refuse(e.names.empty() ? "* without a source" : "[" + e.names[0] + "].* of no source of FROM");
            starSql.push_back(e.names.empty() ? "*" : quote(scope.sources[0].refName) + ".*");
            if (!e.names.empty())
                for (const ScopeSource& src : scope.sources)
                    if (schema::sameObjectName(src.refName, e.names[0]))
                        starSql.back() = quote(src.refName) + ".*";
            // No column was listed for this star, so one nameless item holds its place and the
            // star still reaches the list.
            if (items.empty() || items.back().starGroup != group)
                items.push_back({starSql.back(), "", "", JetValueType::Unknown, false, false, group});
            continue;
        }
        const Written w = write(e, &scope);
        Item item{w.sql, si.alias, "", w.type, !si.alias.empty(), false, -1};
        if (!item.aliased) {
            if (e.kind == JetExprKind::Name) {
                item.columnRef = true;
                item.name = e.names.back();
                // The spelling the source has.
                const std::size_t dot = w.sql.rfind(t_.identifierQuote(), w.sql.size() - 2);
                if (dot != std::string::npos) {
                    std::string last = w.sql.substr(dot + 1, w.sql.size() - dot - 2);
                    std::string undoubled;
                    for (std::size_t k = 0; k < last.size(); ++k) {
                        undoubled += last[k];
                        if (last[k] == t_.identifierQuote() && k + 1 < last.size() && last[k + 1] == t_.identifierQuote())
                            ++k;
                    }
                    item.name = undoubled;
                }
                item.qualifier = e.names.size() == 2 ? e.names[0] : "";
                if (e.names.size() == 2)
                    for (const ScopeSource& src : scope.sources)
                        if (schema::sameObjectName(src.refName, e.names[0]))
                            item.qualifier = src.refName;
            } else {
                // Numbers run from Expr1000 in the order of the unnamed expressions; columns and
                // aliased items take none. The name is recorded for the caller even when AS isn't
                // written.
                item.name = "Expr" + std::to_string(1000 + exprCount++);
                item.aliased = named;
            }
        }
        items.push_back(std::move(item));
    }
    // Two columns of one name: Jet calls both "Source.Column".
    auto countName = [&](const std::string& n) {
        return std::count_if(items.begin(), items.end(), [&](const Item& it) { return !it.name.empty() && schema::sameObjectName(it.name, n); });
    };
    // A star with a column that must be renamed can't stay a star, since its columns then need an
    // AS each. With ID in both A and B, SELECT * is written out with A.ID and B.ID as names.
    std::vector<bool> expandStar(starSql.size(), false);
    for (Item& it : items) {
        if (it.name.empty() || !it.columnRef || it.qualifier.empty() || countName(it.name) < 2)
            continue;
        if (it.starGroup >= 0)
            expandStar[static_cast<std::size_t>(it.starGroup)] = true;
    }
    // The renamed items go into a new list because countName reads items: renaming in place would
    // leave the second of two equal names with a count of 1, and it would keep its old name.
    std::vector<Item> finalItems;
    for (std::size_t k = 0; k < items.size(); ++k) {
        Item it = items[k];
        if (it.columnRef && !it.qualifier.empty() && countName(items[k].name) >= 2) {
            it.name = it.qualifier + "." + it.name;
            it.aliased = named;
        }
        finalItems.push_back(std::move(it));
    }
    // Collapse a Table.* nobody needs spelt out.
    std::string list;
    std::vector<JetColumn> out;
    std::vector<std::string> outSql;
    std::string namedList; // every column by its name, for TOP through RANK
    bool everyColumnNamed = true;
    for (std::size_t k = 0; k < finalItems.size(); ++k) {
        const Item& it = finalItems[k];
        if (!it.name.empty()) {
            out.push_back({it.name, it.type});
            outSql.push_back(it.sql);
            namedList += (namedList.empty() ? "" : ", ") + it.sql + " AS " + quote(it.name);
        } else {
            everyColumnNamed = false;
        }
        // The items of a star stand next to each other, so the first one writes the star and the
        // others are skipped. They still went into out above, so the caller knows the columns.
        if (it.starGroup >= 0 && (!named || !expandStar[static_cast<std::size_t>(it.starGroup)])) {
            if (k > 0 && finalItems[k - 1].starGroup == it.starGroup)
                continue;
            list += (list.empty() ? "" : ", ") + starSql[static_cast<std::size_t>(it.starGroup)];
            continue;
        }
        if (it.starGroup >= 0 && it.name.empty())
            refuse("two columns of one name under a * of unknown columns");
        list += (list.empty() ? "" : ", ") + it.sql;
        if (it.aliased)
            list += " AS " + quote(it.name);
    }
    // Checked after renaming, so it catches what that can't settle, such as one alias given twice.
    for (std::size_t k = 0; named && k < out.size(); ++k)
        for (std::size_t j = k + 1; j < out.size(); ++j)
            if (schema::sameObjectName(out[k].name, out[j].name))
                refuse("two columns named [" + out[k].name + "]");

    std::string distinct;
    if (s.rows == JetSelect::Rows::Distinct) {
        distinct = "DISTINCT ";
    } else if (s.rows == JetSelect::Rows::DistinctRow) {
        // Jet ignores DISTINCTROW when the columns come from every table.
        if (std::find(covered.begin(), covered.end(), false) != covered.end())
            distinct = "DISTINCT ";
    }
    // Jet's TOP n keeps the rows tied with the n-th; without WITH TIES the
    // rows are ranked: RANK() <= n is exactly those.
    const bool ordered = orderBy && !orderBy->empty();
    if (s.top >= 0 && s.topPercent)
        refuse("TOP n PERCENT, which " + std::string(t_.name()) + " has no equivalent of");
    // The target's own clause text shows whether it can keep ties. Without an ORDER BY there are
    // no ties to keep, and the plain limit will do.
    const bool ranked = s.top >= 0 && ordered && t_.limitWithOrderClause.find("WITH TIES") == std::string_view::npos;
    // Window functions are computed before DISTINCT, so duplicate rows would take up ranks that
    // Jet never counts.
    if (ranked && !distinct.empty())
        refuse("TOP with DISTINCT (Jet keeps ties; " + std::string(t_.name()) + " has no WITH TIES)");
    // The outer SELECT lists the columns by name to leave the rank out, which needs every name.
    if (ranked && !everyColumnNamed)
        refuse("TOP over a * of unknown columns (Jet keeps ties; " + std::string(t_.name()) + " has no WITH TIES)");
    // The loop above runs only for named queries, but ranking puts any query into a derived table,
    // where two equal names can't be told apart.
    if (ranked)
        for (std::size_t k = 0; k < out.size(); ++k)
            for (std::size_t j = k + 1; j < out.size(); ++j)
                if (schema::sameObjectName(out[k].name, out[j].name))
                    refuse("two columns named [" + out[k].name + "]");
    std::string sql = "SELECT " + distinct + (ranked ? namedList : list);
    // The DISTINCTROW decision is made, and reads in WHERE, GROUP BY or ORDER BY must not count as
    // selected columns.
    scope.covered = nullptr;
    const std::string rank = quote("kw_rank");
    if (ranked) {
        scope.outputNames = &out;
        scope.outputSql = &outSql;
        sql += ", RANK() OVER (ORDER BY " + orderItems(*orderBy, &scope, nullptr) + ") AS " + rank;
        // Cleared at once, so that WHERE, GROUP BY and HAVING can't take an output name for a
        // column.
        scope.outputNames = nullptr;
        scope.outputSql = nullptr;
    }
    if (!from.empty())
        sql += " FROM " + from;
    // WHERE filters rows before they are grouped, so no aggregate has a value there yet.
    if (s.where) {
        const Written w = write(*s.where, &scope);
        if (w.aggregate)
            refuse("an aggregate in WHERE");
        sql += " WHERE " + w.sql;
    }
    if (!s.groupBy.empty()) {
        sql += " GROUP BY ";
        for (std::size_t i = 0; i < s.groupBy.size(); ++i)
            sql += (i ? ", " : "") + write(*s.groupBy[i], &scope).sql;
    }
    if (s.having)
        sql += " HAVING " + write(*s.having, &scope).sql;
    if (ranked) {
        std::string names;
        for (const JetColumn& c : out)
            names += (names.empty() ? "" : ", ") + quote(c.name);
        // For TOP 3 over 9, 8, 7, 7, 5 the ranks are 1, 2, 3, 3, 5, so rank <= 3 keeps four rows,
        // the tie included. The outer ORDER BY is needed because a derived table's order doesn't
        // carry over.
        sql = "SELECT " + names + " FROM (" + sql + ") AS " + quote("kw_top") + " WHERE " + rank + " <= " + std::to_string(s.top) +
              " ORDER BY " + rank;
    } else {
        if (ordered) {
            // outputSql stays unset here: a SELECT's own ORDER BY can use an alias, so the name is
            // written and not the expression.
            scope.outputNames = &out;
            sql += " ORDER BY " + orderItems(*orderBy, &scope, nullptr);
        }
        // A negative top means there is no TOP, so TOP 0 still gets its clause. The form with WITH
        // TIES is kept for ordered queries, as ties are defined by the ORDER BY.
        if (s.top >= 0)
            sql += " " + fill1(ordered ? t_.limitWithOrderClause : t_.limitClause, std::to_string(s.top));
    }
    (void)isAggregateQuery;
    // out is moved away only now, since scope.outputNames pointed to it while ORDER BY was
    // written.
    if (columns)
        *columns = std::move(out);
    if (columnsKnown)
        *columnsKnown = known;
    return sql;
}

// A single SELECT takes the query's ORDER BY itself. A union's parts are written without one, and
// it follows the last part and applies to the whole result.
std::string Writer::query(const JetQuery& q, const Scope* parent, std::vector<JetColumn>* columns, bool* columnsKnown, bool named)
{
    if (q.selects.size() == 1)
        return select(q.selects[0], parent, &q.orderBy, columns, columnsKnown, named);
    std::string sql;
    std::vector<JetColumn> first;
    bool firstKnown = false;
    for (std::size_t i = 0; i < q.selects.size(); ++i) {
        // A part has no ORDER BY of its own here, so there would be no order to pick its top rows
        // by.
        if (q.selects[i].top >= 0)
            refuse("TOP in one SELECT of a UNION");
        std::vector<JetColumn> cols;
        bool known = false;
        // A union takes its column names from its first SELECT, so only that one writes generated
        // names.
        const std::string part = select(q.selects[i], parent, nullptr, &cols, &known, named && i == 0);
        if (i == 0) {
            first = cols;
            firstKnown = known;
        } else {
            // unionAll[i - 1] is the operator between SELECT i - 1 and SELECT i, so it has one
            // entry fewer than selects.
            sql += q.unionAll[i - 1] ? " UNION ALL " : " UNION ";
            // Compared only when both lists are complete; a * over unknown columns would give a
            // count that is too low.
            if (known && firstKnown && cols.size() != first.size())
                refuse("a UNION of SELECTs with different numbers of columns");
        }
        sql += part;
    }
    // No scope is passed: the ORDER BY of a union sees only the result's columns, not the sources
    // of its parts.
    if (!q.orderBy.empty())
        sql += " ORDER BY " + orderItems(q.orderBy, nullptr, &first);
    if (columns)
        *columns = first;
    if (columnsKnown)
        *columnsKnown = firstKnown;
    return sql;
}

} // namespace kelvara::sqlgen::jet
