/*
 * Helpers that each run one statement on the shared "Data_Base" connection, plus one that locks or
 * unlocks a form's controls. Each query helper builds a TempQuery from statement lines, binds
 * values by parameter name, then opens or executes it and reads at most the first row. The
 * KORVA.CLAUSULA_IN helpers keep a list per key for the current session only, filtered and stamped
 * with SESSAO_ID(). SetControlsEditable walks a widget tree one level at a time and asks lockOf
 * how each child reacts.
 */
#include "CommonRoutines.h"

#include "framework/C_GridWindows.h"

#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/format/Format.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace korva {

namespace {

const QString dataBase = QStringLiteral("Data_Base");

// A query on the shared connection for one statement.
struct TempQuery : db::Query
{
    // The lines are the statement text; the constructor only sets the connection and the
    // statement, so opening or executing is left to the caller.
    explicit TempQuery(const QStringList &lines)
    {
        setDatabaseName(dataBase);
        setSql(lines);
    }
};

} // namespace

// Only the key is bound; the table, the column names and the extra condition go into the statement
// text as given. The extra condition is wrapped in parentheses so that an OR inside it stays
// inside the key match. For example, key "ID" with extra "A=1 OR B=2" gives "... WHERE ID = :1 AND
// (A=1 OR B=2)". No row gives a null QVariant; otherwise the result is the first row's first
// column.
QVariant LookupValue(const QString &table, const QString &resultColumn, const QString &keyColumn,
                     const QString &extraCondition, const QVariant &keyValue)
{
    QStringList lines{QStringLiteral("SELECT ") + resultColumn + QStringLiteral(" FROM ") + table +
                      QStringLiteral(" WHERE ") + keyColumn + QStringLiteral(" = :1")};
    if (!extraCondition.isEmpty())
        lines << QStringLiteral("AND (") + extraCondition + u')';
    TempQuery q(lines);
    // bound as text for the server to convert: ISO dates and '.' decimals, which every engine
    // reads the same way (the display format's dd/mm/yyyy and "1,5" are not)
    q.paramByName(QStringLiteral("1")).setAsString(db::textForSql(keyValue));
    q.open();
    return q.isEmpty() ? QVariant() : q.field(0).value();
}

// Reads the first row of KORVA.CONFIG_KORVA; an empty table gives a null QVariant.
QVariant GetConfigValue(const QString &column)
{
    TempQuery q({QStringLiteral("SELECT ") + column + QStringLiteral(" FROM KORVA.CONFIG_KORVA")});
    q.open();
    return q.isEmpty() ? QVariant() : q.field(0).value();
}

int GetDefaultCompany()
{
    TempQuery q({QStringLiteral("select pkg_korva_get_empresa() EMPRESA from dual")});
    q.open();
    return int(q.fieldByName(QStringLiteral("EMPRESA")).asInteger());
}

QString CompanyNameOrAll(double company)
{
    // Zero or a negative code means every company, so no query is run.
    if (company <= 0)
        return QStringLiteral("<Todas>");
    TempQuery q({QStringLiteral(
        "select RAZAO_SOCIAL NOME from KORVA_FIS.EMPRESA WHERE Codigo_Empresa=:empresa")});
    q.paramByName(QStringLiteral("empresa")).setAsFloat(company);
    q.open();
    // A company with no row gives an empty name.
    QString name = q.isEmpty() ? QString() : q.fieldByName(QStringLiteral("NOME")).asString();
    // only a to z: accented letters stay as they are
    for (QChar &c : name)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return name;
}

QImage LoadCompanyLogo()
{
    // Any std::exception from the query gives a null image, as does a null LOGOTIPO or no row.
    try {
        TempQuery q({QStringLiteral("SELECT LOGOTIPO FROM KORVA_FIS.EMPRESA"),
                     QStringLiteral(" WHERE CODIGO_EMPRESA = pkg_korva_get_empresa()")});
        q.declareField(QStringLiteral("LOGOTIPO"), db::FieldType::Blob);
        q.open();
        if (q.isEmpty() || q.field(0).isNull())
            return QImage();
        QImage image;
        // When the bytes are not an image format Qt can read, loadFromData fails and the image
        // stays null.
        image.loadFromData(q.field(0).asBlob());
        return image;
    } catch (const std::exception &) {
        return QImage(); // a missing logo is no reason to bother the user
    }
}

