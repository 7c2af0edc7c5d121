/*
 * Keeps named filter settings of a screen as JSON files, in a personal folder and an optional
 * shared one, and turns stored validity rules into dates. A Store looks in the personal folder
 * first, so a personal variant hides a shared one of the same name. Files pass through readFile
 * before their state is used, and shared ones must also satisfy SharedTrust. Listing collects
 * faults for takeProblems and goes on, while loading and changing throw EUserError. Saving,
 * renaming and choosing the default all end in write, which works through SafeFile.
 */
#include "FilterVariants.h"

#include "core/Consiste.h"
#include "core/DateTime.h"
#include "core/Errors.h"
#include "core/SafeFile.h"
#include "core/SharedTrust.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QUrl>

namespace FilterVariants {

namespace {

// These names are what the files contain, so changing one makes saved rules unknown. A kind
// without a row here gets an empty name from kindName, which validityFromJson refuses.
const struct
{
    Validity::Kind kind;
    const char* name;
} kKinds[] = {
    {Validity::Kind::Fixed, "fixed"},
    {Validity::Kind::Today, "today"},
    {Validity::Kind::CurrentWeek, "current_week"},
    {Validity::Kind::NextWeek, "next_week"},
    {Validity::Kind::TodayPlusDays, "today_plus_days"},
    {Validity::Kind::WeekOfYear, "week_of_year"},
};

const QString kSuffix = QStringLiteral(".variant.json");

QDate dateOf(TDateTime value)
{
    return DateTime::toQDate(value);
}

// The week number of 31 December is the number of weeks in the year.
int weeksOf(int year)
{
    return Consiste::NumeroSemana(DateTime::EncodeDate(year, 12, 31));
}

// First and last day of a week of the window's numbering.
std::pair<QDate, QDate> weekRange(int week, int year)
{
    // Weeks do not cross the year: the last one ends on 31 December, and any other ends the day
    // before the next begins.
    const QDate start = dateOf(Consiste::DataSemana(week, u'I', year));
    const QDate end = week >= weeksOf(year) ? QDate(year, 12, 31)
                                            : dateOf(Consiste::DataSemana(week + 1, u'I', year)).addDays(-1);
    return {start, end};
}

// Blanks at the ends are refused, not trimmed, so the stored name is exactly what was typed. The
// limit counts UTF-16 units: 60 pass, 61 do not.
void checkName(const QString& name)
{
    if (name.trimmed().isEmpty())
        throw EUserError(QStringLiteral("O nome da variante deve ser informado."));
    if (name != name.trimmed() || name.size() > 60)
        throw EUserError(
            QStringLiteral("O nome da variante deve ter até 60 caracteres, sem espaços nas pontas."));
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            throw EUserError(QStringLiteral("O nome da variante não pode conter caracteres de controle."));
}

} // namespace

namespace {
// As statics inside functions, these settings are built on first use and do not depend on the
// initialisation order of other files.
QString& personalSetting()
{
    static QString folder;
    return folder;
}
QString& sharedSetting()
{
    static QString folder;
    return folder;
}
QString& groupSetting()
{
    static QString group;
    return group;
}
} // namespace

// Sets the folders for the whole process. An empty personal folder falls back to
// Store::personalRoot, while an empty shared one means there are no shared variants. A Store uses
// what its constructor receives, not these settings directly.
void setRoots(const QString& personal, const QString& shared, const QString& sharedGroup)
{
    personalSetting() = personal;
    sharedSetting() = shared;
    groupSetting() = sharedGroup;
}

QString personalFolder()
{
    return personalSetting().isEmpty() ? Store::personalRoot() : personalSetting();
}

QString sharedFolder()
{
    return sharedSetting();
}

QString sharedGroup()
{
    return groupSetting();
}

// One set for the process, so a fault reported by one Store is not repeated by the next, as when a
// screen is opened again.
QSet<QString>& reportedFiles()
{
    static QSet<QString> files;
    return files;
}

QString kindName(Validity::Kind kind)
{
    for (const auto& k : kKinds)
        if (k.kind == kind)
            return QString::fromLatin1(k.name);
    return {};
}

// Turns a rule into first and last day, relative to today. Fixed dates come back as stored, even
// when invalid; TodayPlusDays with n = 7 on 10 March gives 10 to 17 March.
std::pair<QDate, QDate> resolve(const Validity& v, const QDate& today)
{
    const int year = today.year();
    const int week = Consiste::NumeroSemana(DateTime::fromQDate(today));
    switch (v.kind) {
    case Validity::Kind::Fixed:
        return {v.from, v.to};
    case Validity::Kind::Today:
        return {today, today};
    case Validity::Kind::CurrentWeek:
        return weekRange(week, year);
    case Validity::Kind::NextWeek:
        // From the last week of a year, the next is week 1 of the following year.
        return week >= weeksOf(year) ? weekRange(1, year + 1) : weekRange(week + 1, year);
    case Validity::Kind::TodayPlusDays:
        return {today, today.addDays(v.n)};
    case Validity::Kind::WeekOfYear: {
        // The week is taken in today's year, not the year of saving, so a stored 53 must become 52
        // when the current year has only 52.
        int n = std::clamp(v.n, 1, 53);
        if (n == 53 && weeksOf(year) == 52) // as the window's week field does
            n = 52;
        return weekRange(n, year);
    }
    }
    return {};
}

QJsonObject toJson(const Validity& v)
{
    QJsonObject o{{QStringLiteral("rule"), kindName(v.kind)}};
    if (v.kind == Validity::Kind::Fixed) {
        // A missing date is written as an empty text, which validityFromJson reads back as an
        // invalid date without an error.
        o[QStringLiteral("from")] = v.from.isValid() ? v.from.toString(Qt::ISODate) : QString();
        o[QStringLiteral("to")] = v.to.isValid() ? v.to.toString(Qt::ISODate) : QString();
    }
    if (v.kind == Validity::Kind::TodayPlusDays || v.kind == Validity::Kind::WeekOfYear)
        o[QStringLiteral("n")] = v.n;
    return o;
}

// Inverse of toJson, but strict: an unknown rule, a malformed date or a number out of range
// throws, so a damaged rule is not quietly replaced by another period.
Validity validityFromJson(const QJsonObject& o)
{
    Validity v;
    const QString rule = o.value(QStringLiteral("rule")).toString();
    bool known = false;
    for (const auto& k : kKinds)
        if (rule == QLatin1String(k.name)) {
            v.kind = k.kind;
            known = true;
        }
    if (!known)
        throw EUserError(QStringLiteral("regra de validade desconhecida \"%1\"").arg(rule));
    if (v.kind == Validity::Kind::Fixed) {
        for (const auto& [key, date] :
             {std::pair{QStringLiteral("from"), &v.from}, {QStringLiteral("to"), &v.to}}) {
            // A text without letters or digits, such as "--", counts as no date; anything else
            // must parse as an ISO date.
            const QString text =
                Consiste::EmptyString(o.value(key).toString()) ? QString() : o.value(key).toString();
            *date = QDate::fromString(text, Qt::ISODate);
            if (!text.isEmpty() && !date->isValid())
                throw EUserError(QStringLiteral("data \"%1\" inválida").arg(text));
        }
    }
    if (v.kind == Validity::Kind::TodayPlusDays || v.kind == Validity::Kind::WeekOfYear) {
        const QJsonValue n = o.value(QStringLiteral("n"));
        // A fraction such as 2.5 does not convert and gives -1, which is below both minimums; a
        // number stored as text fails isDouble.
        v.n = n.toInt(-1);
        const int max = v.kind == Validity::Kind::WeekOfYear ? 53 : 3660;
        const int min = v.kind == Validity::Kind::WeekOfYear ? 1 : 0;
        if (!n.isDouble() || v.n < min || v.n > max)
            throw EUserError(QStringLiteral("número da regra de validade fora de %1 a %2").arg(min).arg(max));
    }
    return v;
}

Store::Store(const QString& screen, const QString& personalFolder, const QString& sharedFolder,
             const QString& sharedGroup)
    : m_screen(screen), m_personal(personalFolder), m_shared(sharedFolder), m_sharedGroup(sharedGroup)
{
}

QString Store::personalRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/variants");
}

