// The window's "Enviar aos fornecedores": keys or click, the confirmation listing what will go, progress
// per supplier, the requests in the real SMTP server's hands; run again, nothing goes twice.
#include "MailServer.h"
#include "RecordingDialogs.h"
#include "WindowFixture.h"
#include "ui/reports/DeliveryActions.h"

#include "reports/ReportDefinition.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QScreen>
#include <QPushButton>
#include <QFile>
#include <QJsonArray>
#include <QProgressDialog>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Drives the window's send command from key press or click to delivered mail, then checks the
// recorded dialogs, the progress text and what the mail server received. SetUp leaves F001 with an
// address and F002 without one, hands mail settings to DeliveryActions and types the March 2024
// period, so a test starts ready to send. Each send runs to its end inside the simulated key or
// click, so answers must be queued in dialogs, or a timer started, before that call. The mail
// settings are not tied to the window, which is why TearDown clears them.
class MailWindow : public WindowFixture
{
protected:
    void SetUp() override
    {
        // A non-empty string is the reason the server can't run. FAIL returns from SetUp at once,
        // and googletest then skips the test body.
        if (const QString why = MailServer::missing(); !why.isEmpty())
            FAIL() << why.toStdString();
        WindowFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        // F002 gets the two lowest product codes, so it has something to be asked for but nowhere
        // to send it. Together with F001 that makes one delivery and one supplier left out.
        write({QStringLiteral("UPDATE FORNECEDOR SET DSEMAIL = '%1' WHERE CDFORNEC = 'F001'").arg(address),
               QStringLiteral("INSERT INTO FORNECEDOR VALUES ('F002', 'Bazar Norte', '001', 'J', NULL, NULL, NULL, 'S')"),
               QStringLiteral("INSERT INTO PRODFORN SELECT 'F002', CDPRODUTO FROM PRODUTO ORDER BY CDPRODUTO LIMIT 2")});
        // The host hands the window its [mail] settings as it starts.
        const QString ini = dir.filePath(QStringLiteral("suphost.ini"));
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The envios path lies in this fixture's own temporary directory. googletest builds a new
        // fixture for each test, so nothing kept there by one test counts as already sent in the
        // next.
        f.write(MailServer::iniFor(MailServer::Listener::StartTls, dir.filePath(QStringLiteral("envios")),
                                   {QStringLiteral("pace=600")})
                    .toUtf8());
        // Closed before QSettings reads the same path, as text still in QFile's buffer would be
        // missing from the file.
        f.close();
        QSettings settings(ini, QSettings::IniFormat);
        DeliveryActions::setMailSettings(MailSettings::fromSettings(settings), ini);
        typeDate(w->depDataIni, QStringLiteral("01032024"));
        typeDate(w->depDataFin, QStringLiteral("31032024"));
        // A complaint about the typed dates stops the test here. The record is then emptied, so
        // the tests count only the dialogs they cause themselves.
        ASSERT_EQ(dialogs->texts(QStringLiteral("error")), QStringList{});
        dialogs->shown.clear();
    }
    void TearDown() override
    {
        DeliveryActions::setMailSettings({}, {});
        WindowFixture::TearDown();
    }
    // The date typed over what the field shows, from its first digit.
    void typeDate(TDateEditPlus* edit, const QString& digits)
    {
        clickInto(edit);
        QTest::keyClick(edit, Qt::Key_Home);
        type(digits);
        // The field adds slashes that were not typed: 01/03/2024 without them is 01032024 again.
        // remove() works on the copy that text() returns, so the field itself is not changed.
        EXPECT_EQ(edit->text().remove(u'/'), digits);
    }
    QTemporaryDir dir;
    // Read once per fixture, so the supplier's row, the expected texts and the lookups in
    // received() all use the same value.
    const QString address = MailServer::address();
};

