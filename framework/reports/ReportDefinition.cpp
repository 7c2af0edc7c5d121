/*
 * Turns the XML text of a report into a Definition and back, refusing a file at the first fault
 * found. load reads a file within the size limit and hands it to parse, which runs prescan over
 * the raw bytes and then a Reader over the XML. The Reader goes forward once, each read method
 * taking its element to the end tag, and checks the fit on the page when the root has ended.
 * serialize writes the same vocabulary and save puts it on disk. The tables of names at the top
 * serve both directions, so reading, writing and the public lists of names agree.
 */
#include "ReportDefinition.h"
#include "core/SafeFile.h"
#include "data/SqlDialect.h"

#include <QFile>
#include <QFileInfo>
#include <QRectF>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace Report {
namespace {

// A plain name of a column of the query's rows: what groups and the delivery fields may name.
bool isColumnName(const QString& name)
{
    // The first character may not be a digit: "1A" is refused and "A1" passes. isLetter alone
    // would let an accented letter through, but the scan below covers the first character again
    // and holds the whole name to ASCII.
    if (name.isEmpty() || name.size() > 63 || !(name[0].isLetter() || name[0] == u'_'))
        return false;
    // A dot, a blank or a quote fails here, so a qualified name such as T.CODE is refused. A
    // caller that allows blanks around a name trims it first.
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        return c.unicode() < 128 && (c.isLetterOrNumber() || c == u'_' || c == u'$');
    });
}

// The element name of each item type, looked up by readItem in one direction and itemTypeName in
// the other. A type without an entry cannot be read, and itemTypeName gives an empty name for it.
const std::vector<std::pair<ItemType, QString>> kItemTypes = {
    {ItemType::Text, QStringLiteral("text")},          {ItemType::Field, QStringLiteral("field")},
    {ItemType::Parameter, QStringLiteral("parameter")}, {ItemType::PageNumber, QStringLiteral("page-number")},
    {ItemType::Date, QStringLiteral("date")},          {ItemType::Line, QStringLiteral("line")},
    {ItemType::Box, QStringLiteral("box")},            {ItemType::Count, QStringLiteral("count")},
    {ItemType::Sum, QStringLiteral("sum")},            {ItemType::PageOfPages, QStringLiteral("page-of-pages")},
};
// The values of a band's "type" attribute, matched exactly, case included.
const std::vector<std::pair<BandType, QString>> kBandTypes = {
    {BandType::Title, QStringLiteral("title")},
    {BandType::PageHeader, QStringLiteral("page-header")},
    {BandType::GroupHeader, QStringLiteral("group-header")},
    {BandType::Detail, QStringLiteral("detail")},
    {BandType::GroupFooter, QStringLiteral("group-footer")},
    {BandType::Summary, QStringLiteral("summary")},
    {BandType::PageFooter, QStringLiteral("page-footer")},
};
// The paper sizes a file may name. The Reader refuses a name that is not here, while pageSizeOf
// turns it into A4.
const std::vector<std::pair<QPageSize::PageSizeId, QString>> kPageSizes = {
    {QPageSize::A4, QStringLiteral("A4")},
    {QPageSize::A3, QStringLiteral("A3")},
    {QPageSize::A5, QStringLiteral("A5")},
    {QPageSize::Letter, QStringLiteral("Letter")},
    {QPageSize::Legal, QStringLiteral("Legal")},
};

// Keeps the order of the table, which is the order shown in the "use one of" messages and in the
// public lists of names.
template <class E>
QStringList names(const std::vector<std::pair<E, QString>>& table)
{
    QStringList list;
    for (const auto& [value, name] : table)
        list << name;
    return list;
}

// Faults in the contents end here. Methods that return a value, such as boolean and choice, finish
// with a call of fail and no return after it: that works only because fail and this function are
// [[noreturn]].
[[noreturn]] void refuse(const QString& file, qint64 line, qint64 column, const QString& element,
                         const QString& what)
{
    const QString at = element.isEmpty() ? QString() : QStringLiteral(", elemento <%1>").arg(element);
    // The position goes out both as fields and inside the message; the column is only in the
    // fields. The element and the explanation are filled in by one arg call, so a "%" with a digit
    // in one is not taken as the place of the other.
    throw EDefinitionError(DefinitionFault{file, line, column, what},
                           QStringLiteral("O arquivo de relatório '%1' é inválido (linha %2%3): %4")
                               .arg(file)
                               .arg(line)
                               .arg(at, what));
}