// An unset root gives an empty path, not "/screen"; list and load rely on this to skip it.
QString Store::folder(bool shared) const
{
    const QString root = shared ? m_shared : m_personal;
    return root.isEmpty() ? QString() : root + u'/' + m_screen;
}

// The name "Semana 1/2" becomes "Semana%201%2F2.variant.json". list decodes the file name the same
// way, so both directions must change together.
QString Store::fileOf(const QString& folder, const QString& name) const
{
    // Percent-encoded: a name can never reach another folder or another file's name.
    return folder + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(name)) + kSuffix;
}

bool Store::sharedWritable() const
{
    if (m_shared.isEmpty())
        return false;
    // The screen's folder once it is there, before that the administrator's.
    const QFileInfo f(QFileInfo::exists(folder(true)) ? folder(true) : m_shared);
    return f.isDir() && f.isWritable();
}

// Returns the first fault as a sentence, or an empty text when there is none. The root and the
// screen's folder are tested before the file, and without a path only the folders are.
QString Store::sharedFault(const QString& path) const
{
    const SharedTrust trust(m_sharedGroup);
    for (const QString& f : {m_shared, folder(true)})
        if (const QString why = trust.folderFault(f); !why.isEmpty())
            return QStringLiteral("As variantes compartilhadas de '%1' foram ignoradas: %2.")
                .arg(QDir::toNativeSeparators(m_shared), why);
    if (path.isEmpty())
        return {};
    const QString why = trust.fileFault(path);
    return why.isEmpty() ? QString()
                         : QStringLiteral("O arquivo de variante compartilhada '%1' foi ignorado: %2.")
                               .arg(QDir::toNativeSeparators(path), why);
}

