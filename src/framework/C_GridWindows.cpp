/*
 * Reads a user's insert, update and delete rights and implements the list window (TF_EntryGrid2)
 * and the record window template (RecordWindow) for both frame generations. The list window reads
 * the rights when it is shown, enables its buttons to match, and opens MainTable. From there the
 * filter dialog and header clicks rewrite the query text and reopen it. A record window is opened
 * through NovoRegistro, AlteraRegistro, ConsultaRegistro or ExcluiRegistro, each pointing
 * MainTable at the caller's query. While it runs modally it holds its rights as a property, so
 * windows it opens take the same rights. Closing goes through FormCloseQuery and FormClose, which
 * may ask to save. A view-only switch disables controls and records their state in SavedObjects;
 * the next NovoRegistro gives that state back. Both windows install an application-wide filter to
 * handle Enter.
 */
#include "C_GridWindows.h"

#include "C_Filter.h"
#include "FrameworkServices.h"
#include "U_Listagem.h"

#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/db/SqlText.h"
#include "platform/db/UnitOfWork.h"
#include "platform/format/Format.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/GridView.h"
#include "platform/ui/Guard.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Translation.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScopeGuard>
#include <QToolBar>
#include <QWidgetAction>

#include <optional>

namespace korva {

// ---- rights ----------------------------------------------------------------------------------

PermissionFlags readPermissionFlags(int program)
{
    // Every query here goes through the connection named "Data_Base".
    db::Query q;
    q.setDatabaseName(QStringLiteral("Data_Base"));
    QVariant previous;
    bool switched = false;
    // With program 0 the flags are read for whatever program the session already has. Otherwise
    // the current one is kept in previous and replaced for the time of the reading.
    if (program != 0) {
        q.setSql(QStringLiteral("SELECT pkg_korva_get_programa() FROM dual"));
        q.open();
        previous = q.field(0).value();
        q.close();
        q.setSql(QStringLiteral("SELECT pkg_korva_set_programa(:programa) FROM dual"));
        q.paramByName(QStringLiteral("programa")).setAsInteger(program);
        q.open();
        q.close();
        switched = true;
    }
    // the session's current program is left as it was found, also when the reading fails
    const auto restore = qScopeGuard([&] {
        // Only a switch made above is undone; with program 0 the session was never touched.
        if (!switched)
            return;
        try {
            db::Query back;
            back.setDatabaseName(QStringLiteral("Data_Base"));
            back.setSql(QStringLiteral("SELECT pkg_korva_set_programa(:programa) FROM dual"));
            db::Param &p = back.paramByName(QStringLiteral("programa"));
            p.setDataType(db::FieldType::Integer);
            // A null previous program goes back as a typed null integer rather than as 0.
            p.setValue(previous.isNull() ? QVariant() : QVariant(previous.toLongLong()));
            back.open();
        } catch (...) {
            // a connection that cannot answer this has failed the reading already
        }
    });
    // COALESCE makes an unset value read as 0. Only an exact 1 bars an operation below, so any
    // other value allows it.
    q.setSql(QStringLiteral("SELECT COALESCE(pkg_korva_get_no_insert(), 0) NO_INSERT, "
                            "COALESCE(pkg_korva_get_no_update(), 0) NO_UPDATE, "
                            "COALESCE(pkg_korva_get_no_delete(), 0) NO_DELETE FROM dual"));
    q.open();
    // The order is insert, update, delete. The guard restores the program after this value has
    // been built, on the way out.
    return {q.field(0).asInteger() == 1, q.field(1).asInteger() == 1, q.field(2).asInteger() == 1};
}

void setWindowProgram(QWidget *window, int program)
{
    // Kept as a dynamic property so that windowProgram can find it from the window's name alone.
    window->setProperty("korvaProgram", program);
}

// Looks only at top-level widgets and returns the first whose object name matches. An empty name
// or no match gives 0, the same as a window whose program was never set.
int windowProgram(const QString &windowName)
{
    if (windowName.isEmpty())
        return 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == windowName)
            return w->property("korvaProgram").toInt();
    return 0;
}

