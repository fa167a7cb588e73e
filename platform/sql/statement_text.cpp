/*
 * Reads SQL text just far enough to find table names in it and to parse structure commands on .dbf
 * files. Lexer cuts the text into tokens; quotedTokens(), dbfTableNames() and writtenTableName()
 * pick names out of that stream, while parseTableDdl() drives a DdlParser that fills a
 * DdlStatement. The parser looks one token ahead: tok is the token not yet consumed, and advance()
 * replaces it. A text that is not DDL on a quoted .dbf name gives nullopt, but once that name has
 * been read, anything unexpected throws SqlError instead.
 */
#include "platform/sql/statement_text.h"

#include "platform/sql/sql.h"

namespace sql {
namespace {

struct Token {
    enum Kind { Word, Quoted, Number, Punct, String, End } kind = End;
    QString text;   // Quoted: the name without quotes; Word: upper-cased
    int position = 0;
};

// A small lexer: enough of SQL's surface to find names and read DDL.
class Lexer {
public:
    // Keeps a reference, not a copy, so the text must outlive the lexer.
    explicit Lexer(const QString& text) : s(text) {}

    // Returns End once the text is used up, and again on each later call, so loops can simply test
    // for it. Position is taken after blanks and comments are skipped, which makes it the offset
    // of the token's own first character.
    Token next()
    {
        skipSpaceAndComments();
        Token t;
        t.position = int(i);
        if (i >= s.size())
            return t;
        const QChar c = s[i];
        // Double quotes, backticks and square brackets all give Quoted; only single quotes give
        // String, which keeps literal text from being taken for a table name.
        if (c == u'"' || c == u'\'' || c == u'`' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            ++i;
            QString body;
            while (i < s.size()) {
                if (s[i] == close) {
                    // A doubled quote stands for one quote inside the name: "a""b" yields a"b.
                    // Brackets have no such escape, so the first ] ends the name. If the closing
                    // mark is missing, the token runs to the end of the text.
                    if (close != u']' && i + 1 < s.size() && s[i + 1] == close) {
                        body += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                body += s[i++];
            }
            t.kind = c == u'\'' ? Token::String : Token::Quoted;
            t.text = body;
            return t;
        }
        if (c.isLetter() || c == u'_') {
            const qsizetype b = i;
            while (i < s.size() && (s[i].isLetterOrNumber() || s[i] == u'_' || s[i] == u'$'))
                ++i;
            t.kind = Token::Word;
            // Upper-casing here lets keywords be compared directly, whatever case they were typed
            // in.
            t.text = s.mid(b, i - b).toUpper();
            return t;
        }
        if (c.isDigit() || (c == u'.' && i + 1 < s.size() && s[i + 1].isDigit())) {
            const qsizetype b = i;
            // Takes digits and points without checking their form, so 1.2.3 is one token; number()
            // rejects it later. A sign is not included and arrives as a separate Punct.
            while (i < s.size() && (s[i].isDigit() || s[i] == u'.'))
                ++i;
            t.kind = Token::Number;
            t.text = s.mid(b, i - b);
            return t;
        }
        ++i;
        t.kind = Token::Punct;
        t.text = QString(c);
        return t;
    }

private:
    void skipSpaceAndComments()
    {
        // Loops because blanks and comments may alternate; it returns only when neither starts at
        // i. An unclosed block comment swallows the rest of the text.
        for (;;) {
            while (i < s.size() && s[i].isSpace())
                ++i;
            if (s.mid(i, 2) == u"--") {
                while (i < s.size() && s[i] != u'\n')
                    ++i;
            } else if (s.mid(i, 2) == u"/*") {
                const qsizetype e = s.indexOf(u"*/", i + 2);
                i = e < 0 ? s.size() : e + 2;
            } else {
                return;
            }
        }
    }

    const QString& s;
    qsizetype i = 0;
};

// The length test refuses a bare ".dbf", which has no name before the extension.
bool namesDbf(const QString& name)
{
    return name.size() > 4 && name.endsWith(u".dbf", Qt::CaseInsensitive);
}

// Reads the DDL body after its table name.
class DdlParser {
public:
    // Nothing is read yet: tok stays End until the first advance(). Results go straight into the
    // caller's DdlStatement, which must outlive the parser.
    DdlParser(const QString& text, DdlStatement& out) : lex(text), st(out) {}

    Token tok;
    Lexer lex;
    DdlStatement& st;

    void advance() { tok = lex.next(); }

    // The error carries st.path, so parseTableDdl() sets the path before it calls anything that
    // can fail.
    [[noreturn]] void fail(const QString& what, const QString& column = {})
    {
        throw SqlError(QStringLiteral("Comanda de structura gresita (%1)").arg(what), st.path, column);
    }

    // The kind is compared as well as the text, so a quoted "(" is not taken for punctuation, nor
    // a quoted "DROP" for a keyword. isWord() needs its argument in capitals, because Word tokens
    // are upper-cased.
    bool isPunct(const char* p) const { return tok.kind == Token::Punct && tok.text == QLatin1String(p); }
    bool isWord(const char* w) const { return tok.kind == Token::Word && tok.text == QLatin1String(w); }

    void expectPunct(const char* p, const QString& column = {})
    {
        if (!isPunct(p))
            fail(QStringLiteral("lipseste \"%1\"").arg(QLatin1String(p)), column);
        advance();
    }

    // Accepts only what fits an int: 10.5 or a number too large makes toInt() fail and raises the
    // error. The token is consumed only on success.
    int number(const QString& column)
    {
        if (tok.kind != Token::Number)
            fail(QStringLiteral("lipseste o dimensiune"), column);
        bool ok = false;
        const int v = tok.text.toInt(&ok);
        if (!ok)
            fail(QStringLiteral("dimensiune gresita %1").arg(tok.text), column);
        advance();
        return v;
    }

    QString columnName()
    {
        if (tok.kind != Token::Word && tok.kind != Token::Quoted)
            fail(QStringLiteral("lipseste numele coloanei"));
        // Quoted names are upper-cased too, so "Cod" and cod become the same column and the
        // duplicate check in parseTableDdl() can use plain equality.
        QString n = tok.text.toUpper();
        advance();
        return n;
    }

    // Reads one name, type and optional size, leaving tok on whatever follows. Types that take no
    // size do not look for a parenthesis, so INTEGER(5) leaves "(" behind and the caller rejects
    // it.
    ColumnDef column()
    {
        ColumnDef c;
        c.name = columnName();
        if (tok.kind != Token::Word)
            fail(QStringLiteral("lipseste tipul coloanei"), c.name);
        const QString type = tok.text;
        advance();
        // Returns false, consuming nothing, when no parenthesis follows, so the caller can put in
        // its defaults. With only a width given, d keeps its 0: FLOAT(10) means 10,0, while plain
        // FLOAT means 20,4.
        auto sizes = [&](int& w, int& d, bool decimalsAllowed) {
            if (!isPunct("("))
                return false;
            advance();
            w = number(c.name);
            if (decimalsAllowed && isPunct(",")) {
                advance();
                d = number(c.name);
            }
            expectPunct(")", c.name);
            return true;
        };
        if (type == u"CHAR" || type == u"VARCHAR" || type == u"CHARACTER") {
            c.type = 'C';
            // Decimals are not allowed here, so CHAR(10,2) fails at the comma, where ")" is
            // expected.
            if (!sizes(c.width, c.decimals, false))
                c.width = 1;
            if (c.width < 1 || c.width > 254)
                fail(QStringLiteral("latime %1 nepermisa").arg(c.width), c.name);
        } else if (type == u"DECIMAL" || type == u"NUMERIC") {
            c.type = 'N';
            if (!sizes(c.width, c.decimals, true)) {
                c.width = 10;
                c.decimals = 0;
            }
        } else if (type == u"INTEGER" || type == u"INT") {
            c.type = 'N';
            c.width = 11;
        } else if (type == u"SMALLINT") {
            c.type = 'N';
            c.width = 6;
        } else if (type == u"FLOAT" || type == u"DOUBLE") {
            c.type = 'F';
            if (!sizes(c.width, c.decimals, true)) {
                c.width = 20;
                c.decimals = 4;
            }
        } else if (type == u"DATE") {
            c.type = 'D';
            c.width = 8;
        } else if (type == u"BOOLEAN" || type == u"LOGICAL") {
            c.type = 'L';
            c.width = 1;
        } else {
            fail(QStringLiteral("tip necunoscut %1").arg(type), c.name);
        }
        if (c.type == 'N' || c.type == 'F') {
            // Decimals must leave two positions, for the point and at least one digit before it:
            // DECIMAL(10,8) passes, DECIMAL(10,9) does not. Without decimals any width from 1 to
            // 20 is accepted.
            if (c.width < 1 || c.width > 20 || c.decimals < 0
                || (c.decimals > 0 && c.decimals > c.width - 2))
                fail(QStringLiteral("dimensiuni nepermise %1,%2").arg(c.width).arg(c.decimals), c.name);
        }
        return c;
    }
};

} // namespace

// Doubles the quotes inside the path, the form Lexer::next() turns back into the same path.
QString quotedTable(const QString& path)
{
    QString q = path;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

std::vector<QuotedToken> quotedTokens(const QString& sqlText)
{
    std::vector<QuotedToken> out;
    Lexer lex(sqlText);
    for (Token t = lex.next(); t.kind != Token::End; t = lex.next())
        if (t.kind == Token::Quoted)
            out.push_back({t.text, t.position});
    return out;
}

QStringList dbfTableNames(const QString& sqlText)
{
    QStringList names;
    // Duplicates are compared without regard to case; the spelling that appears first is the one
    // returned.
    for (const QuotedToken& t : quotedTokens(sqlText))
        if (namesDbf(t.text) && !names.contains(t.text, Qt::CaseInsensitive))
            names << t.text;
    return names;
}

QString writtenTableName(const QString& sqlText)
{
    Lexer lex(sqlText);
    Token t = lex.next();
    if (t.kind != Token::Word)
        return {};
    const QString verb = t.text;
    if (verb != u"INSERT" && verb != u"UPDATE" && verb != u"DELETE" && verb != u"REPLACE")
        return {};
    // Skips the words between the verb and the name, such as INTO, FROM or OR REPLACE INTO, and
    // stops at the first token of another kind. If that is not a quoted .dbf name, the result is
    // empty.
    for (t = lex.next(); t.kind == Token::Word; t = lex.next()) {
    }
    return t.kind == Token::Quoted && namesDbf(t.text) ? t.text : QString();
}

std::optional<DdlStatement> parseTableDdl(const QString& sqlText)
{
    // The parser writes into st by reference, so st has to be declared first.
    DdlStatement st;
    DdlParser p(sqlText, st);
    p.advance();
    if (p.isWord("CREATE"))
        st.kind = DdlStatement::Create;
    else if (p.isWord("ALTER"))
        st.kind = DdlStatement::Alter;
    else if (p.isWord("DROP"))
        st.kind = DdlStatement::Drop;
    else
        return std::nullopt;
    p.advance();
    if (!p.isWord("TABLE"))
        return std::nullopt;
    p.advance();
    // CREATE needs IF NOT EXISTS; ALTER and DROP take IF EXISTS. Any other wording still returns
    // nullopt, since the table name has not been seen.
    if (p.isWord("IF")) {
        p.advance();
        if (st.kind == DdlStatement::Create) {
            if (!p.isWord("NOT"))
                return std::nullopt;
            p.advance();
        }
        if (!p.isWord("EXISTS"))
            return std::nullopt;
        p.advance();
        st.ifClause = true;
    }
    // The dividing point: up to here a mismatch means the statement is not ours, after it a
    // mismatch is an error in the statement.
    if (p.tok.kind != Token::Quoted || !namesDbf(p.tok.text))
        return std::nullopt;
    st.path = p.tok.text;
    p.advance();

    switch (st.kind) {
    case DdlStatement::Create:
        // At least one column is required, since column() fails on an immediate ")". A comma just
        // before the closing parenthesis fails the same way.
        p.expectPunct("(");
        for (;;) {
            ColumnDef c = p.column();
            for (const ColumnDef& o : st.columns)
                if (o.name == c.name)
                    p.fail(QStringLiteral("coloana %1 apare de doua ori").arg(c.name), c.name);
            st.columns.push_back(c);
            if (p.isPunct(",")) {
                p.advance();
                continue;
            }
            p.expectPunct(")");
            break;
        }
        break;
    case DdlStatement::Alter:
        for (;;) {
            if (p.isWord("ADD")) {
                p.advance();
                if (p.isWord("COLUMN"))
                    p.advance();
                // The index is taken before the push, so it is the place the new column is about
                // to get. For ADD a INT, DROP b, ADD c DATE the order becomes (true,0), (false,0),
                // (true,1).
                st.order.push_back({true, int(st.columns.size())});
                st.columns.push_back(p.column());
            } else if (p.isWord("DROP")) {
                p.advance();
                if (p.isWord("COLUMN"))
                    p.advance();
                st.order.push_back({false, int(st.drops.size())});
                st.drops << p.columnName();
            } else {
                p.fail(QStringLiteral("se astepta ADD sau DROP"));
            }
            if (p.isPunct(",")) {
                p.advance();
                continue;
            }
            break;
        }
        break;
    case DdlStatement::Drop:
        break;
    }
    // One closing semicolon is allowed; a second one, or another statement after it, is reported
    // as unexpected text.
    if (p.isPunct(";"))
        p.advance();
    if (p.tok.kind != Token::End)
        p.fail(QStringLiteral("text neasteptat dupa comanda: %1").arg(p.tok.text));
    return st;
}

} // namespace sql