// Records a problem once per path and process; later calls for that path do nothing, even from
// another Store.
void Store::report(const QString& path, const QString& problem)
{
    if (reportedFiles().contains(path))
        return;
    reportedFiles().insert(path);
    m_problems << problem;
}

// Returns the document only when version, name and state all hold; otherwise it throws. save and
// rename also use it as their check of a file.
QJsonObject Store::readFile(const QString& path, const QString& name)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EUserError(QStringLiteral("O arquivo de variante '%1' não pode ser lido: %2.")
                             .arg(QDir::toNativeSeparators(path), file.errorString()));
    QJsonParseError parseError;
    // At most 1 MiB is read, so a longer document arrives cut off and fails as invalid JSON.
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(1 << 20), &parseError);
    QString fault;
    if (!doc.isObject())
        fault = QStringLiteral("não é um documento JSON válido");
    else if (doc.object().value(QStringLiteral("version")).toInt(-1) != kVersion)
        fault = QStringLiteral("versão de formato desconhecida");
    else if (doc.object().value(QStringLiteral("name")).toString() != name)
        fault = QStringLiteral("o nome gravado não corresponde ao arquivo");
    else if (!doc.object().value(QStringLiteral("state")).isObject())
        fault = QStringLiteral("falta o estado dos filtros");
    if (!fault.isEmpty())
        throw EUserError(
            QStringLiteral("O arquivo de variante '%1' está danificado (%2); ele foi ignorado e não será "
                           "alterado.")
                .arg(QDir::toNativeSeparators(path), fault));
    return doc.object();
}

