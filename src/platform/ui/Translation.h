#pragma once

// The translation dispatcher (numbered languages, per-window translators) and the localizer of
// the component library's own texts.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QWidget;

namespace korva::ui {

class LangDispatcher : public QObject
{
    Q_OBJECT
public:
    explicit LangDispatcher(QObject *parent = nullptr);

    int numberOfLanguages() const { return int(m_languages.size()); }
    QStringList languages() const { return m_languages; }
    int activeLanguage() const { return m_active; }
    // any number is accepted; windows without a text for it keep their Portuguese texts
    void setActiveLanguage(int language);

signals:
    void languageChanged(int language);

private:
    QStringList m_languages{QStringLiteral("Portuguese"), QStringLiteral("Spanish"),
                            QStringLiteral("English")};
    int m_active = 1;
};

// The texts of one window in every language; switches them when the dispatcher's language
// changes, and starts in the active language.
class Translator : public QObject
{
    Q_OBJECT
public:
    Translator(QWidget *window, LangDispatcher *dispatcher);

    // texts[0] is language 1 (Portuguese), texts[1] language 2 and so on
    void addText(QObject *target, const char *property, const QStringList &texts);
    void addString(const QString &id, const QStringList &texts);
    QString string(const QString &id) const;
    void apply(int language);

private:
    struct Entry
    {
        QPointer<QObject> target;
        QByteArray property;
        QStringList texts;
    };
    QPointer<LangDispatcher> m_dispatcher;
    QList<Entry> m_entries;
    QHash<QString, QStringList> m_strings;
    int m_language = 1;
};

// Translations of the component library's built-in texts, loaded from an ini-style file: one
// section per language (named by its locale number) and a section "Custom Resource Strings".
class Localizer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Loads the file and activates the language at position 1 (the only one when there is one).
    // Throws db::Error when the file cannot be read.
    void loadFromFile(const QString &path);
    bool isActive() const { return m_active; }
    QString language() const { return m_language; }
    QString text(const QString &id, const QString &fallback) const;

private:
    bool m_active = false;
    QString m_language;
    QHash<QString, QString> m_texts;
};

// The localizer the platform's widgets ask for their own texts (none: built-in texts).
void setLocalizer(Localizer *localizer);
QString localized(const QString &id, const QString &fallback);

} // namespace korva::ui
