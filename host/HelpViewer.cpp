/*
 * Finds the user guide on disk, maps a screen's help context to a section of it, and shows the
 * guide in a searchable dialog. Sections are known by the anchor computed from their heading text,
 * so the table's values, showSection and sectionShown must agree on the form that anchorOf gives.
 * A guide has to be loaded before a section can be shown, because headings are looked up in the
 * loaded document. The page's text cursor is the shared state: showing a section moves it,
 * searches start from it, and the section reported is read back from it.
 */
#include "HelpViewer.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString kGuide = QStringLiteral("guia-do-usuario.md");

// Walks the document from the top, so of two headings with the same anchor the first one wins. An
// invalid block means there is no such heading.
QTextBlock headingBlock(const QTextDocument* document, const QString& anchor)
{
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next())
        if (b.blockFormat().headingLevel() > 0 && Help::anchorOf(b.text()) == anchor)
            return b;
    return {};
}
} // namespace

namespace Help {

QString guideFile(const QString& reportFolder)
{
    const QString bin = QCoreApplication::applicationDirPath();
    // Order matters: the first file that exists is used, so an installed guide wins over one
    // beside the reports or in the build tree.
    const QStringList candidates = {
        bin + QStringLiteral("/../share/suphost/doc/") + kGuide,
        reportFolder + QStringLiteral("/../doc/") + kGuide,
        bin + QStringLiteral("/../doc/") + kGuide,
    };
    for (const QString& file : candidates)
        if (QFileInfo(file).isFile())
            return QFileInfo(file).canonicalFilePath();
    return {};
}

QString sectionOf(const QString& guide, const QString& helpFile, int context)
{
    // A context of zero or less counts as having no page, and the table isn't opened for it.
    if (guide.isEmpty() || helpFile.isEmpty() || context <= 0)
        return {};
    const QSettings table(QFileInfo(guide).dir().filePath(QStringLiteral("ajuda.ini")), QSettings::IniFormat);
    // The slash makes the help file the INI section: "compras.hlp" with context 20 reads key 20
    // under [compras.hlp]. A missing table or key gives an empty string.
    return table.value(helpFile + u'/' + QString::number(context)).toString();
}

QString anchorOf(const QString& heading)
{
    QString anchor;
    // For example, "Pedidos, itens e preços" becomes "pedidos-itens-e-preços": the comma is
    // dropped and accented letters stay. Hyphens are not merged, so "A / B" gives "a--b".
    for (const QChar c : heading.trimmed().toLower())
        if (c.isLetterOrNumber() || c == u'-' || c == u'_')
            anchor += c;
        else if (c == u' ')
            anchor += u'-';
    return anchor;
}

} // namespace Help

HelpViewer::HelpViewer(QWidget* parent)
    : QDialog(parent), m_text(new QTextBrowser(this)), m_search(new QLineEdit(this)),
      m_status(new QLabel(this))
{
    setObjectName(QStringLiteral("frmAjuda"));
    setWindowTitle(QStringLiteral("Ajuda"));
    // The dialog deletes itself when closed, so it must be created with new, and a plain pointer
    // to it dangles after that.
    setAttribute(Qt::WA_DeleteOnClose);
    m_text->setObjectName(QStringLiteral("helpText"));
    m_text->setOpenExternalLinks(false);
    m_text->setAccessibleName(QStringLiteral("Texto da ajuda"));
    m_search->setObjectName(QStringLiteral("helpSearch"));
    m_search->setPlaceholderText(QStringLiteral("Pesquisar (Ctrl+F, F3 próxima)"));
    m_search->setAccessibleName(QStringLiteral("Pesquisar na ajuda"));
    m_search->setAccessibleDescription(
        QStringLiteral("Texto a encontrar; Enter ou F3 encontra a próxima ocorrência"));
    QPalette readable = m_search->palette();
    readable.setColor(QPalette::PlaceholderText, QColor(0x59, 0x59, 0x59));
    m_search->setPalette(readable);
    m_status->setObjectName(QStringLiteral("helpStatus"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_search);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_status);
    resize(640, 520);

    connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });
    connect(new QShortcut(QKeySequence(Qt::Key_F3), this), &QShortcut::activated, this,
            [this] { findNext(); });
    connect(new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this), &QShortcut::activated, this,
            [this] { findNext(true); });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { findNext(); });
    // A new text is searched from the start of the page.
    connect(m_search, &QLineEdit::textEdited, this, [this] {
        // A search starts after the current match, so without this step extending "ped" to "pedi"
        // would skip the match already highlighted.
        m_text->moveCursor(QTextCursor::Start);
        findNext();
    });
}

bool HelpViewer::load(const QString& markdownFile)
{
    // When the file can't be opened, the page shown before stays as it was.
    QFile file(markdownFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The guide's pictures are named relative to it.
    m_text->setSearchPaths({QFileInfo(markdownFile).absolutePath()});
    m_text->setMarkdown(QString::fromUtf8(file.readAll()));
    return true;
}

bool HelpViewer::showSection(const QString& anchor)
{
    const QTextBlock block = headingBlock(m_text->document(), anchor);
    if (!block.isValid())
        return false;
    // Moving the cursor as well as the scroll bar lets sectionShown report this section and makes
    // the next search start here.
    m_text->setTextCursor(QTextCursor(block));
    // The page is laid out again once the window has its size: scroll now and after that.
    const auto scroll = [this, anchor] {
        // The heading is looked up afresh on each call, since its position, or the document
        // itself, may have changed before the timer fires.
        const QTextBlock heading = headingBlock(m_text->document(), anchor);
        if (heading.isValid())
            m_text->verticalScrollBar()->setValue(
                int(m_text->document()->documentLayout()->blockBoundingRect(heading).top()));
    };
    scroll();
    // With this dialog as the timer's context, the call is dropped if the dialog is destroyed
    // first.
    QTimer::singleShot(0, this, scroll);
    return true;
}

QString HelpViewer::sectionShown() const
{
    // The section the reader is at: the one holding the cursor, when the cursor is on the page.
    if (!m_text->viewport()->rect().intersects(m_text->cursorRect()))
        return {};
    // Goes back from the cursor to the nearest heading, the cursor's own line included; text above
    // the first heading belongs to no section.
    for (QTextBlock block = m_text->textCursor().block(); block.isValid(); block = block.previous())
        if (block.blockFormat().headingLevel() > 0)
            return Help::anchorOf(block.text());
    return {};
}

bool HelpViewer::findNext(bool backward)
{
    const QString text = m_search->text();
    if (text.isEmpty())
        return false;
    const QTextDocument::FindFlags flags =
        backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    // A hit becomes the selection, which is where the following call goes on from.
    bool found = m_text->find(text, flags);
    if (!found) { // wrap around once
        // With a single match on the page, the second pass lands on that same match again and
        // still counts as found.
        m_text->moveCursor(backward ? QTextCursor::End : QTextCursor::Start);
        found = m_text->find(text, flags);
    }
    m_status->setText(found ? QString() : QStringLiteral("Não encontrado: %1").arg(text));
    return found;
}
