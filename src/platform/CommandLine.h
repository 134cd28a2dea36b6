#pragma once

// What every command of the module does with its arguments, before anything needs a display or
// a database: --help (with an example) and --version answered on standard output with exit
// status 0, a bad option or argument told in one line on standard error with exit status 2.
#include <QCommandLineParser>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>

#ifndef KORVA_VERSION
#define KORVA_VERSION "0"
#endif

namespace korva::cli {

// "korva-x: why (see korva-x --help)" on standard error; the exit status of a refusal.
inline int refuse(const char *command, const QString &why)
{
    std::fprintf(stderr, "%s: %s (see %s --help)\n", command, qPrintable(why), command);
    return 2;
}

// The options Qt's graphical application takes for itself (with their values), left to it.
inline QStringList withoutQtOptions(const QStringList &arguments)
{
    static const QStringList withValue{"-platform",        "-platformpluginpath",
                                       "-platformtheme",   "-plugin",
                                       "-qwindowgeometry", "-qwindowtitle",
                                       "-qwindowicon",     "-display",
                                       "-geometry",        "-style",
                                       "-stylesheet",      "-session",
                                       "-fontengine",      "-qmljsdebugger"};
    static const QStringList alone{"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};
    QStringList out;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString a = arguments[i];
        if (withValue.contains(a.section(u'=', 0, 0))) {
            if (!a.contains(u'='))
                ++i; // its value
            continue;
        }
        if (alone.contains(a))
            continue;
        out << a;
    }
    return out;
}

// Adds --help and --version and reads the arguments. Returns -1 when the command goes on, else
// its exit status (0 after --help or --version, 2 for a bad option or argument). Commands that
// take no positional arguments refuse any.
inline int parse(QCommandLineParser &parser, int argc, char **argv, const char *command,
                 bool positionalArguments = false)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Shows the version."));
    parser.addOption(help);
    parser.addOption(version);
    if (!parser.parse(withoutQtOptions(arguments)))
        return refuse(command, parser.errorText());
    if (parser.isSet(help)) {
        // without an application object Qt does not know the command's name for the usage line
        std::printf("%s", qPrintable(parser.helpText().replace(QStringLiteral("<executable_name>"),
                                                               QString::fromLatin1(command))));
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", command, KORVA_VERSION);
        return 0;
    }
    if (!positionalArguments && !parser.positionalArguments().isEmpty())
        return refuse(
            command,
            QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));
    return -1;
}

// A whole number of the command line (0 or more); anything else is refused, never read as 0
// (an unset variable in a scheduled run must not turn one supplier into every supplier).
inline bool wholeNumber(const QString &text, qint64 &value)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,12}$"));
    if (!digits.match(text).hasMatch())
        return false;
    value = text.toLongLong();
    return true;
}

// Reads the named options as whole numbers into values (in order); -1 when they all are, else
// the exit status of the refusal.
inline int wholeNumbers(const QCommandLineParser &parser, const char *command,
                        std::initializer_list<std::pair<const char *, qint64 *>> options)
{
    for (const auto &[name, value] : options)
        if (!wholeNumber(parser.value(QString::fromLatin1(name)), *value))
            return refuse(command,
                          QStringLiteral("--%1 must be a whole number, not \"%2\"")
                              .arg(QLatin1String(name), parser.value(QString::fromLatin1(name))));
    return -1;
}

} // namespace korva::cli