QDateTime GetServerDateTime()
{
    // The time comes from the server's clock, so every workstation gets the same reference.
    TempQuery q({QStringLiteral("SELECT SYSDATE() \"Data\" FROM DUAL")});
    q.declareField(QStringLiteral("Data"), db::FieldType::DateTime);
    q.open();
    return q.fieldByName(QStringLiteral("Data")).asDateTime();
}

QString GetDatabaseUser()
{
    TempQuery q({QStringLiteral("select db_user() \"USER\" from dual")});
    q.open();
    return q.fieldByName(QStringLiteral("USER")).asString();
}

double NextSequenceValue(const QString &sequence)
{
    // Trimmed so that padding from fixed-width fields does not become part of the bound name.
    const QString name = sequence.trimmed();
    try {
        // the name travels as a value, never as statement text
        TempQuery q({QStringLiteral("SELECT nextval(:sequencia) SEQUENCIAL FROM DUAL")});
        q.paramByName(QStringLiteral("sequencia")).setAsString(name);
        q.open();
        return q.fieldByName(QStringLiteral("SEQUENCIAL")).asFloat();
    } catch (const db::ConnectionLost &) {
        throw; // the session is gone, not the sequence: reconnecting is offered
    } catch (const db::Busy &) {
        throw;
    } catch (const std::exception &) {
        throw db::Error(QStringLiteral("Sequence ") + name + QStringLiteral(" não existe!"));
    }
}

void ClearInClause(int key)
{
    // the session's own list only: other sessions' lists under the same key stay
    TempQuery q({QStringLiteral(
        "DELETE FROM KORVA.CLAUSULA_IN WHERE CHAVE = :Chave AND SESSAO = SESSAO_ID()")});
    q.paramByName(QStringLiteral("Chave")).setAsInteger(key);
    // Executed rather than opened, because a DELETE returns no rows.
    q.exec();
}

// Chooses the target column from the value's type; the value itself is always bound as text.
// Numbers are written with 17 significant digits, so a double keeps its exact value: 0.1 becomes
// "0.10000000000000001" and 42 becomes "42". Dates use ISO text. A null value, or any type not
// listed, such as LongLong or Bool, throws "Tipo de dado inválido!".
void AddInClauseValue(int key, const QVariant &value)
{
    QString column;
    QString text;
    // A null value maps to UnknownType, so even a null Int reaches the default case.
    switch (value.isNull() ? QMetaType::UnknownType : value.typeId()) {
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Float:
    case QMetaType::Double:
    case QMetaType::UChar:
        column = QStringLiteral("NUMERO ) ");
        text = QString::number(value.toDouble(), 'g', 17);
        break;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        column = QStringLiteral("DATA )");
        text = value.typeId() == QMetaType::QDate
                   ? value.toDate().toString(QStringLiteral("yyyy-MM-dd"))
                   : value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        break;
    case QMetaType::QString:
    case QMetaType::QByteArray:
        column = QStringLiteral("CARACTER ) ");
        text = value.toString();
        break;
    default:
        throw db::Error(QStringLiteral("Tipo de dado inválido!"));
    }
    // The column text also closes the column list, giving "... SESSAO , NUMERO ) VALUES ( :CHAVE ,
    // SESSAO_ID() , :DADOS )".
    TempQuery q({QStringLiteral("INSERT INTO KORVA.CLAUSULA_IN ( CHAVE , SESSAO , ") + column +
                 QStringLiteral("VALUES ( :CHAVE , SESSAO_ID() , :DADOS )")});
    q.paramByName(QStringLiteral("CHAVE")).setAsInteger(key);
    q.paramByName(QStringLiteral("DADOS")).setAsString(text);
    q.exec();
}

