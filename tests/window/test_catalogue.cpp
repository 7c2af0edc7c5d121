// The window's message catalogue: exactly its rows, texts byte for byte, no raw key ever shown.
#include "TfrmPedColPrecReg.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// The catalogue as the window must hold it, in order; UTF-8 bytes, so that accents and blanks
// are compared exactly.
const char* const kRows[] = {
    "Arq_Rel_Err|O arquivo contendo a definição do Relatório de código '%s' não foi encontrado no diretório "
    "'%s'.",
    "NovoCaption|Título do Relatório",
    "NovoPrompt|Informe o título do relatório:",
    "Comprador|Comprador",
    "Regiao|Região",
    "PRODINI_DEVE|Produto inicial deve ser informado.",
    "PRODFIN_DEVE|Produto final deve ser informado.",
    "PROD_MAIOR|Produto inicial deve ser menor ou igual ao produto final.",
    "REGI_DEVE|Região deve ser informada.",
    "COMP_DEVE|Comprador deve ser informado.",
    "DATAINI_DEVE|Validade inicial deve ser informada.",
    "DATAFIN_DEVE|Validade final deve ser informada.",
    "DT_ME|Validade inicial deve ser menor ou igual a validade final.",
    "Forneced|Fornecedor Ativo/Qualificado ",
    "tpJuridica|Inscr. Jurídica",
    "tpOutros|Outros",
    "tpCGC|Jurídica",
    "tpCPF|Fisíca",
    "Forn_NaoHa_Cad|Não há fornecedor ativo/qualificado cadastrado.",
    "FORN_DEVE|Fornecedor deve  ser informado.",
    "N_Dados|Não há dados para gerar pedido de coleta.",
    "Regiao_cad|Não há região cadastrada.",
    "Cmp_cad|Não há comprador cadastrado.",
};

// Gives each test a new window. The reference is bound through window, so window must stay
// declared above it: members are initialised in the order of declaration.
class Catalogue : public ::testing::Test
{
protected:
    TfrmPedColPrecReg window;
    const TMessages& catalogue = *window.msgPadrao;
};

// The size is asserted first because the loop reads rows[0] to rows[22]; a shorter list would be
// indexed past its end.
TEST_F(Catalogue, HoldsExactlyTheWindowsRowsInOrder)
{
    const QStringList rows = catalogue.messages();
    ASSERT_EQ(rows.size(), 23);
    for (int i = 0; i < 23; ++i)
        EXPECT_EQ(rows[i].toUtf8(), QByteArray(kRows[i])) << "row " << i + 1;
    EXPECT_EQ(window.msgPadrao->objectName(), QStringLiteral("msgPadrao"));
}

// Splits each row at its first bar and looks up the left part: "Regiao|Região" has its bar at 6,
// so the key is left(6) and the text starts at 7. The last three checks pin single cases, among
// them the double blank in FORN_DEVE and the blank that ends Forneced.
TEST_F(Catalogue, EveryKeyYieldsItsTextExactly)
{
    for (const char* row : kRows) {
        const QString text = QString::fromUtf8(row);
        const qsizetype bar = text.indexOf(u'|');
        EXPECT_EQ(catalogue.Msg(text.left(bar)).toUtf8(), text.mid(bar + 1).toUtf8());
    }
    EXPECT_EQ(catalogue.Msg(QStringLiteral("REGI_DEVE")), QStringLiteral("Região deve ser informada."));
    EXPECT_EQ(catalogue.Msg(QStringLiteral("FORN_DEVE")), QStringLiteral("Fornecedor deve  ser informado."));
    EXPECT_TRUE(catalogue.Msg(QStringLiteral("Forneced")).endsWith(u' '));
}

// Keys the rules look up but the catalogue lacks, and keys that match no row exactly.
struct MissingCase
{
    const char* key;
    const char* expected;
};

// Catalogue already brings ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class MissingKey : public Catalogue, public ::testing::WithParamInterface<MissingCase>
{
};

TEST_P(MissingKey, GivesAClearPortugueseTextNeverTheRawKey)
{
    const MissingCase c = GetParam();
    const QString text = catalogue.Msg(QString::fromLatin1(c.key));
    EXPECT_EQ(text, QString::fromUtf8(c.expected));
    EXPECT_FALSE(text.isEmpty());
    // Any string contains the empty string, so the check for the raw key would fail for the empty
    // key.
    if (*c.key) {
        EXPECT_FALSE(text.contains(QString::fromLatin1(c.key)));
    }
}

// Three keys have a text of their own, the others get the general one; "regi_deve" differs from
// REGI_DEVE just in case, so the lookup must tell them apart. A test name may not be empty, hence
// the name for index 5: a row added before the last one shifts it.
INSTANTIATE_TEST_SUITE_P(
    Window, MissingKey,
    ::testing::Values(MissingCase{"DATAINI_INV", "Validade inicial inválida."},
                      MissingCase{"DATAFIN_INV", "Validade final inválida."},
                      MissingCase{"PRODINI_INV", "Produto inicial inválido."},
                      MissingCase{"regi_deve", "Valor inválido. Verifique o campo indicado."},
                      MissingCase{"COMP_INV2", "Valor inválido. Verifique o campo indicado."},
                      MissingCase{"", "Valor inválido. Verifique o campo indicado."}),
    [](const auto& info) { return info.index == 5 ? std::string("empty") : std::string(info.param.key); });

// The test joins title, bar and empty text itself, so it fixes the texts and not the code that
// hands them to a picker.
TEST_F(Catalogue, PickerTitlesJoinTitleBarAndEmptyText)
{
    EXPECT_EQ(catalogue.Msg(QStringLiteral("Regiao")) + u'|' + catalogue.Msg(QStringLiteral("Regiao_cad")),
              QStringLiteral("Região|Não há região cadastrada."));
    EXPECT_EQ(catalogue.Msg(QStringLiteral("Comprador")) + u'|' + catalogue.Msg(QStringLiteral("Cmp_cad")),
              QStringLiteral("Comprador|Não há comprador cadastrado."));
}

} // namespace