namespace {

int ownProgram(const QWidget *window)
{
    // An unset property converts to 0, so such a window reads rights for the session's current
    // program.
    return window->property("korvaProgram").toInt();
}

// The rights a record window was opened with, held while it is shown, so the windows it opens
// follow them instead of reading their own.
const char *const heldRightsProperty = "korvaHeldRights";

void holdRights(QWidget *window, const PermissionFlags &flags)
{
    // Packs the flags as bits: insert 1, update 2, delete 4. For example, only NO_Update set gives
    // 2.
    window->setProperty(heldRightsProperty, int(flags.NO_Insert) | int(flags.NO_Update) << 1 |
                                                int(flags.NO_Delete) << 2);
}

void releaseRights(QWidget *window)
{
    // An invalid variant is what openerRights takes as "no rights held here".
    window->setProperty(heldRightsProperty, QVariant());
}

std::optional<PermissionFlags> openerRights(const QWidget *window)
{
    // Starts at the parent, so a window never inherits its own held rights. The nearest holding
    // ancestor wins. For example, held bits 5 give insert and delete barred and update allowed.
    for (const QWidget *w = window->parentWidget(); w; w = w->parentWidget()) {
        const QVariant held = w->property(heldRightsProperty);
        if (held.isValid()) {
            const int bits = held.toInt();
            return PermissionFlags{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
        }
    }
    return std::nullopt;
}

// The window an object belongs to: a menu is no window of its own here, and an owned window
// (a child dialog) is one.
const QWidget *owningWindow(const QObject *object)
{
    // Starts with the object itself, so a window asked about itself is its own owner. Menus are
    // skipped because they are top-level popups.
    for (const QObject *o = object; o; o = o->parent()) {
        const auto *w = qobject_cast<const QWidget *>(o);
        if (w && w->isWindow() && !qobject_cast<const QMenu *>(w))
            return w;
    }
    return nullptr;
}

QAction *menuItem(QWidget *window, QMenu *menu, const QString &name, const QString &caption,
                  const QKeySequence &shortcut, QToolButton *button)
{
    // The action is also added to the window. Without that, its window-wide shortcut would only
    // work while the menu itself is shown.
    QAction *a = menu->addAction(caption);
    a->setObjectName(name);
    a->setShortcut(shortcut);
    a->setShortcutContext(Qt::WindowShortcut);
    window->addAction(a);
    // The item acts by clicking its button, so it shares the button's handler. A disabled button
    // ignores the click, so the shortcut follows the button's state.
    if (button)
        QObject::connect(a, &QAction::triggered, window, [button] { button->click(); });
    return a;
}

} // namespace

// Tells whether the current row differs from what was read. An inactive query or no current row
// gives false.
bool rowHasChanges(db::Query &query)
{
    if (!query.isActive() || query.recNo() < 0)
        return false;
    const db::DataSetState state = query.state();
    for (int i = 0; i < query.fieldCount(); ++i) {
        db::Field &f = query.field(i);
        // Large objects are judged only by their modified mark and are never compared by value.
        if (f.isLargeObject()) {
            if (f.modified())
                return true;
            continue;
        }
        // In Edit, values are compared as text. A value retyped unchanged does not count, while 1
        // versus 1.0 would count if their texts differ.
        if (state == db::DataSetState::Edit &&
            format::variantToText(f.value()) != format::variantToText(f.oldValue()))
            return true;
        // In Insert, any non-null field counts as a change. In Browse only a modified large object
        // does.
        if (state == db::DataSetState::Insert && !f.isNull())
            return true;
    }
    return false;
}

// ---- list window -----------------------------------------------------------------------------

TF_EntryGrid2::TF_EntryGrid2(QWidget *parent) : TF_Global_Form(parent)
{
    setWindowTitle(QStringLiteral("F_EntryGrid2"));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    B_Novo = addToolButton(QStringLiteral("B_Novo"), QStringLiteral("&Novo"),
                           QStringLiteral("Cria um novo registro"));
    B_Altera = addToolButton(QStringLiteral("B_Altera"), QStringLiteral("&Altera"),
                             QStringLiteral("Altera o registro corrente"));
    B_Exclui = addToolButton(QStringLiteral("B_Exclui"), QStringLiteral("&Exclui"),
                             QStringLiteral("Exclui o registro corrente"));
    addDivider();
    B_Filtro = addToolButton(QStringLiteral("B_Filtro"), QStringLiteral("&Filtro"),
                             QStringLiteral("Filtra os dados"));
    B_Print = addToolButton(QStringLiteral("B_Print"), QStringLiteral("&Imprime"),
                            QStringLiteral("Imprime relatório de conferência"));
    // Print starts disabled, and so does nothing, through Imprime1's shortcut as well, until a
    // descendant enables it.
    B_Print->setEnabled(false);
    addDivider();
    B_Sair = addToolButton(QStringLiteral("B_Sair"), QStringLiteral("&Sair"),
                           QStringLiteral("Fechar a tela"));

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Novo1 = menuItem(this, PopupMenu1, QStringLiteral("Novo1"), QStringLiteral("&Novo"),
                     QKeySequence(Qt::Key_Insert), B_Novo);
    Altera1 = menuItem(this, PopupMenu1, QStringLiteral("Altera1"), QStringLiteral("&Altera"),
                       QKeySequence(Qt::ALT | Qt::Key_Return), B_Altera);
    Exclui1 = menuItem(this, PopupMenu1, QStringLiteral("Exclui1"), QStringLiteral("&Exclui"),
                       QKeySequence(Qt::CTRL | Qt::Key_Delete), B_Exclui);
    PopupMenu1->addSeparator();
    Filtro1 = menuItem(this, PopupMenu1, QStringLiteral("Filtro1"), QStringLiteral("&Filtro"),
                       QKeySequence(Qt::CTRL | Qt::Key_F), B_Filtro);
    Imprime1 = menuItem(this, PopupMenu1, QStringLiteral("Imprime1"), QStringLiteral("&Imprime"),
                        QKeySequence(Qt::CTRL | Qt::Key_P), B_Print);
    PopupMenu1->addSeparator();
    Sair1 = menuItem(this, PopupMenu1, QStringLiteral("Sair1"), QStringLiteral("&Sair"),
                     QKeySequence(Qt::ALT | Qt::Key_F4), B_Sair);

    connect(B_Novo, &QToolButton::clicked, this, ui::guarded([this] { B_NovoClick(); }));
    connect(B_Altera, &QToolButton::clicked, this, ui::guarded([this] { B_AlteraClick(); }));
    connect(B_Exclui, &QToolButton::clicked, this, ui::guarded([this] { B_ExcluiClick(); }));
    connect(B_Filtro, &QToolButton::clicked, this, ui::guarded([this] { B_FiltroClick(); }));
    connect(B_Print, &QToolButton::clicked, this, ui::guarded([this] { B_PrintClick(); }));
    connect(B_Sair, &QToolButton::clicked, this, ui::guarded([this] { B_SairClick(); }));
    // Application-wide, so Enter pressed in any child control reaches eventFilter before that
    // control sees it.
    qApp->installEventFilter(this);
}

TF_EntryGrid2::~TF_EntryGrid2()
{
    // FormDestroy closes MainTable and empties CurrentWindowName.
    ui::runGuarded([this] { FormDestroy(); });
}

void TF_EntryGrid2::showEvent(QShowEvent *event)
{
    TF_Global_Form::showEvent(event);
    // Shows that come from the window system, such as restoring from minimized, do not rerun the
    // rights check and the reopening.
    if (!event->spontaneous())
        ui::runGuarded([this] { FormShow(); });
}

void TF_EntryGrid2::FormShow()
{
    // The filter acts on MainTable unless a descendant named another query before the show.
    if (!MainTableFiltro)
        MainTableFiltro = MainTable;
    // This text, taken at each show, is the base every later filter and AtualizaValueFields
    // rebuild from.
    SQL_INICIAL_Filtro = MainTableFiltro ? MainTableFiltro->sqlText() : QString();
    CurrentWindowName = objectName();
    // Lets pending events, such as painting the window just shown, run before the server round
    // trips.
    QCoreApplication::processEvents();
    const PermissionFlags flags = readPermissionFlags(ownProgram(this));
    NO_Insert = flags.NO_Insert;
    NO_Update = flags.NO_Update;
    NO_Delete = flags.NO_Delete;
    // Table rights are combined with the program rights by OR. For example, the program allows
    // insert but PODE_GRAVAR(ServerTable,'INSERT') gives 0, so NO_Insert becomes true.
    if (!ServerTable.isEmpty()) {
        db::Query q;
        q.setDatabaseName(QStringLiteral("Data_Base"));
        q.setSql(QStringLiteral("SELECT PODE_GRAVAR(:tabela, 'INSERT'), PODE_GRAVAR(:tabela, "
                                "'UPDATE'), PODE_GRAVAR(:tabela, 'DELETE') FROM DUAL"));
        q.paramByName(QStringLiteral("tabela")).setAsString(ServerTable);
        q.open();
        NO_Insert = NO_Insert || q.field(0).asInteger() != 1;
        NO_Update = NO_Update || q.field(1).asInteger() != 1;
        NO_Delete = NO_Delete || q.field(2).asInteger() != 1;
    }
    B_Novo->setEnabled(!NO_Insert);
    // Without update rights the button stays, but is renamed to a view action.
    B_Altera->setText(NO_Update ? QStringLiteral("&Visualiza") : QStringLiteral("&Altera"));
    B_Exclui->setEnabled(!NO_Delete);
    // The menu items copy the buttons' states as they are at this moment.
    Novo1->setEnabled(B_Novo->isEnabled());
    Altera1->setEnabled(B_Altera->isEnabled());
    Exclui1->setEnabled(B_Exclui->isEnabled());
    // Opened last, after the rights and buttons are set.
    if (MainTable)
        MainTable->open();
}

void TF_EntryGrid2::FormDestroy()
{
    if (MainTable)
        MainTable->close();
    CurrentWindowName.clear();
}

void TF_EntryGrid2::B_SairClick()
{
    close();
}

// B_FiltroClick calls this with shown true and the stored extra condition. AplicaFiltro calls it
// with shown false and a new condition, and only that condition is remembered.
void TF_EntryGrid2::filter(const QString &extraCondition, bool shown)
{
    if (!MainTableFiltro)
        return;
    const QString before = MainTableFiltro->sqlText();
    QString result;
    QList<TF_FiltroGlobal::SavedParameter> saved;
    QString criterion;
    QString ordering;
    {
        // The builder lives in its own block. Its results and parameter values are copied out
        // before it is destroyed, and before the query is touched.
        TF_FiltroGlobal builder(this);
        builder.SQL_MAINTABLE = SQL_INICIAL_Filtro;
        builder.MemoWhere->setPlainText(ULTIMO_CRITERIO_Filtro);
        builder.CONDICAO_EXTRA = extraCondition;
        builder.setOrderingText(ULTIMO_ORDER_BY_Filtro);
        result = builder.Filtro(*MainTableFiltro, !shown);
        saved = builder.ParametersValues;
        builder.ParametersValues.clear();
        criterion = builder.MemoWhere->toPlainText();
        ordering = builder.orderingText();
    }
    // If the text is the same ignoring case, nothing is remembered and the query is not reopened,
    // so the last criterion and ordering stay as they were.
    if (result.compare(before, Qt::CaseInsensitive) == 0)
        return;
    ULTIMO_CRITERIO_Filtro = criterion;
    ULTIMO_ORDER_BY_Filtro = ordering;
    if (!shown)
        ULTIMA_CONDICAO_EXTRA = extraCondition;
    ui::HourGlass hourglass;
    MainTableFiltro->setSql(result);
    // Values are matched by name. A saved parameter that the new text no longer has is skipped.
    for (const TF_FiltroGlobal::SavedParameter &p : std::as_const(saved)) {
        if (db::Param *target = MainTableFiltro->findParam(p.name)) {
            target->setDataType(p.type);
            target->setValue(p.value);
        }
    }
    MainTableFiltro->open();
}

void TF_EntryGrid2::B_FiltroClick()
{
    filter(ULTIMA_CONDICAO_EXTRA, true);
}

void TF_EntryGrid2::AplicaFiltro(const QString &Condicao)
{
    filter(Condicao, false);
}

void TF_EntryGrid2::B_PrintClick()
{
    // Lists the first of the three grids that a descendant has set.
    if (Grid)
        previewGridListing(this, Grid);
    else if (cxGridTV)
        previewGridListing(this, cxGridTV);
    else if (cxGridBandTV)
        previewGridListing(this, cxGridBandTV);
}

// Header click: orders the grid's query by the clicked column, toggling the direction.
void TF_EntryGrid2::OnCliqueTitulo(ui::GridView *grid, int column)
{
    // No grid, or a column with no field behind it, does nothing.
    db::Query *q = grid ? grid->queryModel()->query() : nullptr;
    const int field = grid ? grid->queryModel()->fieldIndexOf(column) : -1;
    if (!q || field < 0)
        return;
    ui::HourGlass hourglass;
    const QString quoted = db::quoteIdentifier(q->field(field).fieldName());
    QString text = q->sqlText();
    const QString ascending = QStringLiteral(" ASC /* ORDER ASC */");
    const QString direction = text.contains(QStringLiteral("ORDER BY ") + quoted + ascending)
                                  ? QStringLiteral(" DESC /* ORDER DESC */")
                                  : ascending;
    const QString marker = QStringLiteral("/* Clausula ORDER BY */");
    // Everything before the marker is kept. With no marker, the whole query becomes a derived
    // table X, so that the ORDER BY applies to its output.
    const qsizetype at = text.indexOf(marker);
    text =
        at >= 0 ? text.left(at) : QStringLiteral("SELECT * FROM (") + text + QStringLiteral(") X");
    QStringList lines = text.split(u'\n');
    // A trailing blank line is dropped so the marker follows the query text directly.
    if (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    lines << marker << QStringLiteral("ORDER BY ") + quoted + direction;
    q->setSql(lines);
    q->open();
    // Only for the filter query: the column is remembered without its direction, so the filter
    // builder starts from it.
    if (q == MainTableFiltro)
        ULTIMO_ORDER_BY_Filtro = quoted;
}

// Fetches the current row again from the server by its key column and writes it into MainTable as
// if it had just been read.
void TF_EntryGrid2::AtualizaValueFields(const QString &pChaveUnica)
{
    if (!MainTable)
        return;
    db::Query q;
    q.setDatabaseName(QStringLiteral("Data_Base"));
    // the derived table needs a name on PostgreSQL
    q.setSql(QStringList{
        QStringLiteral("SELECT * FROM ( ") + SQL_INICIAL_Filtro + QStringLiteral(" ) X"),
        QStringLiteral(" WHERE ") + pChaveUnica + QStringLiteral(" = :pChaveUnica")});
    // The key parameter takes the current key value. Any other parameter takes MainTable's
    // parameter at the same index, so the initial text's parameters must come in MainTable's
    // order.
    for (int i = 0; i < q.paramCount(); ++i) {
        db::Param &p = q.params()[i];
        if (p.name().compare(pChaveUnica, Qt::CaseInsensitive) == 0 ||
            p.name().compare(QStringLiteral("pChaveUnica"), Qt::CaseInsensitive) == 0) {
            const db::Field &key = MainTable->fieldByName(pChaveUnica);
            p.setDataType(key.dataType());
            p.setValue(key.value());
        } else if (i < MainTable->paramCount()) {
            p.setDataType(MainTable->params()[i].dataType());
            p.setValue(MainTable->params()[i].value());
        }
    }
    q.open();
    // A key the server no longer has, or no current row, leaves the table as it was.
    if (q.isEmpty() || MainTable->recNo() < 0)
        return;
    // the row as the server has it, taken as read: nothing to write, nothing written
    for (int i = 0; i < q.fieldCount() && i < MainTable->fieldCount(); ++i)
        MainTable->setReadValue(MainTable->recNo(), i, q.field(i).value());
}

bool TF_EntryGrid2::FormKeyPress(QKeyEvent *)
{
    // Enter anywhere moves to the next control
    focusNextControl(this);
    // Always consumes Enter, so no control of a list window ever receives it.
    return true;
}

bool TF_EntryGrid2::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return TF_Global_Form::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Only a bare Return or Enter is handled. Any modifier lets the key through, which keeps
    // Alt+Return for Altera1.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        key->modifiers() != Qt::NoModifier)
        return false;
    // The filter sees keys for every window. This limits handling to this window while it is
    // active, and to the key's first delivery.
    if (!isActiveWindow() || !isKeyTarget(watched, this))
        return false;
    bool consumed = false;
    ui::runGuarded([&] { consumed = FormKeyPress(key); });
    return consumed;
}

void TF_EntryGrid2::contextMenuEvent(QContextMenuEvent *event)
{
    PopupMenu1->exec(event->globalPos());
}

// ---- record window ---------------------------------------------------------------------------

template <class Frame> RecordWindow<Frame>::RecordWindow(QWidget *parent) : Frame(parent)
{
    // Generation 5 gets a fixed-size dialog, a leading gap, a divider before Sair and its own
    // hints.
    const bool five = this->generation() == 5;
    this->setWindowTitle(five ? QStringLiteral("F_DetailGrid5") : QStringLiteral("F_DetailGrid2"));
    this->setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                         Qt::WindowCloseButtonHint |
                         (five ? Qt::MSWindowsFixedSizeDialogHint : Qt::WindowFlags()));
    if (five)
        this->addGap(QStringLiteral("ToolButton_Separador"));
    B_Novo = this->addToolButton(QStringLiteral("B_Novo"), QStringLiteral("&Novo"),
                                 five ? QStringLiteral("Gravar e inserir um registro")
                                      : QStringLiteral("Grava e insere um novo registro"));
    B_Grava = this->addToolButton(QStringLiteral("B_Grava"), QStringLiteral("&Grava"),
                                  five ? QStringLiteral("Gravar e fechar a tela")
                                       : QStringLiteral("Grava e fecha a tela"));
    if (five)
        this->addDivider();
    B_Sair = this->addToolButton(QStringLiteral("B_Sair"), QStringLiteral("&Sair"),
                                 five ? QStringLiteral("Fechar a janela")
                                      : QStringLiteral("Fechar a tela"));

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // These items have no button to click and call their own Click methods instead. Esc closes the
    // window through Sair1.
    Novo1 = menuItem(this, PopupMenu1, QStringLiteral("Novo1"), QStringLiteral("&Novo"),
                     QKeySequence(Qt::Key_Insert), nullptr);
    Grava1 = menuItem(this, PopupMenu1, QStringLiteral("Grava1"), QStringLiteral("&Grava"),
                      QKeySequence(Qt::CTRL | Qt::Key_S), nullptr);
    PopupMenu1->addSeparator();
    Sair1 = menuItem(this, PopupMenu1, QStringLiteral("Sair1"), QStringLiteral("&Sair"),
                     QKeySequence(Qt::Key_Escape), nullptr);
    // the menu items click their buttons; a descendant may give a button another action
    QObject::connect(Novo1, &QAction::triggered, this, ui::guarded([this] { Novo1Click(); }));
    QObject::connect(Grava1, &QAction::triggered, this, ui::guarded([this] { Grava1Click(); }));
    QObject::connect(Sair1, &QAction::triggered, this, ui::guarded([this] { Sair1Click(); }));

