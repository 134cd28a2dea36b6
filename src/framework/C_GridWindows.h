#pragma once

// The two kinds of table maintenance windows: the list window over a main query (new, change,
// delete, filter, listing, ordering by a column title) and the record window that inserts,
// changes, deletes or shows one row of its caller's query, saving inside a transaction.
#include "C_Global_Form.h"

#include <QPointer>
#include <array>
#include <functional>

class QMenu;

namespace korva {

namespace db {
class Query;
}
namespace ui {
class DBGrid;
class GridView;
class Translator;
} // namespace ui

// What the user may not do in the connection's current program.
struct PermissionFlags
{
    bool NO_Insert = false;
    bool NO_Update = false;
    bool NO_Delete = false;
};

// Reads the flags on "Data_Base". A window that names its program (`program` not 0) makes it
// the connection's current program first, so the flags are that program's.
PermissionFlags readPermissionFlags(int program = 0);

// Whether the current row holds a value that differs from the one read (while editing), any
// value at all (while inserting), or a changed large object.
bool rowHasChanges(db::Query &query);

// The program a window belongs to, as its rights are kept (0: none given).
void setWindowProgram(QWidget *window, int program);
int windowProgram(const QString &windowName);

class TF_EntryGrid2 : public TF_Global_Form
{
    Q_OBJECT
public:
    explicit TF_EntryGrid2(QWidget *parent = nullptr);
    ~TF_EntryGrid2() override;

    db::Query *MainTable = nullptr;
    db::Query *MainTableFiltro = nullptr;
    QString SQL_INICIAL_Filtro;
    QString ULTIMO_CRITERIO_Filtro;
    QString ULTIMO_ORDER_BY_Filtro;
    QString ULTIMA_CONDICAO_EXTRA;
    bool NO_Insert = false;
    bool NO_Update = false;
    bool NO_Delete = false;
    // a table every company shares, which the server lets only some users write: the window
    // offers no change the server would refuse (empty: the program's rights alone)
    QString ServerTable;
    ui::DBGrid *Grid = nullptr;
    ui::GridView *cxGridTV = nullptr;
    ui::GridView *cxGridBandTV = nullptr;

    QToolButton *B_Novo;
    QToolButton *B_Altera;
    QToolButton *B_Exclui;
    QToolButton *B_Filtro;
    QToolButton *B_Print;
    QToolButton *B_Sair;
    QMenu *PopupMenu1;
    QAction *Novo1;
    QAction *Altera1;
    QAction *Exclui1;
    QAction *Filtro1;
    QAction *Imprime1;
    QAction *Sair1;

    void SetMaintableFiltro(db::Query *Query) { MainTableFiltro = Query; }
    QString GetCriterioFiltro() const { return ULTIMO_CRITERIO_Filtro; }
    QString GetSQLPrincipal() const { return SQL_INICIAL_Filtro; }
    void AplicaFiltro(const QString &Condicao);
    void AtualizaValueFields(const QString &pChaveUnica);

