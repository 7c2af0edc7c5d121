// The error boundary and the small services every screen calls.
#include "QtPrinters.h"
#include "RecordingDialogs.h"
#include "TestSupport.h"
#include "core/Consiste.h"
#include "core/Lumeris.h"
#include "core/TMessages.h"
#include "ui/controls/TApplication.h"
#include "ui/dialogs/Dispatch.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// guard turns the outcome of the callable into a return value: false after a throw, true after a
// normal return. What the user sees depends on the type thrown: EAbort shows nothing, EUserError
// shows its own sentence.
TEST(DispatchGuard, AbortIsSilentOtherErrorsAreShownOnce)
{
    RecordingDialogs dialogs;
    EXPECT_FALSE(Dispatch::guard([] { throw EAbort(); }));
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_FALSE(Dispatch::guard([] { throw EUserError(QStringLiteral("Região inválida.")); }));
    // An int carries no message to read, so the fixed sentence "Erro inesperado." is shown for it.
    EXPECT_FALSE(Dispatch::guard([] { throw 42; }));
    EXPECT_TRUE(Dispatch::guard([] {}));
    // The list is compared whole and in order. Three throws and one clean run must leave exactly
    // two entries, so a text shown twice fails here as surely as a missing one.
    EXPECT_EQ(dialogs.texts(QStringLiteral("error")),
              (QStringList{QStringLiteral("Região inválida."), QStringLiteral("Erro inesperado.")}));
}

TEST(DispatchGuard, AFailingErrorDisplayDoesNotEscape)
{
    // broken is not handed to guard; guard reaches it through the dialog service in force while
    // the object lives.
    struct Broken : RecordingDialogs
    {
        // This throws while guard is already dealing with the first error, so guard has to contain
        // a second exception raised by its own error display and still return false.
        void showError(const QString&) override { throw std::runtime_error("sem tela"); }
    } broken;
    EXPECT_FALSE(Dispatch::guard([] { throw std::runtime_error("x"); }));
}

TEST(Consiste, MensErroShowsTheTextThenAbortsSilently)
{
    RecordingDialogs dialogs;
    // The second argument decides how the call ends: true shows the text and then throws EAbort,
    // false shows it and returns. Because guard is silent on EAbort, a handler that stops this way
    // shows its text once and not twice.
    EXPECT_THROW(Consiste::MensErro(QStringLiteral("Produto final deve ser informado."), true), EAbort);
    EXPECT_NO_THROW(Consiste::MensErro(QStringLiteral("Aviso."), false));
    EXPECT_EQ(dialogs.texts(QStringLiteral("error")),
              (QStringList{QStringLiteral("Produto final deve ser informado."), QStringLiteral("Aviso.")}));
}

struct EmptyCase
{
    QString text;
    bool empty;
};

class EmptyString : public ::testing::TestWithParam<EmptyCase>
{
};

// Blanks, mask separators and the "_" placeholder count as nothing typed, so an untouched date
// mask is empty. One digit or letter is enough to make the text non-empty: "01.__" has two digits,
// "0" is a value, and "ç" shows that letters outside ASCII count too.
TEST_P(EmptyString, TrueOnlyWhenNothingWasTyped)
{
    EXPECT_EQ(Consiste::EmptyString(GetParam().text), GetParam().empty) << GetParam().text.toStdString();
}

// Several of these texts hold no letter or digit to build a test name from, and GoogleTest wants
// each name unique, so rowName gets the row's index along with the text.
INSTANTIATE_TEST_SUITE_P(
    Consiste, EmptyString,
    ::testing::Values(EmptyCase{QStringLiteral(""), true}, EmptyCase{QStringLiteral("  "), true},
                      EmptyCase{QStringLiteral("..-"), true}, EmptyCase{QStringLiteral("__.__.___"), true},
                      EmptyCase{QStringLiteral("  /  /    "), true}, EmptyCase{QStringLiteral("0"), false},
                      EmptyCase{QStringLiteral("01.__"), false}, EmptyCase{QStringLiteral("ç"), false},
                      EmptyCase{QStringLiteral(" a "), false}),
    [](const auto& info) { return rowName(info.param.text, info.index); });