    // the detail grid's menu; its items act only where a descendant binds them, on its grid
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    Adiciona1 = PopupMenu2->addAction(QStringLiteral("&Adiciona"));
    Adiciona1->setObjectName(QStringLiteral("Adiciona1"));
    Adiciona1->setShortcut(QKeySequence(Qt::Key_Insert));
    Modifica1 = PopupMenu2->addAction(QStringLiteral("&Modifica"));
    Modifica1->setObjectName(QStringLiteral("Modifica1"));
    // Generation 5 opens a detail row with plain Return, generation 1 with Alt+Return.
    Modifica1->setShortcut(five ? QKeySequence(Qt::Key_Return)
                                : QKeySequence(Qt::ALT | Qt::Key_Return));
    Exclui1 = PopupMenu2->addAction(QStringLiteral("&Exclui"));
    Exclui1->setObjectName(QStringLiteral("Exclui1"));
    Exclui1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    // These actions are not added to any widget here, so their shortcuts work only once a
    // descendant puts them on one.
    for (QAction *a : {Adiciona1, Modifica1, Exclui1})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);

    siLang1 = new ui::Translator(this, frameworkServices().languages);
    siLang1->setObjectName(QStringLiteral("siLang1"));
    // Only generation 5 translates its questions. Generation 1 uses the fixed Portuguese texts in
    // deleteQuestion and saveQuestion.
    if (five) {
        siLang1->addString(QStringLiteral("IDS_0"), {QStringLiteral("Deseja excluir registro?"),
                                                     QStringLiteral("Desea borrar el registro?"),
                                                     QStringLiteral("Do you delete record?")});
        siLang1->addString(QStringLiteral("IDS_1"),
                           {QStringLiteral("Dados alterados. Deseja gravar o registro?"),
                            QStringLiteral("Desea gravar el registro?"),
                            QStringLiteral("Do you save record?")});
    }

    QObject::connect(B_Novo, &QToolButton::clicked, this, ui::guarded([this] { B_NovoClick(); }));
    QObject::connect(B_Grava, &QToolButton::clicked, this, ui::guarded([this] { B_GravaClick(); }));
    QObject::connect(B_Sair, &QToolButton::clicked, this, ui::guarded([this] { B_SairClick(); }));
    qApp->installEventFilter(this);
    // Called from the constructor, so it always runs RecordWindow's own FormCreate, never a
    // descendant's override.
    FormCreate();
}

