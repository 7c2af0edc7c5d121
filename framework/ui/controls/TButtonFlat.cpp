/*
 * Routes a Qt click to OnClick through the dispatch guard and cuts a two-state glyph into the
 * icon's normal and disabled pictures.
 */
#include "TButtonFlat.h"
#include "ui/dialogs/Dialogs.h"
#include "core/Errors.h"

#include <QIcon>

TButtonFlat::TButtonFlat(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("Pesquisar"));
    connect(this, &QToolButton::clicked, this, [this] { Dispatch::raise(OnClick, this); });
}

void TButtonFlat::setGlyph(const QPixmap& glyph)
{
    const int half = glyph.width() / 2;
    QIcon icon;
    icon.addPixmap(glyph.copy(0, 0, half, glyph.height()), QIcon::Normal);
    // The right part takes the odd pixel: a glyph 33 wide splits into 16 and 17.
    icon.addPixmap(glyph.copy(half, 0, glyph.width() - half, glyph.height()), QIcon::Disabled);
    setIcon(icon);
    setIconSize(QSize(half, glyph.height()));
}

void TButtonFlat::Click()
{
    if (isEnabled())
        click();
}
