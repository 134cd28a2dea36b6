#pragma once

// TFilter, the base of small input dialogs, and TF_FiltroGlobal, the filter builder of the
// grid editing windows.
#include "platform/db/Query.h"

#include <QDialog>
#include <QToolButton>

class QCheckBox;
class QGroupBox;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;
class QToolBar;
class QVBoxLayout;

namespace korva {

class TFilter : public QDialog
{
    Q_OBJECT
public:
    explicit TFilter(QWidget *parent = nullptr);

    QToolBar *ToolBar1;
    QToolButton *B_OK;
    QToolButton *B_Cancela;

    virtual void B_OKClick();
    virtual void B_CancelaClick();

protected:
    QVBoxLayout *body() const { return m_body; }
    // Enter moves on, except in grids (selected column) and memos (line break)
    virtual bool FormKeyPress(QKeyEvent *event);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QVBoxLayout *m_body;
};

class TF_FiltroGlobal : public TFilter
{
    Q_OBJECT
public:
    explicit TF_FiltroGlobal(QWidget *parent = nullptr);

    struct SavedParameter
    {
        QVariant value;
        QString name;
        db::FieldType type;
    };

    QString SQL_MAINTABLE;
    QString CONDICAO_EXTRA;
    db::Query *MTable = nullptr;
    QString StrWhere;
    QString ResultCommand;
    QList<SavedParameter> ParametersValues;
    int ParametersCount = 0;

    QTabWidget *PageControl1;
    QListWidget *ListFieldWhere;
    QPlainTextEdit *MemoWhere;
    QToolButton *SpeedButton1;
    QToolButton *SpeedButton2;
    QGroupBox *Operadores;
    QListWidget *ListFieldOrder;
    QListWidget *ListFieldOrderSelect;
    QToolButton *B_adiciona;
    QToolButton *B_Remove;
    QCheckBox *ckDesc;
    db::Query *Query1;

    QString Filtro(db::Query &MainTable, bool Oculto);
    void B_OKClick() override;
    QString Expressao(const QString &titulo, const QString &operador);
    QString ExpressaoLike(int opcao);
    // the ordering list as comma text (quoted where needed)
    QString orderingText() const;
    void setOrderingText(const QString &commaText);
    static QString AjustaOrdenacao(const QString &ordering);
    // the composed statement and the one that checks it
    QString composed(bool check) const;

private:
    QString FormataValor(const QString &value);
    QString selectedField() const;
    void appendCriterion(const QString &fragment);
    void addOrder();
    void removeOrder();
};

} // namespace korva
