#include "C_PesquisaBase.h"

#include "C_Global_Form.h"

#include "platform/db/SqlText.h"
#include "platform/ui/Guard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QToolBar>
#include <QVBoxLayout>

namespace korva {

TPesquisaBase::TPesquisaBase(QWidget *parent, const QString &formName) : QDialog(parent)
{
    setObjectName(formName);
    setWindowTitle(QStringLiteral("Pesquisa "));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setStyleSheet(QStringLiteral("QToolBar { background: white; border: none; }"));
    outer->addWidget(m_toolBar);
    B_OK = addToolButton(QStringLiteral("B_OK"), QStringLiteral("&OK"));
    B_Cancela = addToolButton(QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"));
    auto *client = new QWidget(this);
    m_body = new QVBoxLayout(client);
    m_body->setContentsMargins(6, 6, 6, 6);
    outer->addWidget(client, 1);
    Query = new db::Query(this);
    Query->setObjectName(QStringLiteral("Query"));
    Query->setDatabaseName(QStringLiteral("Data_Base"));
    DataSource1 = new ui::DataSource(Query, this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource1->setAutoEdit(false);
    connect(B_OK, &QToolButton::clicked, this, [this] { accept(); });
    connect(B_Cancela, &QToolButton::clicked, this, [this] { reject(); });
    qApp->installEventFilter(this);
    resize(640, 420);
}

QToolButton *TPesquisaBase::addToolButton(const QString &name, const QString &caption,
                                          const QString &hint)
{
    return addToolBarButton(m_toolBar, name, caption, hint);
}

bool TPesquisaBase::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this || !isVisible())
        return false;
    bool handled = false;
    ui::runGuarded([&] { handled = handleKey(static_cast<QKeyEvent *>(event)); });
    return handled;
}

bool TPesquisaBase::menuKeys(QKeyEvent *event, QWidget *searchArea, QWidget *grid,
                             bool searchOffered, const std::function<void()> &search,
                             QWidget *keysOnlyIn)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    QWidget *focused = focusWidget();
    if (enter && focused && (focused == searchArea || searchArea->isAncestorOf(focused))) {
        search();
        if (isVisible())
            grid->setFocus();
        return true;
    }
    if (keysOnlyIn && focused != keysOnlyIn)
        return false;
    if (enter) {
        B_OK->click();
        return true;
    }
    if (event->key() == Qt::Key_Escape) {
        B_Cancela->click();
        return true;
    }
    if (event->key() == Qt::Key_F3 && searchOffered) {
        search();
        return true;
    }
    return false;
}

QString TPesquisaBase::Predicado(const QString &operador, const QString &valor)
{
    QString value = valor.trimmed();
    value.replace(u'\'', QStringLiteral("''"));
    if (operador == QStringLiteral("Contendo"))
        return QStringLiteral("LIKE '%") + value + QStringLiteral("%' ");
    if (operador == QStringLiteral("Iniciado"))
        return QStringLiteral("LIKE '") + value + QStringLiteral("%' ");
    if (operador == QStringLiteral("Finalizado"))
        return QStringLiteral("LIKE '%") + value + QStringLiteral("' ");
    return operador + QStringLiteral(" '") + value + QStringLiteral("' ");
}

namespace {
int lastLineWith(const QStringList &lines, const QString &marker)
{
    for (int i = int(lines.size()) - 1; i >= 0; --i)
        if (lines[i].contains(marker))
            return i;
    return -1;
}
} // namespace

QStringList TPesquisaBase::withCondition(const QStringList &lines, const QString &condition)
{
    QStringList out = lines;
    const int where = lastLineWith(out, QStringLiteral("/* Clausula WHERE */"));
    const int order = lastLineWith(out, QStringLiteral("/* Clausula ORDER BY */"));
    if (where < 0 || order < where)
        return out;
    out.erase(out.begin() + where, out.begin() + order);
    out.insert(where, condition);
    out.insert(where, QStringLiteral("/* Clausula WHERE */"));
    return out;
}

QStringList TPesquisaBase::withOrdering(const QStringList &lines, const QString &fieldName)
{
    QStringList out = lines;
    const int order = lastLineWith(out, QStringLiteral("/* Clausula ORDER BY */"));
    if (order >= 0)
        out = out.mid(0, order);
    out << QStringLiteral("/* Clausula ORDER BY */")
        << QStringLiteral("ORDER BY ") + db::quoteIdentifier(fieldName);
    return out;
}

} // namespace korva