// One pass over the bytes before the XML parser sees them: counts elements and attributes and
// measures attribute values, so that a file built to make the parser slow is refused at once.
// Declarations (<!DOCTYPE>, entities) have no use in a definition and are refused too.
void prescan(const QByteArray& xml, const QString& file)
{
    using L = DefinitionLimits;
    // Text is outside any tag, Tag inside a start tag, Value inside a quoted value, Skip inside
    // something with nothing to count. For a tag with b="x>y" the '=' counts one attribute, the
    // quote opens Value, the '>' in it is passed over, the second quote returns to Tag, and only
    // the last '>' returns to Text.
    enum class State { Text, Tag, Value, Skip };
    State state = State::Text;
    const char* skipUntil = nullptr; // the end of the comment, CDATA section or instruction being skipped
    char quote = 0;
    // lineStart is the offset of the current line's first byte, so i - lineStart + 1 is a column
    // counted in bytes from 1. tagLine keeps where the tag opened, since a long tag may pass the
    // attribute limit several lines below.
    qint64 line = 1, lineStart = 0, valueStart = 0, tagLine = 1;
    int elements = 0, attributes = 0;
    const char* data = xml.constData();
    const qint64 size = xml.size();
    // The length is compared first, so a '<' among the last bytes of the file never makes memcmp
    // read beyond the end.
    const auto startsWith = [&](qint64 at, const char* text) {
        const auto n = qint64(std::strlen(text));
        return at + n <= size && std::memcmp(data + at, text, size_t(n)) == 0;
    };
    for (qint64 i = 0; i < size; ++i) {
        const char c = data[i];
        // Comes before the switch so that line breaks inside values, comments and CDATA count too;
        // otherwise the later faults would name a wrong line.
        if (c == '\n') {
            ++line;
            lineStart = i + 1;
        }
        switch (state) {
        case State::Text:
            if (c != '<')
                break;
            // Comments and CDATA sections begin with the same two characters as a declaration, so
            // both must be tested before the branch that refuses declarations.
            if (startsWith(i, "<!--")) {
                state = State::Skip, skipUntil = "-->";
            } else if (startsWith(i, "<![CDATA[")) {
                state = State::Skip, skipUntil = "]]>";
            } else if (startsWith(i, "<?")) {
                state = State::Skip, skipUntil = "?>";
            } else if (startsWith(i, "<!")) {
                refuse(file, line, i - lineStart + 1, QString(),
                       QStringLiteral("declarações <!...> não são aceitas."));
            } else if (startsWith(i, "</")) {
                // An end tag holds nothing to count. In the Text state it must be told from a
                // start tag, or each element with contents would count twice.
                state = State::Skip, skipUntil = ">";
            } else {
                // Exactly kElements elements pass and the next one is refused. The attribute count
                // starts again with each start tag.
                if (++elements > L::kElements)
                    refuse(file, line, i - lineStart + 1, QString(),
                           QStringLiteral("o arquivo tem mais de %1 elementos.").arg(L::kElements));
                state = State::Tag, attributes = 0, tagLine = line;
            }
            break;
        case State::Tag:
            if (c == '"' || c == '\'') {
                state = State::Value, quote = c, valueStart = i + 1;
            } else if (c == '=') {
                // Outside quotes each '=' stands for one attribute. An '=' inside a value, common
                // in formats and texts, is met in the Value state and not counted.
                if (++attributes > L::kAttributesPerElement)
                    refuse(file, line, i - lineStart + 1, QString(),
                           QStringLiteral(
                               "um elemento tem mais de %1 atributos (o elemento começa na linha %2).")
                               .arg(L::kAttributesPerElement)
                               .arg(tagLine));
            } else if (c == '>') {
                state = State::Text;
            }
            break;
        case State::Value:
            // Only the kind of quote that opened the value closes it, so an apostrophe may stand
            // inside double quotes. The quote is tested before the length: a value of exactly
            // kAttributeBytes bytes has its closing quote at valueStart + kAttributeBytes and
            // passes.
            if (c == quote)
                state = State::Tag;
            else if (i - valueStart >= L::kAttributeBytes)
                refuse(file, line, i - lineStart + 1, QString(),
                       QStringLiteral("o valor de um atributo passa de %1 bytes.").arg(L::kAttributeBytes));
            break;
        case State::Skip:
            if (c == skipUntil[0] && startsWith(i, skipUntil)) {
                // Stops on the last character of the terminator, as the loop's own ++i steps past
                // it: for "-->" i grows by 2 here and by 1 there. No terminator holds a line
                // break, so the line count misses nothing.
                i += qint64(std::strlen(skipUntil)) - 1;
                state = State::Text;
            }
            break;
        }
    }
}

// Reads one file; every fault throws with the file, the line and the element.
class Reader
{
public:
    Reader(const QByteArray& xml, const QString& fileName) : m_xml(xml), m_file(fileName) {}

    // Runs once for each Reader, since the parser only moves forward. The children of the root are
    // taken as they come: the page may follow the bands, but the groups must precede a band or
    // total that names one, because those names are looked up among the groups read so far.
    Definition read()
    {
        if (!nextElement())
            fail(QStringLiteral("o arquivo não tem o elemento <report>."));
        if (m_xml.name() != u"report")
            fail(QStringLiteral("o elemento raiz deve ser <report>."));
        // Must be read while the parser stands on the start tag; the next readNext leaves it.
        const auto attrs = attributes({"version", "code", "title"});
        bool ok = false;
        const int version = required(attrs, "version").toInt(&ok);
        // One version is accepted, neither older nor newer. Text that is not a whole number leaves
        // ok false and gets the same message.
        if (!ok || version != Definition::kVersion)
            fail(QStringLiteral("versão \"%1\" não suportada (esperada %2).")
                     .arg(attrs.value(QStringLiteral("version")))
                     .arg(Definition::kVersion));
        Definition d;
        d.code = required(attrs, "code");
        d.title = required(attrs, "title");
        // A page that was read leaves nothing in the Definition to tell it from the defaults, so a
        // flag is needed to refuse a second one.
        bool seenPage = false, seenQuery = false;
        while (nextChild()) {
            const QString name = m_xml.name().toString();
            if (name == u"page" && !seenPage) {
                readPage(d);
                seenPage = true;
            } else if (name == u"query" && !seenQuery) {
                readQuery(d);
                seenQuery = true;
            } else if (name == u"groups" && d.groups.empty()) {
                readGroups(d);
            } else if (name == u"bands" && d.bands.empty()) {
                readBands(d);
            } else {
                fail(QStringLiteral("elemento inesperado ou repetido."));
            }
        }
        // The parser now stands at the end of the root, so the fault is given the line where the
        // root began instead of the current one.
        if (!seenQuery)
            fail(QStringLiteral("falta o elemento <query>."), m_rootLine);
        if (d.bands.empty())
            fail(QStringLiteral("falta o elemento <bands> com ao menos uma faixa."), m_rootLine);
        // Waits until the whole root is read, since the page size and margins may come after the
        // items they limit.
        checkFits(d);
        checkEnd();
        return d;
    }

private:
    using Attrs = std::map<QString, QString>;
    // value gives an empty string both for an absent attribute and for an empty one; has tells
    // them apart. number and choice ask has, so x="" is a fault, while boolean does not, so
    // bold="" is simply false.
    struct AttrMap
    {
        Attrs values;
        QString value(const QString& key) const
        {
            const auto it = values.find(key);
            return it == values.end() ? QString() : it->second;
        }
        bool has(const char* key) const { return values.count(QString::fromLatin1(key)) > 0; }
    };