// Three sends share one test because each depends on what the one before left in the log: the
// first delivers, the second stops at the question about repeating, the third repeats. The
// server's count goes 1, 1, 2.
TEST_F(MailWindow, CtrlShiftEListsWhatWillGoSendsOnConfirmAndNeverTwice)
{
    QStringList seen;
    auto* timer = new QTimer(w);
    // The key press below doesn't return until the send is over, so only a timer fired by the
    // event loop running meanwhile can see the progress dialog. A label is kept only when it
    // differs from the last one kept.
    QObject::connect(timer, &QTimer::timeout, w, [this, &seen] {
        if (auto* p = w->findChild<QProgressDialog*>(QStringLiteral("dlgEnvio")); p && p->isVisible())
            if (seen.isEmpty() || seen.last() != p->labelText())
                seen << p->labelText();
    });
    // One millisecond, because a label may be up only briefly between two steps.
    timer->start(1);
    dialogs->confirmAnswers.push_back(true);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    // The timer belongs to w but writes to the local seen. Left running, it would sample the later
    // sends and could fire after this function has returned.
    timer->stop();

    const QStringList asked = dialogs->texts(QStringLiteral("confirm"));
    ASSERT_EQ(asked.size(), 1) << dialogs->texts().join(u'\n').toStdString();
    // F001 is the one that receives and F002 the one without an address, as SetUp arranged.
    EXPECT_TRUE(asked[0].contains(QStringLiteral("1 fornecedor receberá o pedido; 1 sem endereço de e-mail válido")))
        << asked[0].toStdString();
    EXPECT_TRUE(asked[0].contains(QStringLiteral("Enviar: Atacado Central Ltda (F001) <%1>,").arg(address)))
        << asked[0].toStdString();
    EXPECT_TRUE(asked[0].contains(QStringLiteral("Sem endereço de e-mail: Bazar Norte (F002)"))) << asked[0].toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("Enviando 1 de 1: Atacado Central Ltda"))) << seen.join(u'|').toStdString();
    // One supplier had no address: the outcome is an error naming it.
    const QStringList outcome = dialogs->texts(QStringLiteral("error"));
    ASSERT_EQ(outcome.size(), 1);
    EXPECT_TRUE(outcome[0].contains(QStringLiteral("Pedidos enviados: 1; já enviados antes: 0."))) << outcome[0].toStdString();
    EXPECT_TRUE(outcome[0].contains(QStringLiteral("Sem endereço de e-mail: Bazar Norte (F002)")));

    const std::vector<QJsonObject> got = MailServer::received(address);
    ASSERT_EQ(got.size(), 1u);
    // The request travels as the message's first attachment, and the server helper gives the path
    // of the file it holds.
    const QString pdf = got[0][QStringLiteral("attachments")].toArray()[0].toObject()[QStringLiteral("path")].toString();
    const QString text = MailServer::pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Atacado Central Ltda"))) << text.toStdString();
    // A supplier's document must not show another supplier's name, even though both are in the
    // same report run.
    EXPECT_FALSE(text.contains(QStringLiteral("Bazar Norte"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Validade: 01/03/2024"))) << text.toStdString();

    // Again, by the command bar's button: the log says it went. The user is asked whether it goes again;
    // no (the safe answer): nothing else would go, so nothing more is asked, and the outcome says what went
    // before and who has no address.
    dialogs->shown.clear();
    QTest::mouseClick(w->sbtEnviar, Qt::LeftButton);
    const QStringList again = dialogs->texts(QStringLiteral("confirm"));
    ASSERT_EQ(again.size(), 1) << dialogs->texts().join(u'\n').toStdString();
    EXPECT_EQ(again[0], QStringLiteral("1 fornecedor já recebeu este pedido (mesmos filtros e período).\n"
                                       "Enviar de novo a ele?"));
    const QStringList second = dialogs->texts(QStringLiteral("error"));
    ASSERT_EQ(second.size(), 1) << dialogs->texts().join(u'\n').toStdString();
    EXPECT_TRUE(second[0].contains(QStringLiteral("Pedidos enviados: 0; já enviados antes: 1."))) << second[0].toStdString();
    EXPECT_TRUE(second[0].contains(QStringLiteral("Sem endereço de e-mail: Bazar Norte (F002)"))) << second[0].toStdString();
    // Still the one message from the first send: the refused repeat put nothing on the wire.
    EXPECT_EQ(MailServer::received(address).size(), 1u);

    // And yes: the list then says it goes to that supplier, and a confirmed send delivers it a second time.
    dialogs->shown.clear();
    // Two answers, used in order: the first accepts sending again, the second accepts the list.
    // That is why the list is third[1] below.
    dialogs->confirmAnswers = {true, true};
    QApplication::setActiveWindow(w); // what the window manager does when the progress closes
    clickInto(w->depDataFin);
    QTest::keyClick(w->depDataFin, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    const QStringList third = dialogs->texts(QStringLiteral("confirm"));
    ASSERT_EQ(third.size(), 2) << dialogs->texts().join(u'\n').toStdString();
    EXPECT_TRUE(third[1].contains(QStringLiteral("1 fornecedor receberá o pedido"))) << third[1].toStdString();
    EXPECT_TRUE(third[1].contains(QStringLiteral("Enviar: Atacado Central Ltda (F001) <%1>,").arg(address)))
        << third[1].toStdString();
    EXPECT_EQ(MailServer::received(address).size(), 2u);
}

// Runs the command twice against real dialogs, first leaving with Esc and then confirming with
// Enter. The dialogs block the test while they are open, so a timer plays the user: it reads what
// is on screen, then presses the key.
TEST_F(MailWindow, TheConfirmationFitsTheScreenEscCancelsEnterSendsAndTheOutcomeListsTheRest)
{
    // Sixty more suppliers without an address: a list taller than any screen.
    write({QStringLiteral("INSERT INTO FORNECEDOR WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE"
                          " i < 60) SELECT printf('G%03d', i), 'Grupo ' || i, '001', 'J', NULL, NULL, NULL, 'S' FROM n"),
           QStringLiteral("INSERT INTO PRODFORN SELECT f.CDFORNEC, (SELECT MIN(CDPRODUTO) FROM PRODUTO) FROM FORNECEDOR f"
                          " WHERE f.CDFORNEC LIKE 'G%'")});
    // From here the dialogs are real windows, so answers queued in the recording ones no longer
    // serve.
    RealDialogs real;
    // Holds what the timer read from the dialogs, so that it can be checked after they have
    // closed.
    struct Seen
    {
        QStringList items;
        QString focus;
        bool fits = false;
        QString message;
        QString detail;
    } seen;
    // The timer's handler captures this by reference, so changing it later changes the key pressed
    // in the second round.
    int key = Qt::Key_Escape;
    auto* timer = new QTimer(w);
    QObject::connect(timer, &QTimer::timeout, w, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible())
                continue;
            if (top->objectName() == QLatin1String("dlgConfirmaLista")) {
                auto* list = top->findChild<QListWidget*>(QStringLiteral("lstConfirma"));
                seen.items.clear();
                for (int i = 0; list && i < list->count(); ++i)
                    seen.items << list->item(i)->text();
                // The key goes where the dialog's focus is, as a user's would.
                QWidget* focus = top->focusWidget();
                seen.focus = focus ? focus->objectName() : QString();
                // frameGeometry counts the title bar and borders, and availableGeometry leaves out
                // the space the desktop reserves, so this asks whether the whole window can be
                // reached.
                seen.fits = top->screen()->availableGeometry().contains(top->frameGeometry());
                // The key may close the dialog. The handler therefore returns right after it
                // instead of going on through a list of widgets taken earlier.
                QTest::keyClick(focus ? focus : top, static_cast<Qt::Key>(key));
                return;
            }
            // A message box is the outcome here. Its texts are copied before accept() closes it.
            if (auto* box = qobject_cast<QMessageBox*>(top)) {
                seen.message = box->text();
                seen.detail = box->detailedText();
                box->accept();
                return;
            }
        }
    });
    timer->start(20);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    // SetUp's two suppliers plus the sixty added above: 61 without an address and one that can be
    // sent to.
    ASSERT_EQ(seen.items.size(), 62) << seen.items.join(u'\n').toStdString();
    EXPECT_TRUE(seen.fits);
    EXPECT_EQ(seen.focus, QStringLiteral("lstConfirma"));
    // Those that will not get their request first, then the one it goes to.
    EXPECT_TRUE(seen.items[0].startsWith(QStringLiteral("Sem endereço de e-mail: "))) << seen.items[0].toStdString();
    EXPECT_TRUE(seen.items[61].startsWith(QStringLiteral("Enviar: Atacado Central Ltda (F001) <%1>,").arg(address)))
        << seen.items[61].toStdString();
    EXPECT_TRUE(MailServer::received(address).empty()) << "Esc sent";
    // No outcome box after Esc either: cancelling ends the command without a report.
    EXPECT_TRUE(seen.message.isEmpty()) << seen.message.toStdString();

    key = Qt::Key_Return;
    // Emptied so that the checks below can't pass on values left from the Esc round. The timer is
    // still running and will fill it again.
    seen = {};
    QTest::mouseClick(w->sbtEnviar, Qt::LeftButton);
    timer->stop();
    EXPECT_EQ(seen.items.size(), 62);
    EXPECT_EQ(MailServer::received(address).size(), 1u) << "Enter did not send";
    // Zero sent before also shows that the cancelled round was not logged as a delivery.
    EXPECT_TRUE(seen.message.contains(QStringLiteral("Pedidos enviados: 1; já enviados antes: 0."))) << seen.message.toStdString();
    EXPECT_TRUE(seen.message.contains(QStringLiteral("61 fornecedores sem o pedido enviado: veja os detalhes.")))
        << seen.message.toStdString();
    // One line for each of the 61, that is F002 and G001 to G060. The message itself gives only
    // their number.
    EXPECT_EQ(seen.detail.count(QStringLiteral("Sem endereço de e-mail: ")), 61) << seen.detail.toStdString();
    EXPECT_TRUE(seen.detail.contains(QStringLiteral("Sem endereço de e-mail: Bazar Norte (F002)")));
}

