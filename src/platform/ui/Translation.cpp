/*
 * Holds two separate translation mechanisms. A LangDispatcher keeps the active language number and
 * signals its changes. Each window's Translator records, per target and property, one text per
 * language number and rewrites those properties on that signal. Separately, a Localizer reads an
 * ini-style file into one flat id-to-text map, and localized() consults it through a single
 * process-wide guarded pointer, returning the caller's fallback when there is none.
 */
#include "Translation.h"

#include "platform/db/Error.h"

#include <QFile>
#include <QStringDecoder>
#include <QWidget>

namespace korva::ui {

LangDispatcher::LangDispatcher(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("siLangDispatcher_Main"));
}

// Setting the same language again emits nothing, so translators do not rewrite properties that are
// already right.
void LangDispatcher::setActiveLanguage(int language)
{
    if (language == m_active)
        return;
    m_active = language;
    emit languageChanged(language);
}

// A translator starts in the dispatcher's active language and follows its languageChanged signal.
// Without a dispatcher it stays at language 1 until apply() is called directly.
Translator::Translator(QWidget *window, LangDispatcher *dispatcher)
    : QObject(window), m_dispatcher(dispatcher)
{
    if (dispatcher) {
        m_language = dispatcher->activeLanguage();
        connect(dispatcher, &LangDispatcher::languageChanged, this, &Translator::apply);
    }
}

void Translator::addText(QObject *target, const char *property, const QStringList &texts)
{
    m_entries.append({target, property, texts});
    // Language 1 is taken to be what the target already shows, so the property is set only for
    // another language that has a text. For example, language 3 with two texts leaves the property
    // untouched here, while apply(3) would set the first text.
    if (m_language != 1 && m_language - 1 < texts.size() && target)
        target->setProperty(property, texts.at(m_language - 1));
}

void Translator::addString(const QString &id, const QStringList &texts)
{
    m_strings.insert(id, texts);
}

QString Translator::string(const QString &id) const
{
    const QStringList texts = m_strings.value(id);
    if (texts.isEmpty())
        return QString();
    // Language n reads texts[n-1], and an out-of-range number falls back to the first text. With
    // three texts, language 0 or 4 both give texts[0].
    const int i = m_language - 1;
    return i >= 0 && i < texts.size() ? texts.at(i) : texts.first();
}

void Translator::apply(int language)
{
    m_language = language;
    // Entries whose target has been destroyed are skipped, because their QPointer reads null, and
    // so are entries without texts. The out-of-range rule is the same as in string().
    for (const Entry &e : std::as_const(m_entries)) {
        if (!e.target || e.texts.isEmpty())
            continue;
        const int i = language - 1;
        e.target->setProperty(e.property,
                              i >= 0 && i < e.texts.size() ? e.texts.at(i) : e.texts.first());
    }
}

void Localizer::loadFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw db::Error(QStringLiteral("Não foi possível ler o arquivo de tradução %1: %2")
                            .arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes); // files written on Windows in its code page
    QStringList languages;
    QHash<QString, QHash<QString, QString>> sections;
    QString section;
    for (QString line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        // Every section other than "Custom Resource Strings" becomes a language, in file order and
        // counted once, even when its header repeats.
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed();
            if (section.compare(QStringLiteral("Custom Resource Strings"), Qt::CaseInsensitive) !=
                    0 &&
                !languages.contains(section))
                languages << section;
            continue;
        }
        // eq > 0 drops lines without '=' and lines starting with it. Pairs seen before any section
        // header are dropped too. Only the key is trimmed, so spaces right after '=' stay in the
        // value.
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && !section.isEmpty())
            sections[section].insert(line.left(eq).trimmed(), line.mid(eq + 1));
    }
    if (languages.isEmpty())
        throw db::Error(
            QStringLiteral("O arquivo de tradução %1 não define nenhum idioma").arg(path));
    // With sections [A] and [B] the second, B, is chosen. With only [A] it is A.
    m_language = languages.size() > 1 ? languages.at(1) : languages.first();
    m_texts = sections.value(m_language);
    // Custom strings are inserted last and replace any text of the chosen language with the same
    // id.
    const auto custom = sections.value(QStringLiteral("Custom Resource Strings"));
    for (auto it = custom.begin(); it != custom.end(); ++it)
        m_texts.insert(it.key(), it.value());
    m_active = true;
}

QString Localizer::text(const QString &id, const QString &fallback) const
{
    if (!m_active)
        return fallback;
    return m_texts.value(id, fallback);
}

namespace {
// A function-local static QPointer. It becomes null when its Localizer is deleted, and localized()
// then returns the fallback.
QPointer<Localizer> &currentLocalizer()
{
    static QPointer<Localizer> l;
    return l;
}
} // namespace

void setLocalizer(Localizer *localizer)
{
    currentLocalizer() = localizer;
}

QString localized(const QString &id, const QString &fallback)
{
    const Localizer *l = currentLocalizer();
    return l ? l->text(id, fallback) : fallback;
}

} // namespace korva::ui