template <class Frame> RecordWindow<Frame>::~RecordWindow() = default;

template <class Frame> void RecordWindow<Frame>::FormCreate()
{
    // Empty callbacks, so OnCommit and OnCancel can be called without checks until a descendant
    // replaces them.
    OnCommit = [](bool) {};
    OnCancel = [] {};
    SavedObjectsCount = 0;
}

template <class Frame> QString RecordWindow<Frame>::deleteQuestion() const
{
    return this->generation() == 5 ? siLang1->string(QStringLiteral("IDS_0"))
                                   : QStringLiteral("Deseja excluir registro?");
}

template <class Frame> QString RecordWindow<Frame>::saveQuestion() const
{
    return this->generation() == 5 ? siLang1->string(QStringLiteral("IDS_1"))
                                   : QStringLiteral("Dados alterados. Deseja gravar o registro?");
}

// Reads the rights for this opening of the window.
template <class Frame> void RecordWindow<Frame>::readFlags()
{
    // one set of rights for what is opened from a record window: its own, as it was opened
    const std::optional<PermissionFlags> opener = Programa ? std::nullopt : openerRights(this);
    const PermissionFlags flags =
        opener ? *opener : readPermissionFlags(Programa ? Programa : ownProgram(this));
    NO_Insert = flags.NO_Insert;
    NO_Update = flags.NO_Update;
    NO_Delete = flags.NO_Delete;
}