QList<Entry> Store::list()
{
    QList<Entry> entries;
    QSet<QString> seen;
    // The names left out are rebuilt on each listing, while m_problems grows until takeProblems
    // empties it.
    m_left.clear();
    // Personal comes first, so that seen already holds the user's names when the shared files are
    // reached.
    for (const bool shared : {false, true}) {
        const QString f = folder(shared);
        if (f.isEmpty())
            continue;
        const QStringList files =
            QDir(f).entryList({QStringLiteral("*") + kSuffix}, QDir::Files | QDir::Readable, QDir::Name);
        if (shared && !files.isEmpty())
            if (const QString fault = sharedFault(); !fault.isEmpty()) {
                // A fault of the folder rules out all its files, so it is reported once under the
                // folder's path and not once per file.
                report(f, fault);
                for (const QString& fileName : files)
                    m_left.insert(QUrl::fromPercentEncoding(fileName.chopped(kSuffix.size()).toLatin1()),
                                  fault);
                continue;
            }
        for (const QString& fileName : files) {
            const QString name = QUrl::fromPercentEncoding(fileName.chopped(kSuffix.size()).toLatin1());
            const QString path = f + u'/' + fileName;
            if (seen.contains(name))
                continue; // hidden by the user's own of that name, even a damaged one
            seen.insert(name);
            // A file that cannot be used spoils itself only: it is named once and left out.
            try {
                if (shared)
                    if (const QString fault = sharedFault(path); !fault.isEmpty())
                        throw EUserError(fault);
                readFile(path, name);
            } catch (const EUserError& e) {
                report(path, e.text());
                m_left.insert(name, e.text());
                continue;
            }
            entries.push_back({name, shared, path});
        }
    }
    return entries;
}

QStringList Store::takeProblems()
{
    // Hands the problems over and empties the list in one step, so each is delivered once.
    return std::exchange(m_problems, {});
}

QStringList Store::names()
{
    QStringList out;
    for (const Entry& e : list())
        out << e.name;
    return out;
}

QJsonObject Store::load(const QString& name, Entry* found)
{
    // The first file that exists decides: if the personal one is damaged, its error is thrown and
    // the shared one is not tried.
    for (const bool shared : {false, true}) {
        const QString f = folder(shared);
        if (f.isEmpty() || !QFileInfo::exists(fileOf(f, name)))
            continue;
        const QString path = fileOf(f, name);
        if (shared)
            if (const QString fault = sharedFault(path); !fault.isEmpty())
                throw EUserError(fault);
        const QJsonObject doc = readFile(path, name);
        if (found)
            *found = {name, shared, path};
        return doc.value(QStringLiteral("state")).toObject();
    }
    throw EUserError(QStringLiteral("A variante '%1' não existe.").arg(name));
}

void Store::write(const QString& path, const QJsonObject& document, bool replace)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        throw EUserError(QStringLiteral("A pasta de variantes '%1' não pode ser criada.")
                             .arg(QDir::toNativeSeparators(QFileInfo(path).path())));
    // New refuses a file that already exists, which covers one created by another process after
    // save looked for it; that case arrives as EEXIST below.
    SafeFile file(path, replace ? SafeFile::Target::Replace : SafeFile::Target::New);
    const QByteArray bytes = QJsonDocument(document).toJson(QJsonDocument::Indented);
    // The steps run in this order and stop at the first failure, so a short write is not
    // committed.
    if (!file.create() || file.write(bytes) != bytes.size() || !file.commit()) {
        if (!replace && file.error() == EEXIST)
            throw EUserError(QStringLiteral("Já existe uma variante com esse nome."));
        throw EUserError(QStringLiteral("A variante não pôde ser gravada em '%1': %2.")
                             .arg(QDir::toNativeSeparators(path), file.reason()));
    }
}

// Everything that can refuse the variant is tested before write touches the disk. With replace
// false an existing name is an error, even when it is the variant's own.
void Store::save(const QString& name, const QJsonObject& state, bool replace, bool shared)
{
    checkName(name);
    if (shared && !sharedWritable())
        throw EUserError(
            QStringLiteral("A pasta de variantes compartilhadas não pode ser alterada por este usuário."));
    if (shared)
        if (const QString fault = sharedFault(); !fault.isEmpty())
            throw EUserError(fault); // what is saved there would not be read back
    const QString path = fileOf(folder(shared), name);
    if (QFileInfo::exists(path)) {
        if (!replace)
            throw EUserError(QStringLiteral("Já existe uma variante com esse nome."));
        readFile(path, name); // a damaged file is never overwritten
    }
    write(path,
          QJsonObject{{QStringLiteral("version"), kVersion},
                      {QStringLiteral("name"), name},
                      {QStringLiteral("screen"), m_screen},
                      {QStringLiteral("state"), state}},
          replace);
}

