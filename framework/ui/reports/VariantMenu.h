#pragma once
#include "FrameworkExport.h"
#include "core/FilterVariants.h"

#include <QJsonObject>
#include <QObject>
#include <functional>

class QMenu;
class QToolButton;
class QWidget;

// The "Variantes" command of a report window: save the filters under a name (with fixed or relative
// validity), load, rename, delete, and the user's default. The window supplies its state.
class FRAMEWORK_EXPORT VariantMenu : public QObject
{
    Q_OBJECT
public:
    // `state` gives the window's filters with the validity rule asked for; `apply` loads a state and
    // returns what could not be loaded (codes that no longer exist), one sentence each.
    using StateOf = std::function<QJsonObject(const FilterVariants::Validity& rule)>;
    using Apply = std::function<QStringList(const QJsonObject& state)>;
    VariantMenu(QWidget* window, QToolButton* button, const QString& screen, StateOf state, Apply apply);

    FilterVariants::Store store() const;
    QString current() const { return m_current; }
    QMenu* menu() const { return m_menu; }

    // The commands; each reports through the dialog service and throws as handlers do.
    void saveAs(FilterVariants::Validity::Kind rule);
    void load(const QString& name);
    void renameCurrent();
    void removeCurrent();
    void toggleDefault();
    // Loads the user's default variant, if any (after the window's first-activation defaults).
    void applyDefault();
    // Runs without a user (headless) start from the window's own defaults: what they run is all on
    // their command line.
    static void setDefaultsEnabled(bool enabled);

private:
    void rebuild();
    void reportProblems(FilterVariants::Store& store);

    QWidget* m_window;
    QString m_screen;
    StateOf m_state;
    Apply m_apply;
    QMenu* m_menu;
    QString m_current;
};
