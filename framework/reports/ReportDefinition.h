#pragma once
#include "FrameworkExport.h"
#include "core/Errors.h"

#include <QFont>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <vector>

// A report definition: what a report file in the report directory holds. Lengths are millimetres.
namespace Report {

enum class ItemType { Text, Field, Parameter, PageNumber, Date, Line, Box, Count, Sum, PageOfPages };
enum class BandType { Title, PageHeader, GroupHeader, Detail, GroupFooter, Summary, PageFooter };

struct Item
{
    ItemType type = ItemType::Text;
    QString text;   // Text: the text; PageNumber/PageOfPages/Date/Count/Sum/Field/Parameter: a prefix shown before the value
    QString name;   // Field / Sum: the field; Parameter: the parameter
    QString format; // numbers: decimals as "0.00" / "#,##0.00"; dates: a QDate format such as "dd/MM/yyyy"
    double x = 0, y = 0, width = 0, height = 0;
    QString fontFamily;
    double fontSize = 0; // points; 0: the report's
    bool bold = false;
    bool italic = false;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    double lineWidth = 0.2;
    QString label; // Field: its column's title in an export (else its prefix, or its heading)
    QString group; // Count/Sum in a group footer: the group they total ("" in the summary: the report)
    // Field: a value wider than the item goes on to more lines instead of being cut; the band grows by
    // the extra lines and the items below the field move down with it.
    bool wrap = false;
};

struct Band
{
    BandType type = BandType::Detail;
    QString group; // group header and footer: the group's name
    double height = 0;
    // Group footer and summary: never printed at the top of a page apart from the band before it; when
    // they do not fit together, the last detail row and the kept bands after it go to the next page.
    bool keepWithPrevious = false;
    std::vector<Item> items;
};

// Rows are grouped by an expression: field names joined by '+', whose values are concatenated.
struct Group
{
    QString name;
    QString expression;
    // Printed again at the top of a page (after the page header) when the group's rows run over it.
    bool repeatHeader = false;
    // The delivery group: each of its values is one recipient's own document (one PDF, one e-mail),
    // named from its code and name fields and sent to its e-mail field; the period field says what
    // period the document asks about (for the message and the delivery log).
    bool delivery = false;
    QString codeField;
    QString nameField;
    QString emailField;
    QString periodField;
};

struct QueryText
{
    QString database; // "" (the default text), "interbase", "oracle" or "mssql"
    QString text;
    // The text a count reads on that database, the same rows as the report's text (for="count"): a plain
    // SELECT where the report's text is a shape no count can wrap (Firebird's EXECUTE BLOCK).
    bool forCount = false;
};

struct FRAMEWORK_EXPORT Definition
{
    static constexpr int kVersion = 1;

    QString code;
    QString title;
    QPageSize::PageSizeId pageSize = QPageSize::A4;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins{10, 10, 10, 10};
    QString fontFamily = QStringLiteral("DejaVu Sans");
    double fontSize = 9;
    std::vector<QueryText> queries;
    std::vector<Group> groups; // outermost first
    std::vector<Band> bands;

    QString queryFor(const QString& database) const;
    // The count's text of the database: its own when the definition has one, else queryFor's.
    QString countQueryFor(const QString& database) const;
    QPageLayout pageLayout() const;
    const Band* band(BandType type, const QString& group = QString()) const;
    // The delivery group, or null when the definition has none.
    const Group* deliveryGroup() const;
};

// Where a definition file is wrong and why (line and column from 1; 0 when the fault has no place).
struct DefinitionFault
{
    QString file;
    qint64 line = 0;
    qint64 column = 0;
    QString message;
};

// A definition that cannot be used: the text names the file and the place.
class FRAMEWORK_EXPORT EDefinitionError : public EUserError
{
public:
    using EUserError::EUserError;
    EDefinitionError(const DefinitionFault& fault, const QString& text) : EUserError(text), m_fault(fault) {}
    const DefinitionFault& fault() const { return m_fault; }

private:
    DefinitionFault m_fault;
};

// What a definition file may hold: a file past these is refused before it is parsed, so a hostile
// one costs no more than reading this much.
struct DefinitionLimits
{
    static constexpr qint64 kFileBytes = 1024 * 1024;
    static constexpr int kAttributesPerElement = 16;
    static constexpr int kElements = 5000;
    static constexpr int kAttributeBytes = 4096;
    static constexpr int kTitleChars = 200;
    static constexpr int kNameChars = 200;  // code, names, fonts, formats, expressions, prefixes
    static constexpr int kTextChars = 4000; // a text item
    static constexpr int kSqlChars = 200000;
};

// Reads and checks a definition file; throws EDefinitionError with one message naming the file and
// the line (and element) of the first fault.
FRAMEWORK_EXPORT Definition load(const QString& path);
// The same from text; fileName only names the source in messages.
FRAMEWORK_EXPORT Definition parse(const QByteArray& xml, const QString& fileName);
FRAMEWORK_EXPORT QByteArray serialize(const Definition& definition);
// Writes the file whole or not at all (temporary file, then rename over the old one).
FRAMEWORK_EXPORT void save(const Definition& definition, const QString& path);

FRAMEWORK_EXPORT QString itemTypeName(ItemType type);
FRAMEWORK_EXPORT QString bandTypeName(BandType type);
FRAMEWORK_EXPORT QStringList itemTypeNames();
FRAMEWORK_EXPORT QStringList bandTypeNames();
FRAMEWORK_EXPORT QStringList pageSizeNames();
FRAMEWORK_EXPORT QString pageSizeName(QPageSize::PageSizeId id);
FRAMEWORK_EXPORT QPageSize::PageSizeId pageSizeOf(const QString& name); // A4 for an unknown name
} // namespace Report