// Works as save, verify, remove, in that order, and stays in the folder the variant came from.
// Renaming to the same name fails in save, because the file already exists.
void Store::rename(const QString& from, const QString& to)
{
    checkName(to);
    Entry entry;
    const QJsonObject state = load(from, &entry);
    if (entry.shared && !sharedWritable())
        throw EUserError(
            QStringLiteral("A pasta de variantes compartilhadas não pode ser alterada por este usuário."));
    // The new name is written whole (or not at all) and read back before the old file goes: a variant
    // is never lost; a crash between the two leaves it under both names, never under none.
    save(to, state, false, entry.shared);
    const QString written = fileOf(folder(entry.shared), to);
    bool same = false;
    // A copy that cannot be read back leaves same false and is handled like one that differs: it
    // is removed and the old file stays.
    try {
        same = readFile(written, to).value(QStringLiteral("state")).toObject() == state;
    } catch (const EUserError&) {
    }
    if (!same) {
        QFile::remove(written);
        throw EUserError(QStringLiteral("A variante '%1' não foi renomeada: a cópia gravada como '%2' não confere "
                                        "com ela. Nada foi alterado.")
                             .arg(from, to));
    }
    if (!QFile::remove(entry.path))
        throw EUserError(QStringLiteral("A variante '%1' foi gravada também como '%2', mas o arquivo antigo não pôde "
                                        "ser removido; remova uma das duas.")
                             .arg(from, to));
    // The default refers to a variant by name, so it has to follow once the old file is gone.
    if (defaultName() == from)
        setDefault(to);
}

void Store::remove(const QString& name)
{
    Entry entry;
    // Called for the path and the checks, not the state: a missing or damaged variant throws here
    // and nothing is deleted.
    load(name, &entry);
    if (entry.shared && !sharedWritable())
        throw EUserError(
            QStringLiteral("A pasta de variantes compartilhadas não pode ser alterada por este usuário."));
    if (!QFile::remove(entry.path))
        throw EUserError(QStringLiteral("A variante '%1' não pôde ser removida.").arg(name));
    if (defaultName() == name)
        setDefault(QString());
}

// The choice lies in the user's own folder even when it names a shared variant. A missing or
// damaged file reads as no default. Its name lacks the variant suffix, so list does not pick it
// up.
QString Store::defaultName()
{
    QFile file(folder(false) + QStringLiteral("/default.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject o = QJsonDocument::fromJson(file.read(1 << 16)).object();
    return o.value(QStringLiteral("version")).toInt() == kVersion
               ? o.value(QStringLiteral("default")).toString()
               : QString();
}

void Store::setDefault(const QString& name)
{
    // A choice of default the user cannot read is not replaced unseen, like any damaged variant file.
    const QString path = folder(false) + QStringLiteral("/default.json");
    QFile existing(path);
    // A file that does not open, as on the first choice, skips the check and goes on to write,
    // which creates the folder if needed.
    if (existing.open(QIODevice::ReadOnly)) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(existing.read(1 << 16), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject() ||
            doc.object().value(QStringLiteral("version")).toInt(-1) != kVersion)
            throw EUserError(QStringLiteral("O arquivo da variante padrão '%1' está danificado ou é de outra "
                                            "versão; ele não foi alterado.")
                                 .arg(QDir::toNativeSeparators(path)));
    }
    // An empty name is stored as well; remove uses that to clear the default.
    write(path, QJsonObject{{QStringLiteral("version"), kVersion}, {QStringLiteral("default"), name}}, true);
}

} // namespace FilterVariants