template <class Frame> void RecordWindow<Frame>::restoreSavedObjects()
{
    // Slot 0 keeps the show flag; the controls start at slot 1.
    if (SavedObjectsCount == 0)
        return;
    m_showHandler = SavedObjects[0].OnShow;
    for (int i = 1; i < SavedObjectsCount; ++i) {
        TSavedObject &entry = SavedObjects[size_t(i)];
        QObject *object = entry.SavedObject;
        if (!object)
            continue;
        // The saved class name chooses the cast, so each entry's object must be of the kind its
        // name says.
        if (entry.SavedClass == QStringLiteral("TSpeedButton"))
            static_cast<QWidget *>(object)->setEnabled(entry.Enabled);
        else if (entry.SavedClass == QStringLiteral("TMenuItem"))
            static_cast<QAction *>(object)->setEnabled(entry.Enabled);
        else if (entry.SavedClass == QStringLiteral("TDBGrid"))
            static_cast<ui::GridView *>(object)->setReadOnly(entry.ReadOnly);
        // Each entry is cleared once given back, so a later view-only switch starts from an empty
        // table.
        entry = TSavedObject();
    }
    SavedObjectsCount = 0;
}

template <class Frame> void RecordWindow<Frame>::showModal()
{
    // Rights are held only while the dialog runs, and released on every way out, thrown errors
    // included.
    holdRights(this, {NO_Insert, NO_Update, NO_Delete});
    const auto release = qScopeGuard([this] { releaseRights(this); });
    this->exec();
    // A row still in Insert or Edit after the dialog closes is cancelled, so the caller's query is
    // back in Browse.
    if (MainTable && (MainTable->state() == db::DataSetState::Insert ||
                      MainTable->state() == db::DataSetState::Edit))
        MainTable->cancel();
}