TEST_F(MailWindow, TheCommandIsOnTheCommandBarWithItsKeyAndTakesNoFocus)
{
    ASSERT_TRUE(w->sbtEnviar->isVisible());
    EXPECT_TRUE(w->panMenu->isAncestorOf(w->sbtEnviar));
    EXPECT_EQ(w->sbtEnviar->accessibleName(), QStringLiteral("Enviar aos fornecedores"));
    EXPECT_TRUE(w->sbtEnviar->toolTip().contains(QStringLiteral("Ctrl+Shift+E")));
    // With NoFocus a click on the button doesn't take the keyboard from the field being edited.
    EXPECT_EQ(w->sbtEnviar->focusPolicy(), Qt::NoFocus);
    // Declined: nothing is sent, the focus stays where it was.
    const QString before = focusName();
    dialogs->confirmAnswers.push_back(false);
    QTest::mouseClick(w->sbtEnviar, Qt::LeftButton);
    EXPECT_EQ(dialogs->texts(QStringLiteral("confirm")).size(), 1);
    EXPECT_TRUE(MailServer::received(address).empty());
    (void)QTest::qWaitFor([&] { return focusName() == before; }, 2000);
    // Focus may return a little after the dialog closes, hence the wait above. Its result is
    // dropped because this comparison fails with both names shown.
    EXPECT_EQ(focusName(), before);
}

