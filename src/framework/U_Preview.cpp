/*
 * A preview window for a report. A toolbar holds exit and print buttons, page buttons around a
 * page-number field, and a zoom list, above a report viewer and a status line with a cancel
 * button. Execute attaches the report and runs the window modally. An event filter on the page
 * field starts page production the first time that field takes the focus, and turns navigation
 * keys typed there into scrolling and paging of the viewer. Viewer signals keep the field, the
 * status text and the cancel button in step, and production is cancelled on exit, close and
 * destruction.
 */
#include "U_Preview.h"

#include "NumEdit.h"

#include "platform/report/Viewer.h"
#include "platform/ui/Guard.h"
#include "platform/ui/PrintDialog.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPrinter>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace korva {

TF_Preview::TF_Preview(QWidget *parent) : TF_Global_Form5(parent)
{
    setObjectName(QStringLiteral("F_Preview"));
    setWindowTitle(QStringLiteral("Visualização"));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    Panel_ToolBar->setFixedHeight(58);
    ToolBar1->setFixedHeight(50);

    B_Sair = addToolButton(QStringLiteral("B_Sair"), QStringLiteral("&Sair"),
                           QStringLiteral("Fechar a janela"));
    B_Imprime = addToolButton(QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"),
                              QStringLiteral("Imprimir o relatório"));
    addDivider();

    GroupPaginacao = new QGroupBox(QStringLiteral("Paginação"), ToolBar1);
    GroupPaginacao->setObjectName(QStringLiteral("GroupPaginacao"));
    auto *pages = new QHBoxLayout(GroupPaginacao);
    pages->setContentsMargins(4, 0, 4, 2);
    // These buttons take no focus, so clicking them leaves the focus on the page field, where the
    // event filter handles keys.
    const auto pageButton = [&](const char *name, const QString &text, const QString &hint) {
        auto *b = new QToolButton(GroupPaginacao);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        pages->addWidget(b);
        return b;
    };
    B_Primeira = pageButton("B_Primeira", QStringLiteral("|◀"), QStringLiteral("Primeira página"));
    B_Anterior = pageButton("B_Anterior", QStringLiteral("◀"), QStringLiteral("Página anterior"));
    NumEdit1 = new TNumEdit(GroupPaginacao);
    NumEdit1->setObjectName(QStringLiteral("NumEdit1"));
    // Set to whole numbers without a separator, since the value is a page number; gotoTypedPage
    // truncates it to int.
    NumEdit1->setDecimals(0);
    NumEdit1->setAlignment(Qt::AlignHCenter);
    NumEdit1->setShowSeparator(false);
    NumEdit1->setToolTip(QStringLiteral("Ir para a página ..."));
    QFont bold = NumEdit1->font();
    bold.setBold(true);
    NumEdit1->setFont(bold);
    NumEdit1->setFixedWidth(60);
    NumEdit1->setValue(1);
    pages->addWidget(NumEdit1);
    B_Proxima = pageButton("B_Proxima", QStringLiteral("▶"), QStringLiteral("Próxima página"));
    B_Ultima = pageButton("B_Ultima", QStringLiteral("▶|"), QStringLiteral("Última página"));
    ToolBar1->addWidget(GroupPaginacao);

    GroupZoom = new QGroupBox(QStringLiteral("Zoom"), ToolBar1);
    GroupZoom->setObjectName(QStringLiteral("GroupZoom"));
    auto *zoom = new QHBoxLayout(GroupZoom);
    zoom->setContentsMargins(4, 0, 4, 2);
    AdrockComboBox1 = new QComboBox(GroupZoom);
    AdrockComboBox1->setObjectName(QStringLiteral("AdrockComboBox1"));
    AdrockComboBox1->setToolTip(QStringLiteral("Zoom"));
    // The item order matters: zoomChanged handles indexes 0 to 2 by position and reads the rest as
    // "NN%".
    AdrockComboBox1->addItems({QStringLiteral("Largura da Página"),
                               QStringLiteral("Página Inteira"), QStringLiteral("Tamanho Normal"),
                               QStringLiteral("10%"), QStringLiteral("25%"), QStringLiteral("50%"),
                               QStringLiteral("75%"), QStringLiteral("100%"),
                               QStringLiteral("150%")});
    zoom->addWidget(AdrockComboBox1);
    ToolBar1->addWidget(GroupZoom);

    ppViewer1 = new report::Viewer(clientArea());
    ppViewer1->setObjectName(QStringLiteral("ppViewer1"));
    ppViewer1->setFocusPolicy(Qt::NoFocus); // the page-number field drives it
    clientLayout()->setContentsMargins(0, 0, 0, 0);
    clientLayout()->addWidget(ppViewer1, 1);
    auto *statusLine = new QHBoxLayout;
    L_Status = new QLabel(QStringLiteral("..."), clientArea());
    L_Status->setObjectName(QStringLiteral("L_Status"));
    QFont statusFont = L_Status->font();
    statusFont.setBold(true);
    L_Status->setFont(statusFont);
    B_Cancelar = new QToolButton(clientArea());
    B_Cancelar->setObjectName(QStringLiteral("B_Cancelar"));
    B_Cancelar->setText(QStringLiteral("&Cancelar"));
    B_Cancelar->setToolTip(QStringLiteral("Parar a geração das páginas"));
    B_Cancelar->setFocusPolicy(Qt::NoFocus);
    // Hidden until production starts in eventFilter or showProducing finds the viewer producing.
    B_Cancelar->hide();
    statusLine->setContentsMargins(6, 2, 6, 2);
    statusLine->addWidget(L_Status, 1);
    statusLine->addWidget(B_Cancelar);
    clientLayout()->addLayout(statusLine);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    const auto item = [&](const char *name, const QString &text, const QKeySequence &keys) {
        QAction *a = PopupMenu1->addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(keys);
        // Each action is also added to the window with window scope, so its shortcut works while
        // any child has the focus and the menu is closed.
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        return a;
    };
    Imprime1 = item("Imprime1", QStringLiteral("Imprime"), QKeySequence(Qt::CTRL | Qt::Key_P));
    PopupMenu1->addSeparator();
    Irparapgina1 = item("Irparapgina1", QStringLiteral("Ir para página ..."),
                        QKeySequence(Qt::CTRL | Qt::Key_G));
    Zoom1 = item("Zoom1", QStringLiteral("Zoom"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    PopupMenu1->addSeparator();
    Sair1 = item("Sair1", QStringLiteral("Sair"), QKeySequence(Qt::Key_Escape));

    PrintDialog1 = new ui::PrintDialog(this);
    PrintDialog1->setObjectName(QStringLiteral("PrintDialog1"));

    connect(B_Sair, &QToolButton::clicked, this, ui::guarded([this] { B_SairClick(); }));
    connect(Sair1, &QAction::triggered, this, ui::guarded([this] { B_SairClick(); }));
    connect(B_Imprime, &QToolButton::clicked, this, ui::guarded([this] { B_ImprimeClick(); }));
    connect(Imprime1, &QAction::triggered, this, ui::guarded([this] { B_ImprimeClick(); }));
    connect(Irparapgina1, &QAction::triggered, this, [this] { NumEdit1->setFocus(); });
    connect(Zoom1, &QAction::triggered, this, [this] { AdrockComboBox1->setFocus(); });
    connect(B_Primeira, &QToolButton::clicked, ppViewer1, &report::Viewer::firstPage);
    connect(B_Anterior, &QToolButton::clicked, ppViewer1, &report::Viewer::priorPage);
    connect(B_Proxima, &QToolButton::clicked, ppViewer1, &report::Viewer::nextPage);
    // lastPage may start producing the remaining pages, so the cancel button is shown while that
    // runs.
    connect(B_Ultima, &QToolButton::clicked, this, [this] {
        ppViewer1->lastPage();
        showProducing();
    });
    connect(B_Cancelar, &QToolButton::clicked, ppViewer1, &report::Viewer::cancel);
    // activated fires only on a user's choice, so setCurrentIndex in showEvent does not reach
    // zoomChanged; showEvent sets the zoom mode itself.
    connect(AdrockComboBox1, &QComboBox::activated, this, &TF_Preview::zoomChanged);
    connect(NumEdit1, &TNumEdit::exited, this, ui::guarded([this] { gotoTypedPage(); }));
    connect(ppViewer1, &report::Viewer::pageChanged, this,
            [this](int page) { NumEdit1->setValue(page); });
    connect(ppViewer1, &report::Viewer::statusChanged, L_Status, &QLabel::setText);
    connect(ppViewer1, &report::Viewer::productionFinished, B_Cancelar, &QWidget::hide);
    // Makes eventFilter see the page field's events before the field handles them.
    NumEdit1->installEventFilter(this);

    setWindowState(Qt::WindowMaximized);
    resize(1000, 720);
}

TF_Preview::~TF_Preview()
{
    // Stops any page production while the viewer still exists; it is a child widget and is deleted
    // after this body.
    ppViewer1->cancel();
}

void TF_Preview::attach(report::Report &Report)
{
    // The viewer keeps a pointer to the report, so the report must outlive its use here. An empty
    // caption leaves the title as it is.
    ppViewer1->setReport(&Report);
    if (!Report.caption.isEmpty())
        setWindowTitle(QStringLiteral("Visualização - ") + Report.caption);
}

void TF_Preview::showProducing()
{
    // The button is visible exactly while the viewer reports that it is producing pages.
    B_Cancelar->setVisible(ppViewer1->producing());
}

void TF_Preview::Execute(report::Report &Report)
{
    attach(Report);
    // Blocks until the window closes; the first show and the first focus on the page field start
    // the production.
    exec();
}

void TF_Preview::showEvent(QShowEvent *event)
{
    TF_Global_Form5::showEvent(event);
    // Executed is set only in eventFilter, so only a show before production has started resets the
    // zoom. Index 0 and PageWidth are set together to keep the list and the viewer in agreement.
    if (Executed)
        return;
    AdrockComboBox1->setCurrentIndex(0);
    ppViewer1->setZoomMode(report::Viewer::ZoomMode::PageWidth);
    NumEdit1->setFocus(); // the first focusable control; its first focus produces the pages
}

void TF_Preview::closeEvent(QCloseEvent *event)
{
    ppViewer1->cancel();
    TF_Global_Form5::closeEvent(event);
}

void TF_Preview::contextMenuEvent(QContextMenuEvent *event)
{
    PopupMenu1->exec(event->globalPos());
}

void TF_Preview::B_SairClick()
{
    ppViewer1->cancel();
    close();
}

void TF_Preview::B_ImprimeClick()
{
    // All pages are produced first so that the dialog's range, 1 to pageCount, is final. If the
    // dialog is cancelled, nothing is printed.
    ppViewer1->produceAll();
    QPrinter printer(QPrinter::HighResolution);
    if (!PrintDialog1->execute(printer, 1, ppViewer1->pageCount()))
        return;
    const bool range = printer.printRange() == QPrinter::PageRange;
    // A chosen range such as 3–5 gives printTo(printer, 3, 5); any other choice passes 1 and 0.
    printTo(printer, range ? printer.fromPage() : 1, range ? printer.toPage() : 0);
}

int TF_Preview::printTo(QPrinter &printer, int fromPage, int toPage)
{
    // Returns the viewer's result, which B_ImprimeClick does not use.
    return ppViewer1->print(printer, fromPage, toPage);
}

void TF_Preview::gotoTypedPage()
{
    ppViewer1->gotoPage(int(NumEdit1->value()));
    // The field is corrected only when production has stopped; otherwise it changes only through
    // pageChanged.
    showProducing();
    // a number past the last shows the last; one not produced yet shows when it is
    if (!ppViewer1->producing())
        NumEdit1->setValue(ppViewer1->currentPage());
}

void TF_Preview::zoomChanged(int index)
{
    using Mode = report::Viewer::ZoomMode;
    // Index 2, "Tamanho Normal", is 100 percent. The percentage items lose their trailing "%", so
    // "150%" becomes "150" and then 150.
    if (index == 0)
        ppViewer1->setZoomMode(Mode::PageWidth);
    else if (index == 1)
        ppViewer1->setZoomMode(Mode::WholePage);
    else if (index == 2)
        ppViewer1->setZoomPercent(100);
    else
        ppViewer1->setZoomPercent(AdrockComboBox1->itemText(index).chopped(1).toInt());
    // Focus goes back to the page field so that its keys keep paging.
    NumEdit1->setFocus();
}

void TF_Preview::scrollBy(Qt::Orientation orientation, int steps)
{
    QScrollBar *bar = orientation == Qt::Vertical ? ppViewer1->verticalScrollBar()
                                                  : ppViewer1->horizontalScrollBar();
    // Moves by a number of single steps; a QScrollBar clamps the value to its range, so scrolling
    // past either end stops there.
    bar->setValue(bar->value() + steps * bar->singleStep());
}

bool TF_Preview::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == NumEdit1) {
        // Executed is set before produce, so any later focus-in, including one during production,
        // skips this branch. The cancel button stays visible only if production is still running
        // when produce returns.
        if (event->type() == QEvent::FocusIn && !Executed) {
            // the pages are produced the first time the page field takes the focus
            Executed = true;
            B_Cancelar->show();
            ui::runGuarded([this] { ppViewer1->produce(); });
            if (!ppViewer1->producing())
                B_Cancelar->hide();
        } else if (event->type() == QEvent::ShortcutOverride) {
            // the window's shortcuts win over the field's own (Ctrl+Z is not an undo here)
            auto *key = static_cast<QKeyEvent *>(event);
            // Ignoring the event while filtering it out keeps the line edit from claiming Ctrl+Z,
            // Ctrl+G or Ctrl+P, so the window actions receive them.
            if (key->modifiers() == Qt::ControlModifier &&
                (key->key() == Qt::Key_Z || key->key() == Qt::Key_G || key->key() == Qt::Key_P)) {
                event->ignore();
                return true;
            }
        } else if (event->type() == QEvent::KeyPress) {
            bool consumed = false;
            // consumed stays false unless pageFieldKey sets it, and keys it does not take, such as
            // digits and Backspace, reach TNumEdit's own handling.
            ui::runGuarded([&] { consumed = pageFieldKey(static_cast<QKeyEvent *>(event)); });
            return consumed;
        }
    }
    return TF_Global_Form5::eventFilter(watched, event);
}