    virtual void B_NovoClick() {}
    virtual void B_AlteraClick() {}
    virtual void B_ExcluiClick() {}
    virtual void B_FiltroClick();
    virtual void B_PrintClick();
    void B_SairClick() override;
    // orders the rows of the column's query by that column, alternating ascending/descending
    void OnCliqueTitulo(ui::GridView *grid, int column);

protected:
    virtual void FormShow();
    virtual void FormDestroy();
    virtual bool FormKeyPress(QKeyEvent *event);
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // the builder run with the given extra condition; shown or not
    void filter(const QString &extraCondition, bool shown);
};

// One control the view-only switch changed, to be put back later.
struct TSavedObject
{
    QPointer<QObject> SavedObject;
    QString SavedClass; // "TSpeedButton", "TMenuItem" or "TDBGrid"
    bool Enabled = false;
    bool ReadOnly = false;
    bool OnShow = false; // entry 0: whether the window's show handler was installed
};
using TSavedObjects = std::array<TSavedObject, 513>;

// The record window over either frame generation; TF_DetailGrid2 and TF_DetailGrid5 are the
// two instances.
template <class Frame> class RecordWindow : public Frame
{
public:
    explicit RecordWindow(QWidget *parent);
    ~RecordWindow() override;

    db::Query *MainTable = nullptr;
    QWidget *FirstTabField = nullptr;
    bool NO_Insert = false;
    bool NO_Update = false;
    bool NO_Delete = false;
    bool SaveObjectsNow = false;
    TSavedObjects SavedObjects;
    int SavedObjectsCount = 0;
    // inside the transaction, after the updates are applied and before the commit
    std::function<void(bool deleting)> OnCommit;
    std::function<void()> OnCancel;

    QToolButton *B_Novo;
    QToolButton *B_Grava;
    QToolButton *B_Sair;
    QMenu *PopupMenu1;
    QAction *Novo1;
    QAction *Grava1;
    QAction *Sair1;
    QMenu *PopupMenu2; // for a descendant's detail grid
    QAction *Adiciona1;
    QAction *Modifica1;
    QAction *Exclui1;
    ui::Translator *siLang1;

    // the program whose rights the window follows (0: the connection's current one)
    int Programa = 0;

    virtual void NovoRegistro(db::Query &MTable);
    virtual void AlteraRegistro(db::Query &MTable);
    // deletes the current row after the question (or with Retorno as the answer when Pergunta
    // is false; 6 is Yes)
    void ExcluiRegistro(db::Query &MTable, bool Pergunta = true, int Retorno = 6);
    void ConsultaRegistro(db::Query &MTable);

    virtual void Novo();
    void Altera();
    virtual void Grava();
    // the save cycle alone, without the focused field's exit step (for a save made from
    // within another step)
    void saveRecord();
    void Cancela();
    void ExecutaOnExit();

    virtual void B_NovoClick();
    virtual void B_GravaClick();
    void B_SairClick() override;
    // A path the user's rights bar (NO_Insert, NO_Delete as the window was opened): told, and
    // true. Every add and delete path of a record window asks it first.
    bool refusedWithout(bool barred) const;
    // the window menu's items click their buttons
    virtual void Novo1Click() { B_Novo->click(); }
    virtual void Grava1Click() { B_Grava->click(); }
    virtual void Sair1Click() { B_Sair->click(); }

    // the question texts as this generation words them
    QString deleteQuestion() const;
    QString saveQuestion() const;

protected:
    virtual void FormCreate();
    virtual void FormShow();
    virtual void FormActivate();
    // false keeps the window open (checked before FormClose)
    virtual bool FormCloseQuery() { return true; }
    // the base close handling; false keeps the window open
    virtual bool FormClose();
    // Runs before the save the close question's "Sim" makes (a rule the save must pass then too);
    // throwing stops the save and the close.
    virtual void beforeSaveOnClose() {}
    virtual bool FormKeyPress(QKeyEvent *event);

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

    bool showHandlerInstalled() const { return m_showHandler; }

private:
    void readFlags();
    void restoreSavedObjects();
    void switchToViewOnly();
    void record(QObject *object, const QString &savedClass, bool enabled, bool readOnly);
    // shows the window modally; afterwards the query leaves insert or edit state
    void showModal();
    bool m_showHandler = true;
    bool m_closing = false;
};

class TF_DetailGrid2 : public RecordWindow<TF_Global_Form>
{
    Q_OBJECT
public:
    explicit TF_DetailGrid2(QWidget *parent = nullptr);
};

class TF_DetailGrid5 : public RecordWindow<TF_Global_Form5>
{
    Q_OBJECT
public:
    explicit TF_DetailGrid5(QWidget *parent = nullptr);

    // orders the rows of the grid's query by the clicked column (ascending)
    void CliqueTitulo(ui::GridView *grid, int column);
};

} // namespace korva
