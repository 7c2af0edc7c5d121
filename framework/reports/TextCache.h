#pragma once
#include <QHash>
#include <QString>
#include <utility>

namespace Report {

// What was worked out for a text (its width, its glyphs), kept for the texts seen lately. Two
// generations: when the newer one is full the older one goes and the newer one takes its place, so a
// text still in use survives the turn (it is brought forward when asked for) and memory stays bounded
// however many rows a run has. Clearing everything when full would work each heading and code out
// again every few pages.
template <typename Value>
class TextCache
{
public:
    explicit TextCache(qsizetype perGeneration) : m_limit(perGeneration) {}

    // The value kept for the text, else null.
    const Value* find(const QString& text)
    {
        if (const auto it = m_new.constFind(text); it != m_new.constEnd())
            return &*it;
        const auto old = m_old.find(text);
        if (old == m_old.end())
            return nullptr;
        Value v = std::move(*old);
        m_old.erase(old);
        return &insert(text, std::move(v));
    }

    const Value& insert(const QString& text, Value value)
    {
        if (m_new.size() >= m_limit) {
            m_old = std::move(m_new);
            m_new = QHash<QString, Value>();
            m_new.reserve(m_limit);
        }
        return *m_new.emplace(text, std::move(value));
    }

private:
    qsizetype m_limit;
    QHash<QString, Value> m_new, m_old;
};

} // namespace Report