template <class Frame> void RecordWindow<Frame>::NovoRegistro(db::Query &MTable)
{
    // Rights are read before the controls from a previous view-only opening are given back.
    readFlags();
    restoreSavedObjects();
    MainTable = &MTable;
    SaveObjectsNow = false;
    Novo();
    showModal();
}

template <class Frame> void RecordWindow<Frame>::AlteraRegistro(db::Query &MTable)
{
    MainTable = &MTable;
    readFlags();
    // Takes back the show flag that a previous view-only switch put aside.
    if (!m_showHandler && SavedObjectsCount > 0)
        m_showHandler = SavedObjects[0].OnShow;
    // Without update rights the window turns view-only when it is next shown (FormActivate).
    SaveObjectsNow = NO_Update;
    Altera();
    showModal();
}

template <class Frame>
void RecordWindow<Frame>::ExcluiRegistro(db::Query &MTable, bool Pergunta, int Retorno)
{
    // Without the question, the deletion goes ahead only when Retorno is 6.
    const bool yes = Pergunta ? ui::messageBox(deleteQuestion(), ui::Icon::Question,
                                               ui::Button::Yes | ui::Button::No) == ui::Button::Yes
                              : Retorno == 6;
    if (!yes)
        return;
    MainTable = &MTable;
    // The deletion, its applied update and OnCommit(true) share one transaction, so the callback's
    // own writes commit or roll back with it.
    db::Transaction transaction(db::Connection::byName(MTable.databaseName()));
    try {
        MTable.deleteRecord();
        MTable.applyUpdates();
        OnCommit(true);
        transaction.commit();
    } catch (...) {
        // On any failure the transaction is rolled back, the cached deletion is discarded so the
        // row comes back, and the error goes on to the caller.
        transaction.rollback();
        Cancela(); // the row comes back
        throw;
    }
    // The cache is cleared only after the server has committed.
    MTable.commitUpdates();
}

// Opens the record with saving and inserting switched off. Rights are not read here.
template <class Frame> void RecordWindow<Frame>::ConsultaRegistro(db::Query &MTable)
{
    MainTable = &MTable;
    const bool novoWas = Novo1->isEnabled();
    const bool gravaWas = Grava1->isEnabled();
    for (QToolButton *b : {B_Grava, B_Novo})
        b->setEnabled(false);
    Grava1->setEnabled(false);
    Novo1->setEnabled(false);
    showModal();
    // Generation 5 gives back the states found before. Generation 1 enables all four whatever they
    // were.
    if (this->generation() == 5) {
        B_Novo->setEnabled(novoWas);
        Novo1->setEnabled(novoWas);
        B_Grava->setEnabled(gravaWas);
        Grava1->setEnabled(gravaWas);
    } else {
        for (QToolButton *b : {B_Grava, B_Novo})
            b->setEnabled(true);
        Grava1->setEnabled(true);
        Novo1->setEnabled(true);
    }
}

template <class Frame> void RecordWindow<Frame>::Novo()
{
    if (MainTable)
        MainTable->insert();
}

template <class Frame> void RecordWindow<Frame>::Altera()
{
    // Edit is entered only from Browse, so a row already inserted or in edit is left as is.
    if (MainTable && MainTable->state() == db::DataSetState::Browse)
        MainTable->edit();
}