TEST_F(MailWindow, WithoutMailSettingsTheMessageSaysWhereToSetThem)
{
    // Replaces the working settings from SetUp with empty ones. The path is there only to be
    // quoted back in the message, and the test creates no file at it.
    DeliveryActions::setMailSettings({}, QStringLiteral("/etc/suphost/suphost.ini"));
    QTest::mouseClick(w->sbtEnviar, Qt::LeftButton);
    const QStringList errors = dialogs->texts(QStringLiteral("error"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("[mail]"))) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("/etc/suphost/suphost.ini")));
}

TEST_F(MailWindow, TheDesignerMarksTheDeliveryGroupAndSavesIt)
{
    // Ctrl+E without Shift opens the designer, while the same key with Shift sends.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::ControlModifier);
    auto* designer = w->findChild<QWidget*>(QStringLiteral("frmReportDesigner"));
    ASSERT_NE(designer, nullptr);
    auto* groups = designer->findChild<QListWidget*>(QStringLiteral("lstGrupos"));
    auto* delivery = designer->findChild<QCheckBox*>(QStringLiteral("chkGrupoEnvio"));
    auto* code = designer->findChild<QLineEdit*>(QStringLiteral("edtCampoCodigo"));
    auto* name = designer->findChild<QLineEdit*>(QStringLiteral("edtCampoNome"));
    auto* email = designer->findChild<QLineEdit*>(QStringLiteral("edtCampoEmail"));
    auto* save = designer->findChild<QPushButton*>(QStringLiteral("btnSalvar"));
    // findChild gives null for a name it can't find, so all of them are checked before any is
    // used.
    ASSERT_TRUE(groups && delivery && code && name && email && save);
    // An item view takes its mouse events on the viewport, and visualItemRect is in the viewport's
    // coordinates, so the click must go there and not to the list itself.
    const auto clickRow = [&](int row) {
        QListWidgetItem* item = groups->item(row);
        QTest::mouseClick(groups->viewport(), Qt::LeftButton, {}, groups->visualItemRect(item).center());
    };
    // Row 1 is the group the report already marks for delivery. Row 0 is regiao, which is
    // unmarked, so its field boxes start disabled.
    clickRow(1);
    EXPECT_TRUE(delivery->isChecked());
    EXPECT_EQ(email->text(), QStringLiteral("DSEMAIL"));
    EXPECT_TRUE(email->isEnabled());
    clickRow(0);
    EXPECT_FALSE(delivery->isChecked());
    EXPECT_FALSE(code->isEnabled());
    // On its box, where a user clicks it.
    QTest::mouseClick(delivery, Qt::LeftButton, {}, QPoint(delivery->height() / 2, delivery->height() / 2));
    // Stops here if the boxes are still disabled, since a disabled line edit ignores typed keys.
    ASSERT_TRUE(code->isEnabled());
    for (const auto& [edit, text] : {std::pair{code, QStringLiteral("CDREGIAO")}, std::pair{name, QStringLiteral("NMREGIAO")},
                                     std::pair{email, QStringLiteral("DSEMAIL")}}) {
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(dialogs->texts(QStringLiteral("error")), QStringList{});
    // Loaded again from the saved file, so the checks cover what was written and not just what the
    // designer shows.
    const Report::Definition saved = Report::load(reports->filePath(QStringLiteral("SUP003.xml")));
    ASSERT_NE(saved.deliveryGroup(), nullptr);
    EXPECT_EQ(saved.deliveryGroup()->name, QStringLiteral("regiao"));
    EXPECT_EQ(saved.deliveryGroup()->nameField, QStringLiteral("NMREGIAO"));
    // Group 1 was marked when the designer opened, so marking group 0 has to take the mark away
    // from it.
    EXPECT_FALSE(saved.groups[1].delivery) << "one delivery group";
}

} // namespace
