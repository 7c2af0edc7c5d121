#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QTextBrowser;

// Where the user guide is and which of its sections belongs to a screen's help file and context.
namespace Help {
// The guide (guia-do-usuario.md): beside the installed host (share/suphost/doc), beside the report
// folder, or in the build tree; empty when there is none.
QString guideFile(const QString& reportFolder);
// The section anchor for a screen's help, from the table (ajuda.ini) beside the guide; empty when
// the screen has no page.
QString sectionOf(const QString& guide, const QString& helpFile, int context);
// The anchor of a heading, as the guide's links write it: lower case, spaces as hyphens, no
// punctuation.
QString anchorOf(const QString& heading);
} // namespace Help

// The user guide inside the application: opened at a section, searched with Ctrl+F, F3 and Shift+F3.
class HelpViewer : public QDialog
{
    Q_OBJECT
public:
    explicit HelpViewer(QWidget* parent = nullptr);

    bool load(const QString& markdownFile);
    // Scrolls the section's heading to the top; false when the guide has no such section.
    bool showSection(const QString& anchor);
    // The anchor of the section the reader is at (its heading scrolled to the top where the page allows).
    QString sectionShown() const;
    // Finds the search box's text after (or before) the current match and highlights it.
    bool findNext(bool backward = false);

    QTextBrowser* browser() const { return m_text; }
    QLineEdit* searchBox() const { return m_search; }

private:
    QTextBrowser* m_text;
    QLineEdit* m_search;
    QLabel* m_status;
};