template <class Frame> void RecordWindow<Frame>::Grava()
{
    // Generation 1 runs the focused field's exit here. Generation 5 callers do it themselves
    // before calling Grava.
    if (this->generation() != 5)
        ExecutaOnExit();
    saveRecord();
}

template <class Frame> void RecordWindow<Frame>::saveRecord()
{
    // db::saveChanges is given OnCommit(false) as its callback.
    if (MainTable)
        db::saveChanges(*MainTable, [this] { OnCommit(false); });
}

template <class Frame> void RecordWindow<Frame>::Cancela()
{
    // Discards the table's cached updates.
    if (MainTable)
        MainTable->cancelUpdates();
}

// Runs the focused DBEdit's exit handler once, by hand. It is used before saving or closing, when
// the field may not have lost its focus.
template <class Frame> void RecordWindow<Frame>::ExecutaOnExit()
{
    // the window's focused control, also while another window is active
    QWidget *focused = this->focusWidget();
    auto *edit = qobject_cast<ui::DBEdit *>(focused);
    const bool five = this->generation() == 5;
    std::function<void()> handler;
    if (edit) {
        handler = std::move(edit->OnExit);
        // The handler is taken off the field while the focus is cleared, so whatever that focus
        // change triggers, this handler is not part of it.
        edit->OnExit = nullptr;
    }
    // whatever happens: the handler back on its field, the focus back where it was
    struct Restore
    {
        ui::DBEdit *edit;
        QWidget *focused;
        std::function<void()> &handler;
        bool five;
        ~Restore()
        {
            if (edit)
                edit->OnExit = handler;
            // Generation 5 gives the focus back to whatever control had it. Generation 1 gives it
            // back only to a DBEdit.
            QWidget *target = five ? focused : edit;
            if (target && target->isEnabled() && target->isVisible() &&
                target->focusPolicy() != Qt::NoFocus)
                target->setFocus(Qt::OtherFocusReason);
        }
    } restore{edit, focused, handler, five};
    // Generation 1 acts only when a DBEdit has the focus. Generation 5 commits a DBEdit and clears
    // the focus of any control.
    if (focused && (five || edit)) {
        if (auto *dbEdit = qobject_cast<ui::DBEdit *>(focused))
            dbEdit->commit(); // a field whose window is not active gets no focus-out
        focused->clearFocus();
    }
    // The handler runs after the value is committed and the focus cleared. Restore then puts it
    // back on the field.
    if (handler)
        handler();
}

template <class Frame> bool RecordWindow<Frame>::refusedWithout(bool barred) const
{
    // Shows the rights error when barred; true means the caller must stop.
    if (!barred)
        return false;
    ui::messageBox(QStringLiteral("Usuário sem direito para esta operação !"), ui::Icon::Error);
    return true;
}

template <class Frame> void RecordWindow<Frame>::B_NovoClick()
{
    if (refusedWithout(NO_Insert))
        return;
    if (this->generation() == 5)
        ExecutaOnExit();
    // Saves the current row before starting a new one. In generation 5 the field exit ran just
    // above; in generation 1 Grava runs it.
    Grava();
    Novo();
    // FormShow only puts the focus on the first field, and only when the show flag is set.
    if (m_showHandler)
        FormShow();
}

template <class Frame> void RecordWindow<Frame>::B_GravaClick()
{
    if (this->generation() == 5)
        ExecutaOnExit();
    Grava();
    // Not reached if saving throws. Closing still passes through closeEvent's checks.
    this->close();
}

template <class Frame> void RecordWindow<Frame>::B_SairClick()
{
    this->close();
}

template <class Frame> void RecordWindow<Frame>::FormShow()
{
    QWidget *first = FirstTabField;
    // Without a FirstTabField there is nothing to focus.
    if (!first)
        return;
    if (this->generation() == 5) {
        if (first->isVisible() && first->isEnabled() && first->focusPolicy() != Qt::NoFocus)
            first->setFocus(Qt::OtherFocusReason);
        return;
    }
    try {
        if (first->isEnabled() && first->isVisible() && first->focusPolicy() != Qt::NoFocus)
            first->setFocus(Qt::OtherFocusReason);
    } catch (...) {
        // the first generation ignores any error of its focus step
    }
}

template <class Frame>
void RecordWindow<Frame>::record(QObject *object, const QString &savedClass, bool enabled,
                                 bool readOnly)
{
    // beyond the table's room a control is still switched off, only not given back later
    if (SavedObjectsCount >= int(SavedObjects.size()))
        return;
    // SavedObjectsCount is both the number of used entries and the next free slot.
    TSavedObject &entry = SavedObjects[size_t(SavedObjectsCount++)];
    entry.SavedObject = object;
    entry.SavedClass = savedClass;
    entry.Enabled = enabled;
    entry.ReadOnly = readOnly;
}