// The count says how often the whole text is repeated, not how long the result is: "ab" twice
// gives four characters. Zero and negative counts both give an empty string.
TEST(Consiste, ReplicateRepeatsTheText)
{
    EXPECT_EQ(Consiste::Replicate(QStringLiteral("Z"), 9), QStringLiteral("ZZZZZZZZZ"));
    EXPECT_EQ(Consiste::Replicate(QStringLiteral("ab"), 2), QStringLiteral("abab"));
    EXPECT_EQ(Consiste::Replicate(QStringLiteral("Z"), 0), QString());
    EXPECT_EQ(Consiste::Replicate(QStringLiteral("Z"), -1), QString());
}

// A row is a code, one bar and a text. Refused are a row without a bar, one with an empty code, a
// code given twice in the same list, and a row with a second bar.
TEST(TMessages, RefusesMalformedRows)
{
    TMessages m;
    EXPECT_THROW(m.setMessages({QStringLiteral("semBarra")}), std::invalid_argument);
    EXPECT_THROW(m.setMessages({QStringLiteral("|texto")}), std::invalid_argument);
    EXPECT_THROW(m.setMessages({QStringLiteral("A|x"), QStringLiteral("A|y")}), std::invalid_argument);
    EXPECT_THROW(m.setMessages({QStringLiteral("A|x|y")}), std::invalid_argument);
    // An empty text is allowed where an empty code is not. The same object takes this list after
    // four refused ones, so a refusal must leave it usable.
    m.setMessages({QStringLiteral("A|")});
    EXPECT_EQ(m.Msg(QStringLiteral("A")), QString());
}

struct PictureCase
{
    QString picture;
    int levels;
    QString mask;
    std::vector<std::pair<QString, int>> lengths; // level as text, characters up to it
};

class Picture : public ::testing::TestWithParam<PictureCase>
{
};

// The picture is held by Lumeris and not by the test, so it stays set after a case ends. Each case
// therefore sets its own picture before it reads anything back.
TEST_P(Picture, LevelsMaskAndLengths)
{
    const PictureCase& c = GetParam();
    Lumeris::setPicture(Lumeris::ptProduto, c.picture);
    const TDBPicture* picture = Lumeris::DBPictObj(Lumeris::ptProduto);
    EXPECT_EQ(picture->GetTtNiveis(), c.levels);
    // The mask is the picture with ";_" added and each A turned into N, so "AA-999" becomes
    // "NN-999;_". An empty picture gives an empty mask, without the suffix.
    EXPECT_EQ(Lumeris::DBPict(Lumeris::ptProduto), c.mask);
    // TamAcNivel counts the characters from the start of the code to the end of the level,
    // separators included.
    for (const auto& [level, length] : c.lengths)
        EXPECT_EQ(picture->TamAcNivel(level), length) << level.toStdString();
}

// For "99.99.999.9999" the lengths are 2, then 2+1+2 = 5, then 5+1+3 = 9, then 9+1+4 = 14. A level
// past the last gives the full length (level 2 of "999" is 3). Level "0" and the non-number "x"
// give 0, while " 2" is read as 2.
INSTANTIATE_TEST_SUITE_P(
    Lumeris, Picture,
    ::testing::Values(PictureCase{QStringLiteral(""), 0, QStringLiteral(""), {{QStringLiteral("1"), 0}}},
                      PictureCase{
                          QStringLiteral("999"),
                          1,
                          QStringLiteral("999;_"),
                          {{QStringLiteral("1"), 3}, {QStringLiteral("2"), 3}, {QStringLiteral("0"), 0}}},
                      PictureCase{QStringLiteral("99.99.999.9999"),
                                  4,
                                  QStringLiteral("99.99.999.9999;_"),
                                  {{QStringLiteral("1"), 2},
                                   {QStringLiteral("2"), 5},
                                   {QStringLiteral("3"), 9},
                                   {QStringLiteral("4"), 14},
                                   {QStringLiteral("x"), 0},
                                   {QStringLiteral(" 2"), 5}}},
                      PictureCase{QStringLiteral("AA-999"),
                                  2,
                                  QStringLiteral("NN-999;_"),
                                  {{QStringLiteral("1"), 2}, {QStringLiteral("2"), 6}}}),
    [](const auto& info) { return rowName(info.param.picture, info.index); });

TEST(Lumeris, FiliProcIsTheBranchTheHostSet)
{
    Lumeris::setFilial(QStringLiteral("0042"));
    EXPECT_EQ(Lumeris::FiliProc(), QStringLiteral("0042"));
    // An unknown picture number throws instead of giving an empty mask, which would look the same
    // as a picture that is set but empty.
    EXPECT_THROW(Lumeris::DBPict(7), std::invalid_argument);
}