bool TF_Preview::pageFieldKey(QKeyEvent *key)
{
    QScrollBar *vertical = ppViewer1->verticalScrollBar();
    // Ctrl is the only modifier that counts, so Ctrl+Shift+Home scrolls to the top instead of
    // going to the first page.
    const bool ctrlAlone = key->modifiers() == Qt::ControlModifier;
    switch (key->key()) {
    // Arrow keys are used for scrolling whatever the modifiers, so they never move the caret in
    // the field.
    case Qt::Key_Down:
        scrollBy(Qt::Vertical, 1);
        return true;
    case Qt::Key_Up:
        scrollBy(Qt::Vertical, -1);
        return true;
    case Qt::Key_Right:
        scrollBy(Qt::Horizontal, 1);
        return true;
    case Qt::Key_Left:
        scrollBy(Qt::Horizontal, -1);
        return true;
    case Qt::Key_PageDown:
        // At the bottom, a next page is turned to only if one exists or more may still be
        // produced, and the view then starts at its top. On page 3 of 3 with production complete,
        // nothing happens.
        if (vertical->value() >= vertical->maximum()) {
            if (ppViewer1->currentPage() < ppViewer1->pageCount() || !ppViewer1->complete()) {
                ppViewer1->nextPage(); // produced first when it is not yet
                showProducing();
                vertical->setValue(vertical->minimum());
            }
        } else {
            scrollBy(Qt::Vertical, 10);
        }
        return true;
    case Qt::Key_PageUp:
        // At the top this mirrors PageDown: the previous page opens at its bottom, and on page 1
        // nothing moves.
        if (vertical->value() <= vertical->minimum()) {
            if (ppViewer1->currentPage() > 1) {
                ppViewer1->priorPage();
                vertical->setValue(vertical->maximum());
            }
        } else {
            scrollBy(Qt::Vertical, -10);
        }
        return true;
    case Qt::Key_Home:
        if (ctrlAlone)
            ppViewer1->firstPage();
        else
            vertical->setValue(vertical->minimum());
        return true;
    case Qt::Key_End:
        if (ctrlAlone) {
            ppViewer1->lastPage(); // the report's last, produced first
            showProducing();
        } else
            vertical->setValue(vertical->maximum());
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        gotoTypedPage();
        return true;
    default:
        return false;
    }
}

} // namespace korva