template <class Frame> void RecordWindow<Frame>::switchToViewOnly()
{
    // The show flag is put aside in slot 0 and cleared, so that neither showEvent nor B_NovoClick
    // reruns FormShow while view-only.
    SavedObjects[0] = TSavedObject();
    SavedObjects[0].OnShow = m_showHandler;
    m_showHandler = false;
    SavedObjectsCount = 1;
    // findChildren goes through all descendants, not only direct children.
    for (QObject *object : this->template findChildren<QObject *>()) {
        // a window this one owns is a component of its own: it switches when it is shown
        if (owningWindow(object) != this)
            continue;
        if (auto *button = qobject_cast<QToolButton *>(object)) {
            // Sair and Sair1 stay live so a view-only window can still be closed.
            if (button == B_Sair)
                continue;
            record(button, QStringLiteral("TSpeedButton"), button->isEnabled(), false);
            button->setEnabled(false);
        } else if (auto *action = qobject_cast<QAction *>(object)) {
            // every menu item, named or not, and so the key bound to it
            if (action == Sair1 || action->isSeparator() || qobject_cast<QWidgetAction *>(action))
                continue;
            record(action, QStringLiteral("TMenuItem"), action->isEnabled(), false);
            action->setEnabled(false);
        } else if (auto *grid = qobject_cast<ui::GridView *>(object)) {
            // Grids stay enabled, so they can still scroll, but become read-only. Their enabled
            // state is recorded, yet only ReadOnly is given back.
            record(grid, QStringLiteral("TDBGrid"), grid->isEnabled(), grid->isReadOnly());
            grid->setReadOnly(true);
        }
    }
}

template <class Frame> void RecordWindow<Frame>::FormActivate()
{
    if (!SaveObjectsNow)
        return;
    // A one-shot switch, made once per AlteraRegistro without update rights.
    switchToViewOnly();
    SaveObjectsNow = false;
}

template <class Frame> void RecordWindow<Frame>::showEvent(QShowEvent *event)
{
    Frame::showEvent(event);
    if (event->spontaneous())
        return;
    // The first field gets the focus before a possible view-only switch.
    if (m_showHandler)
        ui::runGuarded([this] { FormShow(); });
    ui::runGuarded([this] { FormActivate(); });
}

// Decides whether the window may close. No table, or no update rights, closes without asking.
template <class Frame> bool RecordWindow<Frame>::FormClose()
{
    if (!MainTable || NO_Update)
        return true;
    const bool editing = MainTable->state() == db::DataSetState::Insert ||
                         MainTable->state() == db::DataSetState::Edit;
    if (this->generation() == 5 && editing)
        ExecutaOnExit();
    // a value typed into the focused field counts too
    if (auto *edit = qobject_cast<ui::DBEdit *>(this->focusWidget()))
        edit->commit();
    // Changes are only looked for with cached updates: either pending cached changes or a current
    // row that differs from what was read.
    const bool changed =
        MainTable->cachedUpdates() && (MainTable->updatesPending() || rowHasChanges(*MainTable));
    if (!changed)
        return true;
    switch (ui::messageBox(saveQuestion(), ui::Icon::Question,
                           ui::Button::Yes | ui::Button::No | ui::Button::Cancel)) {
    case ui::Button::Yes: {
        // saved is set only once both beforeSaveOnClose and Grava have returned; otherwise the
        // window stays open.
        bool saved = false;
        ui::runGuarded([&] {
            beforeSaveOnClose();
            Grava();
            saved = true;
        });
        return saved;
    }
    case ui::Button::No:
        // No: cached changes are discarded and a row still in Insert or Edit is cancelled.
        Cancela();
        if (MainTable->state() == db::DataSetState::Insert ||
            MainTable->state() == db::DataSetState::Edit)
            MainTable->cancel();
        return true;
    default:
        // Cancel, or a closed message box, keeps the window open.
        return false;
    }
}

template <class Frame> void RecordWindow<Frame>::closeEvent(QCloseEvent *event)
{
    bool close = false;
    // FormCloseQuery runs first; FormClose runs only if it agrees.
    ui::runGuarded([&] { close = FormCloseQuery() && FormClose(); });
    if (!close) {
        event->ignore();
        return;
    }
    // Marks that the checks have passed, so the reject that the dialog's close calls goes straight
    // through instead of closing again.
    m_closing = true;
    Frame::closeEvent(event);
    m_closing = false;
}

template <class Frame> void RecordWindow<Frame>::reject()
{
    // every way of closing goes through the close checks
    if (m_closing)
        Frame::reject();
    else
        this->close();
}

template <class Frame> bool RecordWindow<Frame>::FormKeyPress(QKeyEvent *)
{
    // True lets a memo take Enter as a line break.
    return enterMovesOn(this, true);
}

template <class Frame> bool RecordWindow<Frame>::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return Frame::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Only a bare Return or Enter; keys with modifiers go on to their shortcuts.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        key->modifiers() != Qt::NoModifier)
        return false;
    // Only while this window is active and only at the key's first delivery.
    if (!this->isActiveWindow() || !isKeyTarget(watched, this))
        return false;
    bool consumed = false;
    ui::runGuarded([&] { consumed = FormKeyPress(key); });
    return consumed;
}

template <class Frame> void RecordWindow<Frame>::contextMenuEvent(QContextMenuEvent *event)
{
    PopupMenu1->exec(event->globalPos());
}

// Explicit instantiations for both frames, so other files can use these member definitions.
template class RecordWindow<TF_Global_Form>;
template class RecordWindow<TF_Global_Form5>;

TF_DetailGrid2::TF_DetailGrid2(QWidget *parent) : RecordWindow<TF_Global_Form>(parent)
{}

TF_DetailGrid5::TF_DetailGrid5(QWidget *parent) : RecordWindow<TF_Global_Form5>(parent)
{
    // Taken while the constructor runs; null when no control has the focus yet.
    FirstTabField = focusWidget(); // the designed active control, when there is one
}

void TF_DetailGrid5::CliqueTitulo(ui::GridView *grid, int column)
{
    // Replaces the lines from the last ORDER BY marker on and reopens the grid's query.
    orderGridByColumn(grid, column);
}

} // namespace korva
