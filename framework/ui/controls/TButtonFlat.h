#pragma once
#include "FrameworkExport.h"
#include "ui/controls/TControl.h"

#include <QPixmap>
#include <QToolButton>

// A flat button that never takes the focus, with a two-state glyph: one image holding the enabled
// and the disabled picture side by side.
class FRAMEWORK_EXPORT TButtonFlat : public QToolButton
{
    Q_OBJECT
public:
    explicit TButtonFlat(QWidget* parent = nullptr);

    void setGlyph(const QPixmap& twoStateGlyph);
    TNotifyEvent OnClick;
    // Presses the button as a click would (nothing when disabled).
    void Click();
};

class TDataSource;

// The search button beside a code edit: opens the lookup over DataSource and, after a pick, raises
// OnAfterPesq with the dataset on the picked row. An empty list shows EmptyError instead. The button
// takes no focus, so the edit it is associated with opens the lookup too: F9 (as on the lists, with
// any modifier) or Alt+Down.
class FRAMEWORK_EXPORT TBtnPesquisa : public TButtonFlat
{
    Q_OBJECT
public:
    explicit TBtnPesquisa(QWidget* parent = nullptr);

    QWidget* associate() const { return m_associate; }
    void setAssociate(QWidget* edit);
    QString Title;
    TDataSource* DataSource = nullptr;
    QString EmptyError;
    TNotifyEvent OnAfterPesq;

    // Runs the lookup (what a click does).
    void Pesquisar();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_associate = nullptr;
};
