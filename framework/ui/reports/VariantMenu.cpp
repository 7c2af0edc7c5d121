/*
 * Fills a drop-down menu from the stored filter variants and runs its commands. The entries are
 * rebuilt from a fresh store whenever the menu is about to show. Filters pass through two
 * callbacks supplied by the window: saving asks one for the state under a validity rule, and
 * loading hands a stored state to the other. The name last saved, loaded or renamed is held in
 * memory only, and the rename, delete and default commands act on it.
 */
#include "VariantMenu.h"

#include "core/Errors.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/StatusMessages.h"
#include "ui/dialogs/Dispatch.h"

#include <QMenu>
#include <QToolButton>

using FilterVariants::Validity;

namespace {
// The submenu follows this order. The texts are read as UTF-8, and each & marks a different access
// key, which a new row must not reuse.
const struct
{
    Validity::Kind kind;
    const char* text;
} kRules[] = {
    {Validity::Kind::Fixed, "Salvar com as &datas informadas..."},
    {Validity::Kind::Today, "Salvar com validade &hoje..."},
    {Validity::Kind::CurrentWeek, "Salvar com a se&mana atual..."},
    {Validity::Kind::NextWeek, "Salvar com a &próxima semana..."},
    {Validity::Kind::TodayPlusDays, "Salvar com hoje + &N dias..."},
    {Validity::Kind::WeekOfYear, "Salvar com a semana N do &ano..."},
};
} // namespace

VariantMenu::VariantMenu(QWidget* window, QToolButton* button, const QString& screen, StateOf state,
                         Apply apply)
    : QObject(window), m_window(window), m_screen(screen), m_state(std::move(state)),
      m_apply(std::move(apply)), m_menu(new QMenu(window))
{
    m_menu->setObjectName(QStringLiteral("mnuVariantes"));
    button->setMenu(m_menu);
    button->setPopupMode(QToolButton::InstantPopup);
    connect(m_menu, &QMenu::aboutToShow, this, [this] { Dispatch::guard([this] { rebuild(); }); });
    // Gives the menu its actions before the first show, for callers that reach it through menu().
    rebuild();
}

FilterVariants::Store VariantMenu::store() const
{
    return FilterVariants::Store(m_screen, FilterVariants::personalFolder(), FilterVariants::sharedFolder(),
                                 FilterVariants::sharedGroup());
}

// Needs the same store object that did the listing, because the problems are taken from that
// object.
void VariantMenu::reportProblems(FilterVariants::Store& s)
{
    // A file that cannot be used spoils only its own variant: the others list and load.
    const QStringList problems = s.takeProblems();
    if (!problems.isEmpty())
        Dialogs::service().showWarning(problems.join(u'\n'));
}

void VariantMenu::rebuild()
{
    // Without this, each opening would add the whole list again below the old one.
    m_menu->clear();
    FilterVariants::Store s = store();
    const QList<FilterVariants::Entry> entries = s.list();
    const QString byDefault = s.defaultName();
    auto* save = m_menu->addMenu(QStringLiteral("&Salvar variante"));
    save->setObjectName(QStringLiteral("mnuSalvarVariante"));
    // The kind is copied into the lambda, which runs long after the loop variable is gone.
    for (const auto& r : kRules)
        save->addAction(QString::fromUtf8(r.text), this,
                        [this, kind = r.kind] { Dispatch::guard([&] { saveAs(kind); }); });
    auto* rename = m_menu->addAction(QStringLiteral("&Renomear variante atual..."), this,
                                     [this] { Dispatch::guard([this] { renameCurrent(); }); });
    auto* remove = m_menu->addAction(QStringLiteral("&Excluir variante atual..."), this,
                                     [this] { Dispatch::guard([this] { removeCurrent(); }); });
    // With neither a default nor a current variant, both names can be empty and compare equal; the
    // second test keeps the wrong label away.
    auto* makeDefault = m_menu->addAction(byDefault == m_current && !m_current.isEmpty()
                                              ? QStringLiteral("Deixar de ser &padrão")
                                              : QStringLiteral("Tornar a variante atual &padrão"),
                                          this, [this] { Dispatch::guard([this] { toggleDefault(); }); });
    for (QAction* a : {rename, remove, makeDefault})
        a->setEnabled(!m_current.isEmpty());
    m_menu->addSeparator();
    if (entries.isEmpty())
        m_menu->addAction(QStringLiteral("(nenhuma variante salva)"))->setEnabled(false);
    for (const auto& e : entries) {
        QString text = e.name;
        // A single & would become an access key: "A & B" is written "A && B" to show as typed. The
        // lambda below captures the untouched name, since the store knows nothing of this text.
        text.replace(u'&', QStringLiteral("&&"));
        if (e.shared)
            text += QStringLiteral(" (compartilhada)");
        if (e.name == byDefault)
            text += QStringLiteral(" (padrão)");
        m_menu->addAction(text, this, [this, name = e.name] { Dispatch::guard([&] { load(name); }); });
    }
    reportProblems(s);
}

