/*
 * Each entry pairs a function that sets filters on the window with the texts the printed report
 * must show and the texts it must lack. The function also gets the recording dialogs, because a
 * filter chosen in a dialog needs its answer queued before the click that opens it. The expected
 * names, codes and totals belong to one fixed set of rows, so a change to those rows means going
 * through every entry again.
 */
#pragma once
// The filter sets SUP003 is checked with on every database, and what each PDF must show.
#include "TfrmPedColPrecReg.h"
#include "RecordingDialogs.h"
#include "core/ListFormat.h"

#include <QStringList>
#include <functional>

namespace Sup003Cases {
struct Case
{
    const char* name;
    std::function<void(TfrmPedColPrecReg&, RecordingDialogs&)> filters;
    // A text listed twice must be found twice, since each search starts after the previous hit.
    QStringList inOrder;
    QStringList absent;
};

// GoogleTest finds this by the argument's namespace and prints the name instead of the bytes of
// the struct.
inline void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// Must stay above kCases, which copies these strings while it is being initialised.
inline const QString kZeta = QStringLiteral("Zeta Alimentos Ltda"),
                     kAlfa = QStringLiteral("Alfa Distribuidora"), kSul = QStringLiteral("Sul Bebidas SA");

// The totals add up by region: in All_ByCode 6 + 2 + 1 = 9, and PickedRegions leaves out the 2 of
// region 02, giving 7.
inline const Case kCases[] = {
    {"All_ByCode",
     [](TfrmPedColPrecReg&, RecordingDialogs&) {},
     {QStringLiteral("Central de compras: 0001"),
      QStringLiteral("Matriz São Paulo"),
      QStringLiteral("Filial solicitante: 0002"),
      QStringLiteral("Validade: 01/03/2024"),
      QStringLiteral("a 31/03/2024"),
      QStringLiteral("valer de 01/03/2024"),
      QStringLiteral("até 31/03/2024"),
      QStringLiteral("Região: 01"),
      QStringLiteral("Sudeste"),
      kAlfa,
      QStringLiteral("01.01.001.0001"),
      QStringLiteral("01.02.001.0001"),
      QStringLiteral("02.01.001.0001"),
      QStringLiteral("Itens solicitados: 3"),
      kZeta,
      QStringLiteral("Arroz tipo 1 5kg"),
      QStringLiteral("Arroz integral 1kg"),
      QStringLiteral("Feijão carioca 1kg"),
      QStringLiteral("Itens solicitados na região: 6"),
      QStringLiteral("Região: 02"),
      kSul,
      QStringLiteral("Feijão carioca 1kg"),
      QStringLiteral("Suco de uva 1L"),
      QStringLiteral("Região: 9,9"),
      QStringLiteral("Vírgula Limpeza"),
      QStringLiteral("Total de itens solicitados: 9")},
     {QStringLiteral("Inativo Comércio"), QStringLiteral("Nordeste")}},
    {"ProductRange",
     [](TfrmPedColPrecReg& w, RecordingDialogs&) {
         w.medCdProdutoIni->setText(QStringLiteral("01.01.002.0001"));
         // The upper bound is itself the code of an expected product, so the range includes its
         // end.
         w.medCdProdutoFin->setText(QStringLiteral("01.02.001.0001"));
     },
     {QStringLiteral("Região: 01"), kAlfa, QStringLiteral("Suco de uva 1L"), kZeta,
      QStringLiteral("Feijão carioca 1kg"), QStringLiteral("Região: 02"), kSul,
      QStringLiteral("Feijão carioca 1kg"), QStringLiteral("Suco de uva 1L"),
      QStringLiteral("Total de itens solicitados: 4")},
     {QStringLiteral("Arroz"), QStringLiteral("Detergente"), QStringLiteral("Vírgula Limpeza")}},
    {"AlphabeticalByGroup",
     [](TfrmPedColPrecReg& w, RecordingDialogs&) {
         w.rbtAlfaNiv->setChecked(true);
         // Level 1 groups by the first part of the code; inside it "Arroz integral" now precedes
         // "Arroz tipo 1", the reverse of the order by code.
         w.speNivel->setText_(QStringLiteral("1"));
     },
     // Alfa: Alimentos (Arroz, Suco) before Limpeza (Detergente); Zeta: by name inside Alimentos.
     {kAlfa, QStringLiteral("Arroz tipo 1 5kg"), QStringLiteral("Suco de uva 1L"),
      QStringLiteral("Detergente neutro"), kZeta, QStringLiteral("Arroz integral 1kg"),
      QStringLiteral("Arroz tipo 1 5kg"), QStringLiteral("Feijão carioca 1kg")},
     {}},
    {"PickedRegions",
     [](TfrmPedColPrecReg& w, RecordingDialogs& dialogs) {
         w.rbtListaRegi->setChecked(true);
         // Queued before the click below. The code 9,9 holds a comma itself, so a plain
         // comma-joined list would read as three regions instead of two.
         dialogs.pickListAnswers.push_back(ListFormat::encode({QStringLiteral("01"), QStringLiteral("9,9")}));
         w.sbtRegiao->Click();
     },
     {QStringLiteral("Regiões selecionadas: 2"), QStringLiteral("Compradores: 2"),
      QStringLiteral("Região: 01"), kAlfa, QStringLiteral("Arroz tipo 1 5kg"),
      QStringLiteral("Suco de uva 1L"), QStringLiteral("Detergente neutro"), kZeta,
      QStringLiteral("Itens solicitados na região: 6"), QStringLiteral("Região: 9,9"),
      QStringLiteral("Vírgula Limpeza"), QStringLiteral("Total de itens solicitados: 7")},
     {kSul, QStringLiteral("Região: 02")}},
};
} // namespace Sup003Cases