int GetEntityActiveFlag(double entity)
{
    TempQuery q({QStringLiteral(" select ativa "), QStringLiteral("   from korva_ven.entidade "),
                 QStringLiteral("  where id_entidade = :id_entidade ")});
    q.paramByName(QStringLiteral("id_entidade")).setAsFloat(entity);
    q.open();
    // An entity with no row reads as inactive (0).
    return q.isEmpty() ? 0 : int(q.field(0).asInteger());
}

bool HasUserRight(const QString &operation, const QString &windowName)
{
    // the same flags the grid windows read, for the program the window belongs to
    const PermissionFlags flags = readPermissionFlags(windowProgram(windowName));
    // Trimmed and lower-cased, so " Delete " checks NO_Delete; any operation other than the three
    // names is always allowed.
    const QString op = operation.trimmed().toLower();
    if (op == QStringLiteral("delete"))
        return !flags.NO_Delete;
    if (op == QStringLiteral("insert"))
        return !flags.NO_Insert;
    if (op == QStringLiteral("update"))
        return !flags.NO_Update;
    return true;
}

bool ReadOnlySession()
{
    TempQuery q({QStringLiteral("SELECT somente_leitura() FROM dual")});
    q.open();
    // True only when a row exists and its value is 1; any other value, or no row, means the
    // session is writable.
    return !q.isEmpty() && q.field(0).asInteger() == 1;
}

namespace {

// How a control reacts to being locked: read-only, disabled, or not at all.
enum class Lock { ReadOnly, Disable, Leave, Descend };

Lock lockOf(QWidget *w)
{
    // The korvaKind tag is checked before the Qt class, so a tagged widget follows its tag even
    // when it is also a QLineEdit.
    const QString kind = w->property("korvaKind").toString();
    if (kind == QStringLiteral("dbedit"))
        return Lock::ReadOnly;
    if (kind == QStringLiteral("numedit") || kind == QStringLiteral("memo") ||
        kind == QStringLiteral("radiogroup") || kind == QStringLiteral("dateedit") ||
        kind == QStringLiteral("lookupcombo") || kind == QStringLiteral("grid") ||
        kind == QStringLiteral("checkbox"))
        return Lock::Disable;
    if (!kind.isEmpty())
        return Lock::Leave; // the component library's own editors
    // Untagged widgets are classified by their Qt class.
    if (qobject_cast<QLineEdit *>(w))
        return Lock::ReadOnly;
    if (qobject_cast<QTextEdit *>(w) || qobject_cast<QPlainTextEdit *>(w) ||
        qobject_cast<QAbstractButton *>(w) || qobject_cast<QDateTimeEdit *>(w) ||
        qobject_cast<QAbstractItemView *>(w))
        return Lock::Disable;
    // Anything unrecognised is treated as a container whose children are visited.
    return Lock::Descend;
}

} // namespace

void SetControlsEditable(QWidget *container, bool editable)
{
    if (!container)
        return;
    // Only direct children are listed; deeper levels are reached through the Descend recursion, so
    // children of a disabled control are never visited.
    const auto children = container->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        if (child->isWindow())
            continue; // a window the container owns is no control of it
        switch (lockOf(child)) {
        case Lock::ReadOnly:
            // Only a QLineEdit is made read-only; a widget tagged "dbedit" that is not a QLineEdit
            // is left unchanged.
            if (auto *edit = qobject_cast<QLineEdit *>(child))
                edit->setReadOnly(!editable);
            break;
        case Lock::Disable:
            child->setEnabled(editable);
            break;
        case Lock::Descend:
            SetControlsEditable(child, editable); // panels, group boxes, pages
            break;
        case Lock::Leave:
            break;
        }
    }
}

bool DataSetHasChanges(db::Query *dataSet)
{
    // A null data set reports no changes.
    return dataSet && rowHasChanges(*dataSet);
}

} // namespace korva
