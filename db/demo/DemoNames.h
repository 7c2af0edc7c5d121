#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// The Brazilian names the demo database is made of, and the seeded generator that picks them.
namespace DemoNames {

// splitmix64: small, fast, and the same sequence on every platform.
class Random
{
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next();
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    template <class T>
    const T& pick(const std::vector<T>& items) { return items[static_cast<size_t>(below(static_cast<int>(items.size())))]; }
    const QString& pick(const QStringList& items) { return items[below(static_cast<int>(items.size()))]; }

private:
    std::uint64_t m_state;
};

struct Family
{
    QString name;       // "Arroz"
    QString unit;       // "PCT"
    QStringList kinds;  // "Tipo 1", "Integral"
    QStringList sizes;  // "5kg", "1kg"
};
struct Subgroup
{
    QString name;
    std::vector<Family> families;
};
struct Group
{
    QString name;
    std::vector<Subgroup> subgroups;
};

const std::vector<Group>& productTree();
const QStringList& brands();

struct Branch
{
    QString code, name, central; // central empty: the branch is its own central purchasing branch
};
const std::vector<Branch>& branches();

struct Region
{
    QString code, name, areaCode; // areaCode: the telephone area code of its suppliers
};
const std::vector<Region>& regions();

const QStringList& firstNames();
const QStringList& surnames();

// "Distribuidora Andrade Ltda", a person's name, or a cooperative, by person type 'J', 'F', 'O'.
QString supplierName(Random& random, QChar personType);
// A CNPJ or CPF with valid check digits, formatted; an empty text for 'O'.
QString registration(Random& random, QChar personType);
// Letters without accents, lower case, blanks and punctuation removed.
QString asciiFold(const QString& text);

} // namespace DemoNames
