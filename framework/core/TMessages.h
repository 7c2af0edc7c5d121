#pragma once
#include "FrameworkExport.h"

#include <QObject>
#include <QStringList>

// A window's message catalogue: rows "KEY|text", looked up by key.
class FRAMEWORK_EXPORT TMessages : public QObject
{
    Q_OBJECT
public:
    explicit TMessages(QObject* owner = nullptr);

    // Replaces the whole list; a row without a bar, with an empty or repeated key is a programming
    // error and throws std::invalid_argument naming the row.
    void setMessages(const QStringList& rows);
    QStringList messages() const { return m_rows; }

    bool contains(const QString& key) const;
    // The text of the row with that key (exact match). A key the catalogue lacks never reaches the
    // user raw: see fallbackText().
    QString Msg(const QString& key) const;

    // The text for a missing key: for "X_INV" beside a row "X_DEVE" that reads "... deve ser
    // informado(a).", the matching "... inválido(a)."; otherwise a generic sentence.
    QString fallbackText(const QString& key) const;

private:
    QStringList m_rows;
};
