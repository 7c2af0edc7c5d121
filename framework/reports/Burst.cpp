#include "Burst.h"
#include "Handoff.h"
#include "Layout.h"
#include "reports/PageSpool.h"
#include "reports/PdfFileSink.h"

#include <QDir>
#include <QSqlRecord>
#include <memory>
#include <set>

namespace Report {

QString burstFileName(const QString& code, const QString& name)
{
    QString out;
    // Accents go (the letter stays), everything but ASCII letters and digits becomes one hyphen.
    const QString decomposed = (code.trimmed() + QStringLiteral(" ") + name.simplified()).normalized(QString::NormalizationForm_D);
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            out += c;
        else if (!out.endsWith(u'-') && !out.isEmpty())
            out += u'-';
    }
    while (out.endsWith(u'-'))
        out.chop(1);
    if (out.isEmpty())
        out = QStringLiteral("destinatario");
    return out.left(100) + QStringLiteral(".pdf");
}

namespace {

// The rows of one run, cut at each change of the delivery group's value into documents of their own.
class BurstRows final : public RowSink
{
public:
    BurstRows(const Definition& d, const Group& group, const QString& folder, BurstResult& result)
        : m_def(d), m_group(group), m_folder(folder), m_result(result)
    {
        for (const QString& field : group.expression.split(u'+'))
            m_keyFields << field.trimmed();
    }
    void start(const QSqlRecord&, const TParams& params) override
    {
        m_params = params;
        m_result.params = params;
    }
    void row(const QSqlRecord& record) override
    {
        const QString key = keyOf(record);
        if (!m_layout || key != m_key) {
            close();
            open(record, key);
        }
        m_layout->row(record);
    }
    void finish() override { close(); }

private:
    QString field(const QSqlRecord& record, const QString& name) const
    {
        if (name.isEmpty())
            return {};
        if (record.indexOf(name) < 0)
            throw EDefinitionError(QStringLiteral("O relatório \"%1\" é inválido: o campo \"%2\" do grupo de envio não "
                                                  "existe no resultado da consulta.")
                                       .arg(m_def.title, name));
        return record.value(name).toString();
    }
    QString keyOf(const QSqlRecord& record) const
    {
        QString key;
        for (const QString& f : m_keyFields)
            key += field(record, f) + QChar(0x1f);
        return key;
    }
    void open(const QSqlRecord& record, const QString& key)
    {
        m_key = key;
        BurstFile file;
        file.code = field(record, m_group.codeField).trimmed();
        file.name = field(record, m_group.nameField).trimmed();
        file.email = field(record, m_group.emailField).trimmed();
        file.period = field(record, m_group.periodField).trimmed();
        QString name = burstFileName(file.code, file.name);
        // Two recipients whose names fold alike keep files apart.
        for (int n = 2; m_names.count(name.toLower()); ++n)
            name = burstFileName(file.code, file.name).chopped(4) + QStringLiteral("-%1.pdf").arg(n);
        m_names.insert(name.toLower());
        file.path = QDir(m_folder).filePath(name);
        m_file = file;
        // "Página N de M" is filled in by the PDF writer once the document's last page is known; a font it
        // cannot embed goes through a spool of the document's pages instead.
        if (PdfFileSink::nativeFonts(m_def)) {
            m_sink = std::make_unique<PdfFileSink>(file.path, m_def);
            m_layout = std::make_unique<Layout>(m_def, m_params, m_sink.get(), Progress{}, 0);
        } else {
            m_spool = std::make_unique<PageSpool>(pageSizeInUnits(m_def));
            m_layout = std::make_unique<Layout>(m_def, m_params, m_spool.get(), Progress{}, 0);
        }
        m_layout->start(record);
    }
    void close()
    {
        if (!m_layout)
            return;
        const RunResult r = m_layout->end();
        m_layout.reset();
        if (m_spool) {
            PdfFileSink sink(m_file.path, m_def, PageSpool::resolution());
            m_spool->replay(sink);
            m_spool.reset();
        }
        m_sink.reset();
        m_file.pages = r.pages;
        m_file.rows = r.rows;
        m_result.rows += r.rows;
        m_result.pages += r.pages;
        m_result.files.push_back(m_file);
    }

    const Definition& m_def;
    const Group& m_group;
    QString m_folder;
    BurstResult& m_result;
    QStringList m_keyFields;
    TParams m_params;
    QString m_key;
    BurstFile m_file;
    std::set<QString> m_names;
    std::unique_ptr<PdfFileSink> m_sink;
    std::unique_ptr<PageSpool> m_spool;
    std::unique_ptr<Layout> m_layout;
};

} // namespace

BurstResult burst(const Definition& definition, const ParamFill& fill, const QString& connectionName,
                  const QString& folder, const Progress& progress)
{
    const Group* group = definition.deliveryGroup();
    if (!group)
        throw EUserError(QStringLiteral("O relatório \"%1\" não tem grupo de envio: marque no designer o grupo cujos "
                                        "valores recebem cada um o seu documento.")
                             .arg(definition.title));
    if (!QDir().mkpath(folder))
        throw EUserError(QStringLiteral("Não foi possível criar a pasta '%1'.").arg(folder));
    BurstResult result;
    BurstRows rows(definition, *group, folder, result);
    if (!PdfFileSink::nativeFonts(definition)) {
        readRows(definition, fill, connectionName, rows);
        return result;
    }
    // Read here, laid out and written in the hand-off's thread, as a print to a PDF file is.
    auto counts = std::make_shared<HandoffCounts>();
    Handoff handoff(rows, progress, counts);
    readRows(definition, fill, connectionName, handoff);
    return result;
}

} // namespace Report