    [[noreturn]] void fail(const QString& what, qint64 line = -1, qint64 column = 0) const
    {
        // With a given line the element's name is left out, because the parser has often moved on
        // and would name another element. Without one, the parser's present position and element
        // are reported.
        if (line >= 0)
            refuse(m_file, line, column, QString(), what);
        refuse(m_file, m_xml.lineNumber(), m_xml.columnNumber(), m_xml.name().toString(), what);
    }

    void checkSyntax()
    {
        // Must follow a readNext before its token is used: after an error the parser reports
        // atEnd, and nextChild would take a broken file for the end of the element. The final dot
        // of the parser's text is dropped because the message adds its own.
        if (m_xml.hasError())
            fail(QStringLiteral("XML mal formado: %1.")
                     .arg(m_xml.errorString().remove(QRegularExpression(QStringLiteral("\\.$")))));
    }

    // After the root only blanks, comments and processing instructions.
    void checkEnd()
    {
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            // The parser's own complaint here is "extra content": say it in the user's words.
            if (m_xml.hasError() || m_xml.isStartElement() || (m_xml.isCharacters() && !m_xml.isWhitespace()))
                fail(QStringLiteral("há conteúdo depois do elemento <report>."), m_xml.lineNumber(),
                     m_xml.columnNumber());
        }
    }

    // Moves to the next start element anywhere (only used for the root).
    bool nextElement()
    {
        // The XML declaration and any comments before the root are passed over.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            checkSyntax();
            if (m_xml.isStartElement()) {
                m_rootLine = m_xml.lineNumber();
                return true;
            }
        }
        return false;
    }

    // Moves to the next child of the current element; false at its end. Text other than blanks is a fault.
    bool nextChild()
    {
        // Keeps no depth: the first end tag met is taken as that of the current element. A child
        // given to the caller must therefore be read to its own end tag, by noChildren,
        // textContent or a loop of nextChild, before the next call. Otherwise the child's end
        // would pass for the parent's and the siblings left would be read at the wrong level.
        while (true) {
            m_xml.readNext();
            checkSyntax();
            if (m_xml.isStartElement())
                return true;
            if (m_xml.isEndElement() || m_xml.atEnd())
                return false;
            if (m_xml.isCharacters() && !m_xml.isWhitespace())
                fail(QStringLiteral("texto fora de lugar: \"%1\".").arg(m_xml.text().trimmed().left(40)));
        }
    }

    AttrMap attributes(std::initializer_list<const char*> allowed)
    {
        // Refuses a name outside the allowed list, so a misspelt attribute is reported instead of
        // silently leaving a default in force. An empty list means that the element takes no
        // attributes.
        AttrMap map;
        for (const QXmlStreamAttribute& a : m_xml.attributes()) {
            const QString key = a.name().toString();
            bool known = false;
            for (const char* k : allowed)
                known = known || key == QLatin1String(k);
            if (!known)
                fail(QStringLiteral("atributo desconhecido \"%1\".").arg(key));
            // Titles, names and formats are what a person types: a length of that kind, no more.
            const int limit = key == u"title" ? DefinitionLimits::kTitleChars : DefinitionLimits::kNameChars;
            // Counts characters of the decoded value, where prescan counted raw bytes: an escaped
            // ampersand is 5 bytes there and 1 character here.
            if (a.value().size() > limit)
                fail(QStringLiteral("o atributo \"%1\" passa de %2 caracteres.").arg(key).arg(limit));
            map.values[key] = a.value().toString();
        }
        return map;
    }

    // A value of blanks counts as missing. The trimmed value is returned, so code=" R1 " gives
    // "R1".
    QString required(const AttrMap& attrs, const char* key)
    {
        const QString value = attrs.value(QString::fromLatin1(key)).trimmed();
        if (value.isEmpty())
            fail(QStringLiteral("falta o atributo \"%1\".").arg(QLatin1String(key)));
        return value;
    }

    static constexpr double kMaxLength = 1000; // mm: more than any page's side

    // The fallback is returned as it is, without the range check, and only for an absent
    // attribute; one that is present but empty is refused as not a number.
    double number(const AttrMap& attrs, const char* key, double fallback, double min, double max)
    {
        if (!attrs.has(key))
            return fallback;
        bool ok = false;
        const double v = attrs.value(QString::fromLatin1(key)).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v) || v < min || v > max)
            fail(QStringLiteral("o atributo \"%1\" deve ser um número entre %2 e %3 (encontrado \"%4\").")
                     .arg(QLatin1String(key))
                     .arg(min)
                     .arg(max)
                     .arg(attrs.value(QString::fromLatin1(key))));
        return v;
    }

    // Takes just the two words in lower case: "1" or "True" is a fault, not a guess.
    bool boolean(const AttrMap& attrs, const char* key)
    {
        const QString v = attrs.value(QString::fromLatin1(key));
        if (v.isEmpty() || v == u"false")
            return false;
        if (v == u"true")
            return true;
        fail(QStringLiteral("o atributo \"%1\" deve ser \"true\" ou \"false\".").arg(QLatin1String(key)));
    }

    // The fallback stands for an absent attribute only. An empty or unknown value is refused with
    // the list of accepted names.
    template <class E>
    E choice(const AttrMap& attrs, const char* key, const std::vector<std::pair<E, QString>>& table, E fallback)
    {
        if (!attrs.has(key))
            return fallback;
        const QString v = attrs.value(QString::fromLatin1(key));
        for (const auto& [value, name] : table)
            if (name == v)
                return value;
        fail(QStringLiteral("o atributo \"%1\" deve ser um de: %2.").arg(QLatin1String(key), names(table).join(u", ")));
    }

    // Returns the text untrimmed and leaves the parser on the end tag, so the element counts as
    // read for the caller's nextChild. Comments inside the text are skipped.
    QString textContent(int limit)
    {
        QString text;
        // Noted before the loop moves the parser, so that a text that is too long is reported
        // where its element starts.
        const qint64 line = m_xml.lineNumber(), column = m_xml.columnNumber();
        while (true) {
            m_xml.readNext();
            checkSyntax();
            // The text may come in several pieces, for instance when a CDATA section stands beside
            // plain text, so the limit is tested on the sum after each piece.
            if (m_xml.isCharacters() && (text += m_xml.text()).size() > limit)
                fail(QStringLiteral("o texto passa de %1 caracteres.").arg(limit), line, column);
            if (m_xml.isCharacters())
                continue;
            else if (m_xml.isStartElement())
                fail(QStringLiteral("elemento inesperado dentro de um texto."));
            else if (m_xml.isEndElement() || m_xml.atEnd())
                return text;
        }
    }

    // Needed even where no contents are expected: it moves the parser to the end tag of the
    // current element, which the caller's nextChild depends on. Text other than blanks is refused
    // on the way.
    void noChildren()
    {
        if (nextChild())
            fail(QStringLiteral("elemento inesperado."));
    }

    void readPage(Definition& d)
    {
        // Kept for checkFits, which finds margins that leave no room only after the whole file is
        // read.
        m_pageLine = m_xml.lineNumber();
        const auto a = attributes({"size", "orientation", "left", "top", "right", "bottom", "font", "font-size"});
        // The values already in d are the fallbacks, so an attribute left out keeps the default of
        // the Definition.
        d.pageSize = choice(a, "size", kPageSizes, d.pageSize);
        d.orientation = choice(a, "orientation",
                               std::vector<std::pair<QPageLayout::Orientation, QString>>{
                                   {QPageLayout::Portrait, QStringLiteral("portrait")},
                                   {QPageLayout::Landscape, QStringLiteral("landscape")}},
                               d.orientation);
        // Unlike the attributes around them, margins left out of a page element become 10 mm
        // whatever d held. Each is limited on its own here; what they leave together is checked in
        // checkFits.
        d.margins = QMarginsF(number(a, "left", 10, 0, 100), number(a, "top", 10, 0, 100),
                              number(a, "right", 10, 0, 100), number(a, "bottom", 10, 0, 100));
        if (a.has("font"))
            d.fontFamily = required(a, "font");
        d.fontSize = number(a, "font-size", d.fontSize, 4, 72);
        noChildren();
    }

    void readQuery(Definition& d)
    {
        attributes({});
        while (nextChild()) {
            if (m_xml.name() != u"sql")
                fail(QStringLiteral("dentro de <query> só há elementos <sql>."));
            const auto a = attributes({"database", "for"});
            // Without the attribute the key is empty, which marks the default text.
            const QString db = a.value(QStringLiteral("database"));
            if (!QueryVariants::ofKey(db))
                fail(QStringLiteral("banco de dados \"%1\" desconhecido (use interbase, oracle ou mssql, ou "
                                    "nenhum para o texto padrão).")
                         .arg(db));
            const QString use = a.value(QStringLiteral("for"));
            if (!use.isEmpty() && use != QLatin1String("count"))
                fail(QStringLiteral("for=\"%1\" desconhecido (use count para o texto da contagem, ou nada para o "
                                    "texto do relatório).")
                         .arg(use));
            const bool count = !use.isEmpty();
            // One text for each pair of database and purpose: oracle may have a report text and a
            // count text, but not two of either.
            for (const QueryText& q : d.queries)
                if (q.database == db && q.forCount == count)
                    fail(count ? QStringLiteral("há dois textos de contagem para o mesmo banco de dados.")
                               : QStringLiteral("há dois textos de consulta para o mesmo banco de dados."));
            // Taken before textContent moves the parser, for the fault below.
            const qint64 line = m_xml.lineNumber();
            const QString text = textContent(DefinitionLimits::kSqlChars).trimmed();
            if (text.isEmpty())
                fail(QStringLiteral("texto de consulta vazio."), line);
            d.queries.push_back({db, text, count});
        }
        // queryFor passes over the count texts, so a file whose only default text has for="count"
        // is refused too.
        if (d.queryFor(QString()).isEmpty())
            fail(QStringLiteral("falta o texto de consulta padrão (<sql> sem \"database\")."));
    }

    void readGroups(Definition& d)
    {
        attributes({});
        while (nextChild()) {
            if (m_xml.name() != u"group")
                fail(QStringLiteral("dentro de <groups> só há elementos <group>."));
            const auto a = attributes({"name", "expression", "repeat-header", "delivery", "code-field", "name-field",
                                       "email-field", "period-field"});
            Group g;
            g.name = required(a, "name");
            g.expression = required(a, "expression");
            g.repeatHeader = boolean(a, "repeat-header");
            g.delivery = boolean(a, "delivery");
            if (g.delivery) {
                // g is not in d.groups yet, so whatever deliveryGroup finds is an earlier group.
                if (d.deliveryGroup())
                    fail(QStringLiteral("só um grupo pode ser o grupo de envio (delivery=\"true\")."));
                // The period is the only optional field of the recipient; it stays empty when not
                // given.
                g.codeField = required(a, "code-field");
                g.nameField = required(a, "name-field");
                g.emailField = required(a, "email-field");
                g.periodField = a.value(QStringLiteral("period-field")).trimmed();
            } else if (a.has("code-field") || a.has("name-field") || a.has("email-field") || a.has("period-field")) {
                fail(QStringLiteral("só o grupo de envio (delivery=\"true\") tem os campos do destinatário."));
            }
            // Compared without regard to case because hasGroup, band and repeated look groups up
            // that way: "Client" and "CLIENT" would be one group to them.
            for (const Group& other : d.groups)
                if (other.name.compare(g.name, Qt::CaseInsensitive) == 0)
                    fail(QStringLiteral("grupo \"%1\" repetido.").arg(g.name));
            // "A + B" gives two valid names; "A++B" gives an empty part in the middle and is
            // refused. Only the tested copy is trimmed, so the stored expression keeps the blanks
            // around '+'.
            for (const QString& field : g.expression.split(u'+'))
                if (!isColumnName(field.trimmed()))
                    fail(QStringLiteral("expressão de grupo inválida \"%1\" (campos unidos por '+').").arg(g.expression));
            // These names go into the count's statement, so they may only be names of the query's columns.
            for (const QString* field : {&g.codeField, &g.nameField, &g.emailField, &g.periodField})
                if (!field->isEmpty() && !isColumnName(*field))
                    fail(QStringLiteral("\"%1\" não é um nome de coluna da consulta (letras, dígitos e '_').").arg(*field));
            d.groups.push_back(g);
            noChildren();
        }
    }

    bool hasGroup(const Definition& d, const QString& name) const
    {
        // Sees only the groups already read, which is why they must come before the bands in the
        // file.
        for (const Group& g : d.groups)
            if (g.name.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    void readBands(Definition& d)
    {
        attributes({});
        while (nextChild()) {
            if (m_xml.name() != u"band")
                fail(QStringLiteral("dentro de <bands> só há elementos <band>."));
            m_bandLines.push_back(m_xml.lineNumber());
            const auto a = attributes({"type", "group", "height", "keep-with-previous"});
            Band band;
            // Detail is only a placeholder: a band without "type" is refused just below, so the
            // fallback never reaches the Definition.
            band.type = choice(a, "type", kBandTypes, BandType::Detail);
            if (!a.has("type"))
                fail(QStringLiteral("falta o atributo \"type\"."));
            const bool grouped = band.type == BandType::GroupHeader || band.type == BandType::GroupFooter;
            if (grouped) {
                band.group = required(a, "group");
                if (!hasGroup(d, band.group))
                    fail(QStringLiteral("grupo \"%1\" não declarado em <groups>.").arg(band.group));
            } else if (a.has("group")) {
                fail(QStringLiteral("só faixas de grupo têm o atributo \"group\"."));
            }
            // Other bands have an empty group, so there is at most one of each of their types; a
            // group may have one header and one footer.
            if (d.band(band.type, band.group))
                fail(QStringLiteral("faixa repetida."));
            band.height = number(a, "height", 0, 0, kMaxLength);
            band.keepWithPrevious = boolean(a, "keep-with-previous");
            if (band.keepWithPrevious && band.type != BandType::GroupFooter && band.type != BandType::Summary)
                fail(QStringLiteral("só rodapés de grupo e o resumo têm o atributo \"keep-with-previous\"."));
            // readItem leaves the parser on the item's end tag, so the loop goes on with the next
            // item. It needs the band's type, group and height, which is why all the attributes
            // are read first.
            while (nextChild())
                band.items.push_back(readItem(d, band));
            d.bands.push_back(std::move(band));
        }
    }

    Item readItem(const Definition& d, const Band& band)
    {
        Item item;
        const QString element = m_xml.name().toString();
        bool known = false;
        // The element's own name is the type of the item, unlike a band, which has an attribute
        // for it.
        for (const auto& [type, name] : kItemTypes)
            if (name == element) {
                item.type = type;
                known = true;
            }
        if (!known)
            fail(QStringLiteral("item desconhecido (use %1).").arg(names(kItemTypes).join(u", ")));
        const auto a = attributes({"name", "x", "y", "width", "height", "font", "font-size", "bold", "italic",
                                   "align", "format", "line-width", "group", "prefix", "label", "wrap"});
        // The text or the end tag read further down moves the parser, so the size faults found
        // after that need this line.
        const qint64 line = m_xml.lineNumber();
        item.x = number(a, "x", 0, 0, kMaxLength);
        item.y = number(a, "y", 0, 0, kMaxLength);
        item.width = number(a, "width", 0, 0, kMaxLength);
        item.height = number(a, "height", 0, 0, kMaxLength);
        item.fontFamily = a.value(QStringLiteral("font"));
        item.fontSize = number(a, "font-size", 0, 0, 72);
        // The range above has to admit 0, which stands for the report's own size, so the gap
        // between is closed here: 0 and 4 pass, 3 is refused.
        if (item.fontSize > 0 && item.fontSize < 4)
            fail(QStringLiteral(
                "o atributo \"font-size\" deve ser 0 (o do relatório) ou um número entre 4 e 72."));
        item.bold = boolean(a, "bold");
        item.italic = boolean(a, "italic");
        const QString align = a.value(QStringLiteral("align"));
        // Replaces the whole alignment, so the vertical centring must be given again. "left" and
        // an absent value keep the default of Item.
        if (align == u"center")
            item.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
        else if (align == u"right")
            item.alignment = Qt::AlignRight | Qt::AlignVCenter;
        else if (!align.isEmpty() && align != u"left")
            fail(QStringLiteral("o atributo \"align\" deve ser left, center ou right."));
        item.format = a.value(QStringLiteral("format"));
        item.lineWidth = number(a, "line-width", 0.2, 0, 10);
        item.group = a.value(QStringLiteral("group"));
        item.label = a.value(QStringLiteral("label")).trimmed();
        if (a.has("label") && item.type != ItemType::Field)
            fail(QStringLiteral("só campos (field) têm o atributo \"label\"."));
        item.wrap = boolean(a, "wrap");
        // Asks whether the attribute is there, not what it says: wrap="false" on a text is refused
        // as well.
        if (a.has("wrap") && item.type != ItemType::Field)
            fail(QStringLiteral("só campos (field) têm o atributo \"wrap\"."));
        // The page footer sits at a fixed place at the foot of the page: it cannot grow.
        if (item.wrap && band.type == BandType::PageFooter)
            fail(QStringLiteral("campos do rodapé de página não quebram linha (\"wrap\")."));
        // These three take a value from somewhere by name, so the name is mandatory for them and
        // refused on the others.
        const bool named = item.type == ItemType::Field || item.type == ItemType::Parameter || item.type == ItemType::Sum;
        if (named)
            item.name = required(a, "name");
        else if (a.has("name"))
            fail(QStringLiteral("este item não tem o atributo \"name\"."));
        if (item.type == ItemType::Count || item.type == ItemType::Sum) {
            if (band.type != BandType::GroupFooter && band.type != BandType::Summary)
                fail(QStringLiteral("totais (count, sum) só ficam em rodapés de grupo ou no resumo."));
            if (!item.group.isEmpty() && !hasGroup(d, item.group))
                fail(QStringLiteral("grupo \"%1\" não declarado em <groups>.").arg(item.group));
            // A total in a group footer that names no group belongs to the footer's own group. In
            // the summary the group stays empty. serialize leaves out a group that this line would
            // fill in again.
            if (item.group.isEmpty() && band.type == BandType::GroupFooter)
                item.group = band.group;
        } else if (a.has("group")) {
            fail(QStringLiteral("só totais (count, sum) têm o atributo \"group\"."));
        }
        // The item's text field has two uses: the contents of a text item and the prefix of the
        // others. Both branches end on the item's end tag, as nextChild requires.
        if (item.type == ItemType::Text) {
            item.text = textContent(DefinitionLimits::kTextChars);
        } else {
            item.text = a.value(QStringLiteral("prefix"));
            noChildren();
        }
        // A line may have no width or no height, which is what a vertical or a horizontal one is.
        if (item.type != ItemType::Line && (item.width <= 0 || item.height <= 0))
            fail(QStringLiteral("o item precisa de largura e altura maiores que zero."), line);
        // The 0.001 mm absorbs the rounding of decimals: y 0.1 plus height 0.2 gives slightly more
        // than 0.3 in a double and would otherwise not fit a band of 0.3.
        if (item.y + item.height > band.height + 0.001)
            fail(QStringLiteral("o item ultrapassa a altura da faixa (%1 mm).").arg(band.height), line);
        // The right edge cannot be judged yet, as the page may not have been read; checkFits
        // compares it with the printable width.
        m_itemLines.push_back({line, item.x + item.width});
        return item;
    }

    // Items must fit the printable width and the fixed bands the page.
    // A header printed again on every page its group runs over takes room there as the page header does.
    static bool repeated(const Definition& d, const Band& b)
    {
        if (b.type != BandType::GroupHeader)
            return false;
        for (const Group& g : d.groups)
            if (g.repeatHeader && g.name.compare(b.group, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    void checkFits(const Definition& d)
    {
        // From the paper and the margins: a layout whose margins do not fit would drop them silently.
        QSizeF paper = QPageSize(d.pageSize).size(QPageSize::Millimeter);
        // The size comes upright, so landscape swaps the sides: A4 is 210 x 297 mm and becomes 297
        // x 210. With margins of 10 mm all round, the portrait area is 190 x 277.
        if (d.orientation == QPageLayout::Landscape)
            paper.transpose();
        const QRectF page(0, 0, paper.width() - d.margins.left() - d.margins.right(),
                          paper.height() - d.margins.top() - d.margins.bottom());
        if (page.width() < 1 || page.height() < 1)
            fail(QStringLiteral("as margens não deixam área útil na página (%1 x %2 mm).")
                     .arg(paper.width(), 0, 'f', 0)
                     .arg(paper.height(), 0, 'f', 0),
                 m_pageLine);
        // With 190 mm to print on, an item at x 150 may be 40 wide but not 41. The fault is placed
        // on the item's own line, kept since it was read.
        for (const auto& [line, right] : m_itemLines)
            if (right > page.width() + 0.001)
                fail(QStringLiteral("o item ultrapassa a largura útil da página (%1 mm).").arg(page.width(), 0, 'f', 1),
                     line);
        // What a page may have to carry whatever else it prints: its header and footer and the
        // group headers that are repeated.
        double fixed = 0;
        for (const Band& b : d.bands)
            fixed += b.type == BandType::PageHeader || b.type == BandType::PageFooter || repeated(d, b) ? b.height : 0;
        // The tallest of all the bands, the fixed ones included, must fit beside the fixed ones.
        // With a page header of 20 mm, a footer of 10, a repeated group header of 8 and a detail
        // of 6, fixed is 38 and tallest is 20, so 58 mm are needed.
        double tallest = 0;
        for (const Band& b : d.bands)
            tallest = std::max(tallest, b.height);
        if (fixed + tallest > page.height() + 0.001)
            fail(QStringLiteral("as faixas não cabem na altura útil da página (%1 mm).").arg(page.height(), 0, 'f', 1),
                 m_bandLines.empty() ? m_rootLine : m_bandLines.front());
    }

    QXmlStreamReader m_xml;
    QString m_file;
    // The lines below are kept for faults that show only after the parser has gone past the
    // element concerned.
    qint64 m_rootLine = 1;
    qint64 m_pageLine = 1;
    std::vector<qint64> m_bandLines;
    // For each item, its line and its right edge in millimetres.
    std::vector<std::pair<qint64, double>> m_itemLines;
};

QString num(double v)
{
    // Ten significant digits hide the rounding of a double: 0.1 + 0.2 is written as 0.3, and 190
    // without decimals. The decimal separator is a dot whatever the locale, which is what number
    // reads back.
    return QString::number(v, 'g', 10);
}

} // namespace

// Looks for that exact key and does not fall back to the default text: a database without a text
// of its own gives an empty string, and the empty key gives the default.
QString Definition::queryFor(const QString& database) const
{
    for (const QueryText& q : queries)
        if (q.database == database && !q.forCount)
            return q.text;
    return {};
}

// Falls back to the report text of the same database, not to the default count text. If the
// database has neither, the result is empty.
QString Definition::countQueryFor(const QString& database) const
{
    for (const QueryText& q : queries)
        if (q.database == database && q.forCount)
            return q.text;
    return queryFor(database);
}

QPageLayout Definition::pageLayout() const
{
    // The unit must be millimetres, in which the margins are read, checked and stored.
    return QPageLayout(QPageSize(pageSize), orientation, margins, QPageLayout::Millimeter);
}

// Null when no group is for delivery. The pointer leads into the groups vector, so it holds only
// while the Definition lives and its groups are not changed.
const Group* Definition::deliveryGroup() const
{
    for (const Group& g : groups)
        if (g.delivery)
            return &g;
    return nullptr;
}

// For a band outside groups pass an empty group, as that is what readBands stores. The result
// points into the bands vector and is void once bands are added or removed.
const Band* Definition::band(BandType type, const QString& group) const
{
    for (const Band& b : bands)
        if (b.type == type && b.group.compare(group, Qt::CaseInsensitive) == 0)
            return &b;
    return nullptr;
}

// The order matters: the size limit bounds the work of prescan, and prescan bounds that of the XML
// parser. fileName is only used in the messages.
Definition parse(const QByteArray& xml, const QString& fileName)
{
    if (xml.size() > DefinitionLimits::kFileBytes)
        refuse(fileName, 1, 1, QString(),
               QStringLiteral("o arquivo tem mais de %1 KB.").arg(DefinitionLimits::kFileBytes / 1024));
    prescan(xml, fileName);
    return Reader(xml, fileName).read();
}

Definition load(const QString& path)
{
    QFile file(path);
    const QString name = QFileInfo(path).fileName();
    // There is no place in the file to point at, so line and column are 0. Messages carry the name
    // of the file without its folder.
    if (!file.open(QIODevice::ReadOnly))
        throw EDefinitionError(DefinitionFault{name, 0, 0, file.errorString()},
                               QStringLiteral("Não foi possível ler o arquivo de relatório '%1': %2.")
                                   .arg(name, file.errorString()));
    // The size before reading: a huge file is refused without being read.
    if (file.size() > DefinitionLimits::kFileBytes)
        refuse(name, 1, 1, QString(),
               QStringLiteral("o arquivo tem mais de %1 KB.").arg(DefinitionLimits::kFileBytes / 1024));
    // Asks for one byte more than the limit: if the file grew after its size was checked, that
    // byte makes parse refuse it instead of reading a text cut short.
    return parse(file.read(DefinitionLimits::kFileBytes + 1), name);
}

// Writes without checking: a Definition put together in code may give a file that parse refuses.
// Values that the Reader would fill in by itself are mostly left out.
QByteArray serialize(const Definition& d)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("report"));
    w.writeAttribute(QStringLiteral("version"), QString::number(Definition::kVersion));
    w.writeAttribute(QStringLiteral("code"), d.code);
    w.writeAttribute(QStringLiteral("title"), d.title);

    w.writeEmptyElement(QStringLiteral("page"));
    // A size that is not in the table gets no attribute, and reading the file back then gives the
    // default size.
    for (const auto& [id, name] : kPageSizes)
        if (id == d.pageSize)
            w.writeAttribute(QStringLiteral("size"), name);
    w.writeAttribute(QStringLiteral("orientation"),
                     d.orientation == QPageLayout::Landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    w.writeAttribute(QStringLiteral("left"), num(d.margins.left()));
    w.writeAttribute(QStringLiteral("top"), num(d.margins.top()));
    w.writeAttribute(QStringLiteral("right"), num(d.margins.right()));
    w.writeAttribute(QStringLiteral("bottom"), num(d.margins.bottom()));
    w.writeAttribute(QStringLiteral("font"), d.fontFamily);
    w.writeAttribute(QStringLiteral("font-size"), num(d.fontSize));

    w.writeStartElement(QStringLiteral("query"));
    for (const QueryText& q : d.queries) {
        w.writeStartElement(QStringLiteral("sql"));
        if (!q.database.isEmpty())
            w.writeAttribute(QStringLiteral("database"), q.database);
        if (q.forCount)
            w.writeAttribute(QStringLiteral("for"), QStringLiteral("count"));
        // CDATA keeps '<' and '&' in the statement readable. The line breaks added around the text
        // do not pile up over repeated saves, because readQuery trims it.
        w.writeCDATA(u'\n' + q.text + u'\n');
        w.writeEndElement();
    }
    w.writeEndElement();

    // Written before the bands, since the Reader must know a group when a band names it.
    if (!d.groups.empty()) {
        w.writeStartElement(QStringLiteral("groups"));
        for (const Group& g : d.groups) {
            w.writeEmptyElement(QStringLiteral("group"));
            w.writeAttribute(QStringLiteral("name"), g.name);
            w.writeAttribute(QStringLiteral("expression"), g.expression);
            if (g.repeatHeader)
                w.writeAttribute(QStringLiteral("repeat-header"), QStringLiteral("true"));
            // The recipient's fields go out only together with delivery, as readGroups refuses
            // them on any other group.
            if (g.delivery) {
                w.writeAttribute(QStringLiteral("delivery"), QStringLiteral("true"));
                w.writeAttribute(QStringLiteral("code-field"), g.codeField);
                w.writeAttribute(QStringLiteral("name-field"), g.nameField);
                w.writeAttribute(QStringLiteral("email-field"), g.emailField);
                if (!g.periodField.isEmpty())
                    w.writeAttribute(QStringLiteral("period-field"), g.periodField);
            }
        }
        w.writeEndElement();
    }

    w.writeStartElement(QStringLiteral("bands"));
    for (const Band& b : d.bands) {
        w.writeStartElement(QStringLiteral("band"));
        w.writeAttribute(QStringLiteral("type"), bandTypeName(b.type));
        if (!b.group.isEmpty())
            w.writeAttribute(QStringLiteral("group"), b.group);
        w.writeAttribute(QStringLiteral("height"), num(b.height));
        if (b.keepWithPrevious)
            w.writeAttribute(QStringLiteral("keep-with-previous"), QStringLiteral("true"));
        for (const Item& i : b.items) {
            w.writeStartElement(itemTypeName(i.type));
            if (!i.name.isEmpty())
                w.writeAttribute(QStringLiteral("name"), i.name);
            w.writeAttribute(QStringLiteral("x"), num(i.x));
            w.writeAttribute(QStringLiteral("y"), num(i.y));
            w.writeAttribute(QStringLiteral("width"), num(i.width));
            w.writeAttribute(QStringLiteral("height"), num(i.height));
            if (!i.fontFamily.isEmpty())
                w.writeAttribute(QStringLiteral("font"), i.fontFamily);
            if (i.fontSize > 0)
                w.writeAttribute(QStringLiteral("font-size"), num(i.fontSize));
            if (i.bold)
                w.writeAttribute(QStringLiteral("bold"), QStringLiteral("true"));
            if (i.italic)
                w.writeAttribute(QStringLiteral("italic"), QStringLiteral("true"));
            // Only the horizontal part is written; the vertical centring comes back with "center"
            // and "right". Left goes unwritten, being the Reader's default.
            if (i.alignment & Qt::AlignHCenter)
                w.writeAttribute(QStringLiteral("align"), QStringLiteral("center"));
            else if (i.alignment & Qt::AlignRight)
                w.writeAttribute(QStringLiteral("align"), QStringLiteral("right"));
            if (!i.format.isEmpty())
                w.writeAttribute(QStringLiteral("format"), i.format);
            // The 0.2 must stay equal to the fallback in readItem, or a width left out here would
            // come back different. On items other than lines and boxes the width is not written.
            if ((i.type == ItemType::Line || i.type == ItemType::Box) && i.lineWidth != 0.2)
                w.writeAttribute(QStringLiteral("line-width"), num(i.lineWidth));
            // The footer's own group is implied and comes back through readItem. A total over
            // another group must name it.
            if (!i.group.isEmpty() && !(b.type == BandType::GroupFooter && i.group == b.group))
                w.writeAttribute(QStringLiteral("group"), i.group);
            if (!i.label.isEmpty())
                w.writeAttribute(QStringLiteral("label"), i.label);
            if (i.wrap)
                w.writeAttribute(QStringLiteral("wrap"), QStringLiteral("true"));
            // Comes last in the element because attributes cannot be added once its text has been
            // written. The text is not trimmed on reading, so its blanks survive.
            if (i.type == ItemType::Text)
                w.writeCharacters(i.text);
            else if (!i.text.isEmpty())
                w.writeAttribute(QStringLiteral("prefix"), i.text);
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// The tests run in order and stop at the first failure, so commit is reached only after every byte
// has been written. Failing to write throws EUserError, not the EDefinitionError used for a bad
// file.
void save(const Definition& definition, const QString& path)
{
    SafeFile file(path);
    const QString name = QFileInfo(path).fileName();
    const QByteArray text = serialize(definition);
    if (!file.create() || file.write(text) != text.size() || !file.commit())
        throw EUserError(QStringLiteral("Não foi possível gravar o arquivo de relatório '%1': %2.")
                             .arg(name, file.reason()));
}

// Empty for a type that is missing from the table; serialize uses the result as the element's
// name, so a new type needs its entry there.
QString itemTypeName(ItemType type)
{
    for (const auto& [t, name] : kItemTypes)
        if (t == type)
            return name;
    return {};
}

// Empty for a type that is missing from the table, which the Reader would then refuse as a band
// type.
QString bandTypeName(BandType type)
{
    for (const auto& [t, name] : kBandTypes)
        if (t == type)
            return name;
    return {};
}

QStringList itemTypeNames()
{
    return names(kItemTypes);
}

QStringList bandTypeNames()
{
    return names(kBandTypes);
}

QStringList pageSizeNames()
{
    return names(kPageSizes);
}

// A size outside the table is called A4, so pageSizeOf(pageSizeName(id)) gives back id only for
// the sizes listed.
QString pageSizeName(QPageSize::PageSizeId id)
{
    for (const auto& [value, name] : kPageSizes)
        if (value == id)
            return name;
    return QStringLiteral("A4");
}

// The name must match exactly: "a4" is not found, and neither is "a3", which therefore gives A4
// too. Unlike the Reader, it reports no fault.
QPageSize::PageSizeId pageSizeOf(const QString& name)
{
    for (const auto& [value, n] : kPageSizes)
        if (n == name)
            return value;
    return QPageSize::A4;
}

} // namespace Report