TEST(ScreenCursor, TheHourGlassGoesOnEveryPath)
{
    try {
        // The object needs a name: an unnamed temporary would be destroyed at the end of this
        // statement, and the cursor would be gone before the next check.
        const Screen::HourGlass hourGlass;
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // Leaving the block by a throw destroys hourGlass during unwinding, before the catch body
        // runs. That destructor is the only thing here that takes the cursor back.
        throw EAbort();
    } catch (const EAbort&) {
    }
    // A null pointer means that Qt's stack of override cursors is empty, so each cursor set has
    // been restored.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace

namespace {

struct DetailCase
{
    const char* name;
    QString sentence;
    QString detail;
    // What detail() must return, which is the given detail without the blanks around it.
    QString keptDetail;
    QString text; // both in one, as a log or a console line gets them
};

class ErrorDetailValue : public ::testing::TestWithParam<DetailCase>
{
};

// The system's text travels beside the sentence, through a rethrow as the base class, and is never read
// back out of the sentence.
TEST_P(ErrorDetailValue, TheSentenceAndTheSystemsTextStayApart)
{
    const DetailCase& c = GetParam();
    try {
        // Thrown as the derived class and caught by reference to the base, so the detail must be
        // reachable through EUserError itself.
        throw EDatabaseError(c.sentence, c.detail);
    } catch (const EUserError& e) {
        EXPECT_EQ(e.sentence(), c.sentence);
        EXPECT_EQ(e.detail(), c.keptDetail);
        EXPECT_EQ(e.text(), c.text);
        // fromStdString decodes UTF-8, so what() has to hold the accented sentence in that
        // encoding.
        EXPECT_EQ(QString::fromStdString(e.what()), c.text);
    }
}

// DriverText loses its outer blanks, keeps its inner line break, and is joined to the sentence by
// a blank line and "Detalhe: ". BlankDetail trims to nothing, so no "Detalhe: " part is added.
// WordInTheSentence starts with that very word and must still give an empty detail.
INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorDetailValue,
    ::testing::Values(DetailCase{"SentenceAlone", QStringLiteral("Produto não cadastrado."), QString(), QString(),
                                 QStringLiteral("Produto não cadastrado.")},
                      DetailCase{"DriverText", QStringLiteral("A conexão foi perdida."),
                                 QStringLiteral("  server closed\nthe connection "),
                                 QStringLiteral("server closed\nthe connection"),
                                 QStringLiteral("A conexão foi perdida.\n\nDetalhe: server closed\nthe connection")},
                      DetailCase{"WordInTheSentence", QStringLiteral("Detalhe: o campo é obrigatório."), QString(),
                                 QString(), QStringLiteral("Detalhe: o campo é obrigatório.")},
                      DetailCase{"BlankDetail", QStringLiteral("Falhou."), QStringLiteral(" \n "), QString(),
                                 QStringLiteral("Falhou.")}),
    [](const ::testing::TestParamInfo<DetailCase>& info) { return std::string(info.param.name); });

// The real message box, reached as a handler's error reaches it: the Portuguese sentence is its text; the
// driver's own words wait behind "Mostrar detalhes", where they can be selected and copied.
TEST(RealDialogs, AnErrorShowsTheSentenceAndKeepsTheDriverTextAsDetail)
{
    // With no service installed the real message box is used. The previous service is kept so that
    // it can be put back.
    IDialogService* before = Dialogs::install(nullptr);
    QString shown, detail;
    // Queued before the error is raised because the box blocks in its own event loop. The timer
    // fires inside that loop, reads the box and accepts it; without that, guard would wait for a
    // user.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                shown = box->text();
                detail = box->detailedText();
                box->accept();
            }
    });
    EXPECT_FALSE(Dispatch::guard([] {
        throw EDatabaseError(QStringLiteral("Erro no banco de dados: a conexão com o servidor foi perdida."),
                             QStringLiteral("server closed the connection unexpectedly"));
    }));
    EXPECT_EQ(shown, QStringLiteral("Erro no banco de dados: a conexão com o servidor foi perdida."));
    // EXPECT checks do not leave the test, so this is reached even after a mismatch above. An
    // ASSERT placed before it could leave later tests without the earlier service.
    Dialogs::install(before);
    EXPECT_EQ(detail, QStringLiteral("server closed the connection unexpectedly"));
}

} // namespace