void VariantMenu::saveAs(Validity::Kind kind)
{
    Validity rule;
    rule.kind = kind;
    // Only these two kinds carry a number; the others go straight to the name.
    if (kind == Validity::Kind::TodayPlusDays || kind == Validity::Kind::WeekOfYear) {
        const bool days = kind == Validity::Kind::TodayPlusDays;
        QString text;
        if (!Dialogs::service().askText(QStringLiteral("Salvar variante"),
                                        days ? QStringLiteral("Número de dias após hoje (0 a 3660):")
                                             : QStringLiteral("Semana do ano (1 a 53):"),
                                        text))
            return;
        bool ok = false;
        rule.n = text.trimmed().toInt(&ok);
        // Text such as "abc" converts to 0, which is a valid number of days, so the conversion
        // flag has to be tested as well as the range. Zero passes for days but not for a week.
        if (!ok || rule.n < (days ? 0 : 1) || rule.n > (days ? 3660 : 53))
            throw EUserError(days ? QStringLiteral("O número de dias deve estar entre 0 e 3660.")
                                  : QStringLiteral("A semana deve estar entre 1 e 53."));
    }
    QString name = m_current;
    if (!Dialogs::service().askText(QStringLiteral("Salvar variante"), QStringLiteral("Nome da variante:"),
                                    name))
        return;
    name = name.trimmed();
    // Taken before anything is written, so an exception from the window's callback leaves the
    // stored variants as they were.
    const QJsonObject state = m_state(rule);
    FilterVariants::Store s = store();
    // Only a personal variant counts as existing; a shared one with the same name raises no
    // question.
    bool exists = false;
    for (const auto& e : s.list())
        exists = exists || (e.name == name && !e.shared);
    if (exists &&
        !Dialogs::service().confirm(QStringLiteral("A variante '%1' já existe. Substituir?").arg(name)))
        return;
    // Here the flag is true only if the user has agreed to the replacement.
    s.save(name, state, exists);
    m_current = name;
    // Listed again because the path to show comes from the stored entry.
    for (const auto& e : s.list())
        if (e.name == name && !e.shared)
            StatusMessages::show(QStringLiteral("Variante \"%1\" salva em %2").arg(name, e.path));
    reportProblems(s);
}

void VariantMenu::load(const QString& name)
{
    FilterVariants::Store s = store();
    const QJsonObject state = s.load(name);
    const QStringList notes = m_apply(state);
    // Set only after the state was applied: if loading throws, the previous variant stays current.
    // Notes about skipped values do not prevent the change.
    m_current = name;
    if (!notes.isEmpty())
        Dialogs::service().showInfo(
            QStringLiteral("Variante '%1' carregada, exceto:\n%2").arg(name, notes.join(u'\n')));
}

void VariantMenu::renameCurrent()
{
    if (m_current.isEmpty())
        return;
    QString name = m_current;
    // The trimmed text is compared, so "Mensal " for the current "Mensal" counts as no change.
    if (!Dialogs::service().askText(QStringLiteral("Renomear variante"),
                                    QStringLiteral("Novo nome da variante:"), name) ||
        name.trimmed() == m_current)
        return;
    // The store goes first; if it throws, the current name still matches the stored one.
    store().rename(m_current, name.trimmed());
    m_current = name.trimmed();
}

void VariantMenu::removeCurrent()
{
    if (m_current.isEmpty() ||
        !Dialogs::service().confirm(QStringLiteral("Excluir a variante '%1'?").arg(m_current)))
        return;
    store().remove(m_current);
    // With no current name, the next rebuild disables rename, delete and default.
    m_current.clear();
}

void VariantMenu::toggleDefault()
{
    FilterVariants::Store s = store();
    if (m_current.isEmpty())
        return;
    // An empty name removes the default. With "A" current, a default of "A" is cleared, while a
    // default of "B" is replaced by "A".
    s.setDefault(s.defaultName() == m_current ? QString() : m_current);
}

namespace {
// One flag for all windows of the process, read only when a default is about to be applied;
// loading from the menu ignores it.
bool defaultsEnabled = true;
}

void VariantMenu::setDefaultsEnabled(bool enabled)
{
    defaultsEnabled = enabled;
}

void VariantMenu::applyDefault()
{
    if (!defaultsEnabled)
        return;
    FilterVariants::Store s = store();
    const QString name = s.defaultName();
    bool there = false; // a default deleted or damaged since is not applied (a damaged one is reported)
    for (const auto& e : s.list())
        there = there || e.name == name;
    // Comes before the load, so that an exception there cannot hide the problems found while
    // listing.
    reportProblems(s);
    if (there)
        load(name);
}
