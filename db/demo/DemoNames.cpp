/*
 * Supplies the vocabulary and the generated values for demo data: a product tree, brands,
 * branches, regions, people's names, supplier names and registration numbers. The word tables are
 * function-local statics, filled on the first call and then handed out by const reference.
 * supplierName and registration draw from a Random the caller passes by reference, and both branch
 * on the same personType letters, so one supplier needs the same letter in both calls. asciiFold
 * stands apart and reduces accented text like these names to plain lower-case letters and digits.
 */
#include "DemoNames.h"

namespace DemoNames {

// SplitMix64: m_state moves by a fixed odd step and the new value is scrambled into the result.
// The same seed therefore repeats the same sequence, and changing any constant or shift changes
// every value drawn after it. The mixing is reversible, so two different states never give the
// same output.
std::uint64_t Random::next()
{
    // Advancing before mixing means a seed of 0 still works, since z is then the step itself and
    // not 0. The addition wraps modulo 2^64, which is well defined for unsigned integers.
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    // Multiplication carries changes only towards the higher bits; the xor with a right shift
    // brings the high bits down first, so both halves of the word affect the result.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    // The last shift folds the high bits into the low ones once more, which matters to a caller
    // that uses only the low bits.
    return z ^ (z >> 31);
}

namespace {
// Decodes each literal as UTF-8 and keeps the order given. The accented words come out right only
// while the source is saved and compiled as UTF-8.
QStringList L(std::initializer_list<const char*> items)
{
    QStringList list;
    for (const char* s : items)
        list << QString::fromUtf8(s);
    return list;
}
// Shorthand for one leaf of the product tree. The braces fill Family by position, so name, unit,
// kinds and sizes must stay in the order Family expects.
Family F(const char* name, const char* unit, std::initializer_list<const char*> kinds,
         std::initializer_list<const char*> sizes)
{
    return {QString::fromUtf8(name), QString::fromUtf8(unit), L(kinds), L(sizes)};
}
} // namespace

// Three nested levels: 8 groups, each with 3 subgroups, each with 4 families, which makes 96
// families. A family carries its unit and two independent lists; Arroz, with 3 kinds and 3 sizes,
// allows 9 pairings. Kinds such as Tradicional recur in many families, so a kind identifies
// nothing without its family name. The unit doesn't fix the size either: Salsicha is in KG but
// lists both "kg" and "500g".
const std::vector<Group>& productTree()
{
    // Built once, on the first call; the language makes that initialization thread-safe. Later
    // calls cost nothing but the reference.
    static const std::vector<Group> tree = {
        {QStringLiteral("Mercearia"),
         {{QStringLiteral("Grãos e Cereais"),
           {F("Arroz", "PCT", {"Tipo 1", "Integral", "Parboilizado"}, {"1kg", "2kg", "5kg"}),
            F("Feijão", "PCT", {"Carioca", "Preto", "Fradinho"}, {"500g", "1kg", "2kg"}),
            F("Milho de Pipoca", "PCT", {"Premium", "Tradicional"}, {"400g", "500g"}),
            F("Lentilha", "PCT", {"Seleta", "Tradicional"}, {"500g"})}},
          {QStringLiteral("Massas e Farinhas"),
           {F("Macarrão", "PCT", {"Espaguete", "Parafuso", "Penne", "Talharim"}, {"500g", "1kg"}),
            F("Farinha de Trigo", "PCT", {"Tradicional", "Integral", "Com Fermento"}, {"1kg", "5kg"}),
            F("Farinha de Mandioca", "PCT", {"Torrada", "Crua", "Biju"}, {"500g", "1kg"}),
            F("Fubá", "PCT", {"Mimoso", "Grosso"}, {"500g", "1kg"})}},
          {QStringLiteral("Óleos e Condimentos"),
           {F("Óleo de Soja", "UN", {"Refinado"}, {"900ml"}),
            F("Azeite de Oliva", "UN", {"Extravirgem", "Tipo Único"}, {"250ml", "500ml"}),
            F("Sal", "PCT", {"Refinado", "Grosso", "Marinho"}, {"1kg"}),
            F("Molho de Tomate", "UN", {"Tradicional", "Com Manjericão", "Pizza"}, {"300g", "340g"})}}}},
        {QStringLiteral("Bebidas"),
         {{QStringLiteral("Refrigerantes e Sucos"),
           {F("Refrigerante", "UN", {"Cola", "Guaraná", "Laranja", "Limão"}, {"350ml", "2L"}),
            F("Suco", "UN", {"Uva", "Laranja", "Maracujá", "Caju"}, {"1L", "200ml"}),
            F("Água Mineral", "UN", {"Sem Gás", "Com Gás"}, {"500ml", "1,5L"}),
            F("Chá Gelado", "UN", {"Limão", "Pêssego"}, {"450ml", "1,5L"})}},
          {QStringLiteral("Cafés e Chás"),
           {F("Café", "PCT", {"Tradicional", "Extraforte", "Gourmet"}, {"250g", "500g"}),
            F("Chá", "CX", {"Camomila", "Erva-Doce", "Hortelã", "Mate"}, {"10 sachês", "15 sachês"}),
            F("Achocolatado", "UN", {"Em Pó", "Diet"}, {"400g", "800g"}),
            F("Erva-Mate", "PCT", {"Chimarrão", "Tererê"}, {"500g", "1kg"})}},
          {QStringLiteral("Cervejas e Destilados"),
           {F("Cerveja", "UN", {"Pilsen", "Puro Malte", "Sem Álcool"}, {"350ml", "600ml"}),
            F("Cachaça", "UN", {"Prata", "Ouro", "Envelhecida"}, {"700ml", "1L"}),
            F("Vinho", "UN", {"Tinto Seco", "Branco Suave", "Rosé"}, {"750ml"}),
            F("Espumante", "UN", {"Brut", "Moscatel"}, {"750ml"})}}}},
        {QStringLiteral("Laticínios e Frios"),
         {{QStringLiteral("Leites e Derivados"),
           {F("Leite", "UN", {"Integral", "Desnatado", "Semidesnatado", "Sem Lactose"}, {"1L"}),
            F("Iogurte", "UN", {"Natural", "Morango", "Coco"}, {"170g", "900g"}),
            F("Manteiga", "UN", {"Com Sal", "Sem Sal"}, {"200g", "500g"}),
            F("Creme de Leite", "UN", {"Tradicional", "Light"}, {"200g"})}},
          {QStringLiteral("Queijos"),
           {F("Queijo Muçarela", "KG", {"Fatiado", "Peça"}, {"kg"}),
            F("Queijo Prato", "KG", {"Fatiado", "Peça"}, {"kg"}),
            F("Requeijão", "UN", {"Cremoso", "Light"}, {"200g"}),
            F("Queijo Minas", "KG", {"Frescal", "Padrão"}, {"kg"})}},
          {QStringLiteral("Frios e Embutidos"),
           {F("Presunto", "KG", {"Cozido", "Defumado"}, {"kg"}),
            F("Mortadela", "KG", {"Tradicional", "Defumada"}, {"kg"}),
            F("Salsicha", "KG", {"Hot Dog", "Frango"}, {"kg", "500g"}),
            F("Linguiça", "KG", {"Toscana", "Calabresa", "Frango"}, {"kg"})}}}},
        {QStringLiteral("Hortifrúti"),
         {{QStringLiteral("Frutas"),
           {F("Banana", "KG", {"Prata", "Nanica", "Maçã"}, {"kg"}),
            F("Maçã", "KG", {"Gala", "Fuji"}, {"kg"}),
            F("Laranja", "KG", {"Pera", "Lima", "Bahia"}, {"kg"}),
            F("Mamão", "KG", {"Formosa", "Papaia"}, {"kg"})}},
          {QStringLiteral("Legumes"),
           {F("Batata", "KG", {"Inglesa", "Doce", "Baroa"}, {"kg"}),
            F("Cebola", "KG", {"Branca", "Roxa"}, {"kg"}),
            F("Tomate", "KG", {"Italiano", "Cereja", "Longa Vida"}, {"kg"}),
            F("Cenoura", "KG", {"Especial", "Extra"}, {"kg"})}},
          {QStringLiteral("Verduras"),
           {F("Alface", "UN", {"Crespa", "Americana", "Lisa"}, {"maço"}),
            F("Couve", "UN", {"Manteiga"}, {"maço"}),
            F("Rúcula", "UN", {"Hidropônica", "Comum"}, {"maço"}),
            F("Cheiro-Verde", "UN", {"Tradicional"}, {"maço"})}}}},
        {QStringLiteral("Carnes e Aves"),
         {{QStringLiteral("Bovinos"),
           {F("Carne Bovina", "KG", {"Alcatra", "Patinho", "Acém", "Picanha", "Maminha"}, {"kg"}),
            F("Carne Moída", "KG", {"Patinho", "Acém"}, {"kg", "500g"}),
            F("Costela Bovina", "KG", {"Ripa", "Minga"}, {"kg"}),
            F("Fígado Bovino", "KG", {"Fatiado"}, {"kg"})}},
          {QStringLiteral("Aves"),
           {F("Frango", "KG", {"Inteiro", "Coxa e Sobrecoxa", "Filé de Peito", "Asa"}, {"kg"}),
            F("Peru", "KG", {"Temperado", "Inteiro"}, {"kg"}),
            F("Ovos", "CX", {"Brancos", "Vermelhos", "Caipiras"}, {"12 un", "30 un"}),
            F("Hambúrguer de Frango", "CX", {"Tradicional"}, {"672g"})}},
          {QStringLiteral("Suínos e Pescados"),
           {F("Carne Suína", "KG", {"Lombo", "Pernil", "Costelinha", "Bisteca"}, {"kg"}),
            F("Peixe", "KG", {"Tilápia Filé", "Merluza", "Pescada", "Sardinha"}, {"kg"}),
            F("Camarão", "KG", {"Cinza", "Rosa"}, {"kg", "400g"}),
            F("Bacalhau", "KG", {"Porto", "Saithe"}, {"kg"})}}}},
        {QStringLiteral("Limpeza"),
         {{QStringLiteral("Roupas"),
           {F("Sabão em Pó", "CX", {"Multiação", "Coco", "Bebê"}, {"800g", "1,6kg"}),
            F("Amaciante", "UN", {"Concentrado", "Tradicional"}, {"500ml", "2L"}),
            F("Alvejante", "UN", {"Sem Cloro", "Tradicional"}, {"1L", "2L"}),
            F("Sabão em Barra", "PCT", {"Glicerinado", "Neutro"}, {"5x200g"})}},
          {QStringLiteral("Casa"),
           {F("Detergente", "UN", {"Neutro", "Limão", "Coco"}, {"500ml"}),
            F("Desinfetante", "UN", {"Lavanda", "Eucalipto", "Pinho"}, {"500ml", "2L"}),
            F("Água Sanitária", "UN", {"Tradicional"}, {"1L", "2L"}),
            F("Limpador Multiuso", "UN", {"Original", "Limão"}, {"500ml"})}},
          {QStringLiteral("Utilidades"),
           {F("Esponja", "PCT", {"Dupla Face", "Fibra"}, {"3 un", "4 un"}),
            F("Saco de Lixo", "PCT", {"Preto", "Azul"}, {"30L", "50L", "100L"}),
            F("Pano de Chão", "UN", {"Alvejado", "Xadrez"}, {"un"}),
            F("Palha de Aço", "PCT", {"Tradicional"}, {"8 un"})}}}},
        {QStringLiteral("Higiene e Perfumaria"),
         {{QStringLiteral("Higiene Bucal"),
           {F("Creme Dental", "UN", {"Menta", "Branqueador", "Infantil"}, {"90g", "180g"}),
            F("Escova Dental", "UN", {"Macia", "Média"}, {"un"}),
            F("Enxaguante Bucal", "UN", {"Menta", "Sem Álcool"}, {"250ml", "500ml"}),
            F("Fio Dental", "UN", {"Menta"}, {"50m", "100m"})}},
          {QStringLiteral("Cabelos"),
           {F("Xampu", "UN", {"Anticaspa", "Hidratação", "Cachos"}, {"350ml"}),
            F("Condicionador", "UN", {"Hidratação", "Reparação"}, {"350ml"}),
            F("Creme para Pentear", "UN", {"Cachos", "Liso"}, {"300g"}),
            F("Tintura", "CX", {"Castanho", "Louro", "Preto"}, {"un"})}},
          {QStringLiteral("Corpo"),
           {F("Sabonete", "UN", {"Erva-Doce", "Aveia", "Glicerina"}, {"90g"}),
            F("Desodorante", "UN", {"Aerossol", "Roll-On"}, {"150ml", "50ml"}),
            F("Papel Higiênico", "PCT", {"Folha Dupla", "Folha Simples"}, {"4 rolos", "12 rolos"}),
            F("Fralda", "PCT", {"P", "M", "G", "XG"}, {"un"})}}}},
        {QStringLiteral("Padaria e Confeitaria"),
         {{QStringLiteral("Pães"),
           {F("Pão de Forma", "PCT", {"Tradicional", "Integral", "Sem Casca"}, {"500g"}),
            F("Pão Francês", "KG", {"Tradicional"}, {"kg"}),
            F("Torrada", "PCT", {"Tradicional", "Integral"}, {"160g"}),
            F("Bisnaguinha", "PCT", {"Tradicional"}, {"300g"})}},
          {QStringLiteral("Biscoitos"),
           {F("Biscoito", "PCT", {"Cream Cracker", "Maisena", "Recheado Chocolate", "Água e Sal"}, {"200g", "400g"}),
            F("Rosquinha", "PCT", {"Coco", "Leite"}, {"350g"}),
            F("Wafer", "PCT", {"Chocolate", "Morango"}, {"140g"}),
            F("Bolacha de Polvilho", "PCT", {"Tradicional"}, {"100g"})}},
          {QStringLiteral("Doces"),
           {F("Açúcar", "PCT", {"Refinado", "Cristal", "Mascavo"}, {"1kg", "5kg"}),
            F("Chocolate", "UN", {"Ao Leite", "Meio Amargo", "Branco"}, {"90g", "170g"}),
            F("Doce de Leite", "UN", {"Pastoso", "Em Tablete"}, {"400g"}),
            F("Goiabada", "UN", {"Cascão", "Tradicional"}, {"300g"})}}}},
    };
    // The reference stays valid until static objects are destroyed at program exit, so callers may
    // keep pointers into the tree while the program runs.
    return tree;
}

const QStringList& brands()
{
    static const QStringList list = L({"Bom Sabor", "Da Terra", "Sol Nascente", "Vale Verde", "Estrela do Sul",
                                       "Primor", "Serra Azul", "Boa Mesa", "Santa Clara", "Dona Benta"});
    return list;
}

// The third field is empty for a head branch, otherwise it holds the code of the branch above:
// 0011 and 0012 point to 0010. Each code referred to appears earlier in the list, so a caller that
// inserts rows in order meets the parent first; keep that when adding a branch. The hierarchy is
// two levels deep, with six heads.
const std::vector<Branch>& branches()
{
    // Codes are text because the leading zeros are part of them.
    static const std::vector<Branch> list = {
        {QStringLiteral("0001"), QStringLiteral("Matriz São Paulo"), {}},
        {QStringLiteral("0002"), QStringLiteral("Filial Campinas"), QStringLiteral("0001")},
        {QStringLiteral("0003"), QStringLiteral("Filial Santos"), QStringLiteral("0001")},
        {QStringLiteral("0004"), QStringLiteral("Filial Ribeirão Preto"), QStringLiteral("0001")},
        {QStringLiteral("0010"), QStringLiteral("Filial Recife"), {}},
        {QStringLiteral("0011"), QStringLiteral("Filial Salvador"), QStringLiteral("0010")},
        {QStringLiteral("0012"), QStringLiteral("Filial Fortaleza"), QStringLiteral("0010")},
        {QStringLiteral("0020"), QStringLiteral("Filial Porto Alegre"), {}},
        {QStringLiteral("0021"), QStringLiteral("Filial Curitiba"), QStringLiteral("0020")},
        {QStringLiteral("0022"), QStringLiteral("Filial Florianópolis"), QStringLiteral("0020")},
        {QStringLiteral("0030"), QStringLiteral("Filial Belo Horizonte"), {}},
        {QStringLiteral("0031"), QStringLiteral("Filial Uberlândia"), QStringLiteral("0030")},
        {QStringLiteral("0040"), QStringLiteral("Filial Goiânia"), {}},
        {QStringLiteral("0041"), QStringLiteral("Filial Brasília"), QStringLiteral("0040")},
        {QStringLiteral("0050"), QStringLiteral("Filial Manaus"), {}},
        {QStringLiteral("0051"), QStringLiteral("Filial Belém"), QStringLiteral("0050")},
    };
    return list;
}

// Codes run from one to three letters, so nothing may assume a fixed width. Both the codes and the
// two-digit third fields are distinct across the nine rows.
const std::vector<Region>& regions()
{
    static const std::vector<Region> list = {
        {QStringLiteral("GSP"), QStringLiteral("Grande São Paulo"), QStringLiteral("11")},
        {QStringLiteral("ISP"), QStringLiteral("Interior Paulista"), QStringLiteral("19")},
        {QStringLiteral("SE"), QStringLiteral("Sudeste"), QStringLiteral("31")},
        {QStringLiteral("SUL"), QStringLiteral("Sul"), QStringLiteral("51")},
        {QStringLiteral("NE"), QStringLiteral("Nordeste"), QStringLiteral("81")},
        {QStringLiteral("LNE"), QStringLiteral("Litoral Nordeste"), QStringLiteral("71")},
        {QStringLiteral("CO"), QStringLiteral("Centro-Oeste"), QStringLiteral("62")},
        {QStringLiteral("N"), QStringLiteral("Norte"), QStringLiteral("92")},
        {QStringLiteral("TMG"), QStringLiteral("Triângulo Mineiro"), QStringLiteral("34")},
    };
    return list;
}

const QStringList& firstNames()
{
    static const QStringList list =
        L({"Ana", "Bruno", "Carla", "Daniel", "Eduarda", "Fernando", "Gabriela", "Henrique", "Isabela", "João",
           "Juliana", "Lucas", "Mariana", "Marcos", "Natália", "Otávio", "Patrícia", "Rafael", "Sônia", "Tiago",
           "Vanessa", "Wagner", "Luíza", "Antônio", "Cláudia", "Márcio"});
    return list;
}

const QStringList& surnames()
{
    static const QStringList list =
        L({"Andrade", "Barbosa", "Cardoso", "Dias", "Esteves", "Ferreira", "Gonçalves", "Hoffmann", "Lima", "Machado",
           "Nascimento", "Oliveira", "Pereira", "Queiroz", "Ribeiro", "Santos", "Teixeira", "Vieira", "Albuquerque",
           "Conceição", "Araújo", "Moraes", "Sousa", "Brandão", "Figueiredo", "Magalhães", "Rocha", "Siqueira"});
    return list;
}

// Builds a name in one of three shapes: 'F' gives a person, 'O' a cooperative or association, and
// any other letter a company. Names are not guaranteed unique, because each part is picked
// independently and repeats are possible.
QString supplierName(Random& random, QChar personType)
{
    static const QStringList kinds = L({"Distribuidora", "Atacadista", "Comercial", "Indústria e Comércio",
                                        "Frigorífico", "Laticínios", "Importadora", "Cerealista"});
    // "Ltda" is listed twice on purpose of weight: it fills two of the six slots, so it can come
    // up more often than the other suffixes.
    static const QStringList suffixes = L({"Ltda", "Ltda", "S.A.", "ME", "EIRELI", "& Filhos Ltda"});
    // Two entries end in "de" so that the place completes the phrase, as in "Cooperativa Mista de
    // Vale Verde".
    static const QStringList others = L({"Cooperativa Agrícola", "Associação dos Produtores de", "Cooperativa Mista de"});
    static const QStringList places =
        L({"Vale Verde", "Serra Gaúcha", "Campos Gerais", "Chapada", "Rio Doce", "Agreste", "Cerrado", "Litoral"});
    // The two surnames are separate picks from the same list, so a person may get the same one
    // twice.
    if (personType == u'F')
        return random.pick(firstNames()) + u' ' + random.pick(surnames()) + u' ' + random.pick(surnames());
    if (personType == u'O')
        return random.pick(others) + u' ' + random.pick(places);
    return random.pick(kinds) + u' ' + random.pick(surnames()) + u' ' + random.pick(suffixes);
}

namespace {
// Modulo 11 check digit: each digit is multiplied by the weight at the same position and the sum's
// remainder decides the result. The loop is bounded by digits alone, so weights must be at least
// as long.
int checkDigit(const std::vector<int>& digits, const std::vector<int>& weights)
{
    int sum = 0;
    for (size_t i = 0; i < digits.size(); ++i)
        sum += digits[i] * weights[i];
    const int rest = sum % 11;
    // Remainders 0 and 1 would give 11 and 10, which don't fit in one digit, so both become 0. The
    // others map to 9 down to 1: a remainder of 2 gives 9 and 10 gives 1.
    return rest < 2 ? 0 : 11 - rest;
}
} // namespace

// Returns a formatted number whose check digits are correct: CPF layout for 'F', CNPJ layout for
// any letter other than 'F' and 'O'. The base digits are random, so nothing here prevents the same
// number from coming up twice.
QString registration(Random& random, QChar personType)
{
    // A null string, returned before anything is drawn, so this case leaves the generator where it
    // was.
    if (personType == u'O')
        return QString();
    std::vector<int> d;
    if (personType == u'F') {
        for (int i = 0; i < 9; ++i)
            d.push_back(random.below(10));
        // For the digits 123456789 the weighted sum is 210, the remainder 1 and so the digit 0.
        d.push_back(checkDigit(d, {10, 9, 8, 7, 6, 5, 4, 3, 2}));
        // The second digit also covers the first, hence ten weights, and the two calls can't be
        // swapped. Continuing the example, 1234567890 sums to 255, the remainder is 2 and the
        // digit 9, giving 123.456.789-09.
        d.push_back(checkDigit(d, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2}));
        QString s;
        // Adding to the character '0' yields a digit only for 0 to 9, which checkDigit's folding
        // of 10 and 11 preserves.
        for (int x : d)
            s += QChar(u'0' + x);
        return s.left(3) + u'.' + s.mid(3, 3) + u'.' + s.mid(6, 3) + u'-' + s.mid(9);
    }
    for (int i = 0; i < 8; ++i)
        d.push_back(random.below(10));
    // The fixed block 0001 must go in before the check digits, since they are computed over all
    // twelve digits.
    for (int x : {0, 0, 0, 1})
        d.push_back(x);
    // The weights run 5 to 2 and then 9 to 2. For 12345678 followed by 0001 the sum is 222, the
    // remainder 2 and the digit 9.
    d.push_back(checkDigit(d, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}));
    // One more weight, 6, goes in front because the first check digit now counts too. The example
    // sums to 237, the remainder is 6 and the digit 5.
    d.push_back(checkDigit(d, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}));
    QString s;
    for (int x : d)
        s += QChar(u'0' + x);
    // Cuts the 14 digits into 2, 3, 3, 4 and 2, so the example reads 12.345.678/0001-95.
    return s.left(2) + u'.' + s.mid(2, 3) + u'.' + s.mid(5, 3) + u'/' + s.mid(8, 4) + u'-' + s.mid(12);
}

// Turns "São Paulo" into "saopaulo": accents, spaces and punctuation all disappear. Different
// texts can therefore fold to the same result, and text without any ASCII letter or digit gives an
// empty string.
QString asciiFold(const QString& text)
{
    QString out;
    // Form D splits an accented letter into its base letter and a combining mark, so "ã" becomes
    // "a" plus a tilde that the filter drops. Without this step the whole letter would be lost, as
    // still happens to letters with no decomposition, such as "ø".
    for (QChar c : text.normalized(QString::NormalizationForm_D))
        if (c.isLetterOrNumber() && c.unicode() < 128)
            out += c.toLower();
    return out;
}

} // namespace DemoNames
