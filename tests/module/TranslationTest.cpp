/*
 * Tests the window translation layer and the Localizer. A Translator bound to a window records the
 * per-language texts of widget properties and named strings, and applies the right one whenever
 * its LangDispatcher changes language. A Localizer reads replacement strings from an ini file.
 */
#include "support/QtPrinters.h"

#include "platform/db/Error.h"
#include "platform/ui/Translation.h"

#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korva::ui;

TEST(Translation, WindowsWithATranslatorFollowTheActiveLanguage)
{
    LangDispatcher dispatcher;
    QWidget window;
    auto *label = new QLabel("Deseja excluir registro?", &window);
    QLabel plain("Sem tradutor");
    // Only widgets registered with a translator change. The plain label keeps its text through
    // every language switch.
    Translator translator(&window, &dispatcher);
    translator.addText(
        label, "text",
        {"Deseja excluir registro?", "Desea borrar el registro?", "Do you delete record?"});
    translator.addString("IDS_1", {"Dados alterados. Deseja gravar o registro?",
                                   "Desea gravar el registro?", "Do you save record?"});
    // Language 2 picks the second entry of each list, for properties and named strings alike.
    dispatcher.setActiveLanguage(2);
    EXPECT_EQ(label->text(), "Desea borrar el registro?");
    EXPECT_EQ(translator.string("IDS_1"), "Desea gravar el registro?");
    EXPECT_EQ(plain.text(), "Sem tradutor");
    dispatcher.setActiveLanguage(7); // no text for it: the Portuguese one
    EXPECT_EQ(label->text(), "Deseja excluir registro?");

    // A translator created after the language is set applies it as soon as a text is added, so the
    // third entry shows at once.
    dispatcher.setActiveLanguage(3);
    QWidget later;
    auto *other = new QLabel("Sair", &later);
    Translator laterTranslator(&later, &dispatcher);
    laterTranslator.addText(other, "text", {"Sair", "Salir", "Exit"});
    EXPECT_EQ(other->text(), "Exit") << "a window created later starts in the active language";
}

TEST(Translation, LocalizerTakesTheSecondLanguageOfItsFile)
{
    QTemporaryDir dir;
    auto write = [&](const QByteArray &content) {
        QFile f(dir.filePath("traducaodevexpress.ini"));
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return f.fileName();
    };
    Localizer two;
    // With two language sections in the file, the second one is taken, and the Custom Resource
    // Strings section adds keys of its own.
    two.loadFromFile(write("[1046]\nsGridNoData=Sem dados\n[1034]\nsGridNoData=Sin datos\n"
                           "[Custom Resource Strings]\nsNovo=Nuevo\n"));
    EXPECT_TRUE(two.isActive());
    EXPECT_EQ(two.language(), "1034");
    EXPECT_EQ(two.text("sGridNoData", "No data"), "Sin datos");
    EXPECT_EQ(two.text("sNovo", "New"), "Nuevo");
    // An unknown key returns the fallback given by the caller.
    EXPECT_EQ(two.text("missing", "fallback"), "fallback");
    Localizer one;
    // With a single section, that section is used.
    one.loadFromFile(write("[1046]\nsGridNoData=Sem dados\n"));
    EXPECT_EQ(one.text("sGridNoData", ""), "Sem dados");
    Localizer none;
    // A missing file throws and leaves the Localizer inactive.
    EXPECT_THROW(none.loadFromFile(dir.filePath("absent.ini")), korva::db::Error);
    EXPECT_FALSE(none.isActive());
}
